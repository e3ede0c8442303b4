#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os.h"
#include "platform/text.h"

extern char** environ;

namespace tavrel::os {

namespace {

// Everything the child needs, made before fork: after fork only
// async-signal-safe calls may run in the child of a threaded process.
struct PreparedExec {
  std::string program;
  std::vector<std::string> argv_storage;
  std::vector<std::string> envp_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

PreparedExec prepare_exec(const ChildSpec& spec) {
  PreparedExec prepared;
  prepared.program = spec.program.string();
  prepared.argv_storage.push_back(prepared.program);
  for (const auto& a : spec.arguments)
    prepared.argv_storage.push_back(a);

  std::vector<std::pair<std::string, std::string>> env = environment_snapshot();
  for (const auto& [name, value] : spec.environment_overrides) {
    std::erase_if(env, [&](const auto& entry) { return entry.first == name; });
    env.emplace_back(name, value);
  }
  for (const auto& [name, value] : env)
    prepared.envp_storage.push_back(std::string(name).append("=").append(value));

  for (auto& a : prepared.argv_storage)
    prepared.argv.push_back(a.data());
  prepared.argv.push_back(nullptr);
  for (auto& e : prepared.envp_storage)
    prepared.envp.push_back(e.data());
  prepared.envp.push_back(nullptr);
  return prepared;
}

// ---------------------------------------------------------------------------
// The server's supervisor
//
// The kernel's parent-death signal reaches only the direct child, and only
// when the thread that started it ends; a server whose launcher forks (a
// shell script that does not exec) or whose helpers leave its group would
// outlive a host killed with SIGKILL. So the host forks a small supervisor
// of its own, which starts the child and then waits on a pipe whose only
// writer is the host: end of file means the host is gone (or asked for the
// end), and the supervisor then ends the child's group and, as their
// subreaper, every descendant that left it. It also reaps the child when it
// ends by itself and tells the host how it ended.
//
// The supervisor is a fork of a threaded process that never execs, so it
// makes only async-signal-safe calls (plain system calls, no allocation).

// What the supervisor tells the host, one fixed-size record at a time.
struct SupervisorReport {
  int32_t kind;
  int32_t value;
};
constexpr int32_t kReportStarted = 1;      // value: the child's pid
constexpr int32_t kReportStartFailed = 2;  // value: the errno of the failed start
constexpr int32_t kReportEnded = 3;        // value: the child's wait status

bool write_all(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closes every descriptor from `low` to `high` (inclusive). close_range is
// missing on kernels before 5.9 (and may be refused by a seccomp filter);
// then each descriptor is closed on its own, up to the process's limit.
void close_descriptors(unsigned low, unsigned high) {
  if (low > high)
    return;
  if (::syscall(SYS_close_range, low, high, 0) == 0)
    return;
  rlimit limit{};
  unsigned last = high;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur - 1 < last)
    last = static_cast<unsigned>(limit.rlim_cur - 1);
  for (unsigned fd = low; fd <= last; ++fd)
    ::close(static_cast<int>(fd));
}

// Closes every descriptor above 2 except the (ascending) ones in `keep`.
void close_all_but(const int* keep, int count) {
  unsigned next = STDERR_FILENO + 1;
  for (int i = 0; i < count; ++i) {
    unsigned fd = static_cast<unsigned>(keep[i]);
    if (fd > next)
      close_descriptors(next, fd - 1);
    if (fd + 1 > next)
      next = fd + 1;
  }
  close_descriptors(next, ~0U);
}

void reset_signals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP)
      ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Writes the decimal digits of `n` at `out`; returns the end.
char* put_decimal(char* out, long n) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0)
    *out++ = digits[--count];
  return out;
}

// Sends SIGKILL to every direct child of this (single-threaded) process,
// and to the group each of them leads. Answers whether it found the list
// of children at all.
bool kill_own_children() {
  char path[64] = "/proc/self/task/";
  char* end = put_decimal(path + std::strlen(path), ::getpid());
  std::memcpy(end, "/children", 10);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buffer[4096];
  long pid = 0;
  bool in_number = false;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    // A final number is followed by a space too; a cut at the buffer's end
    // carries on into the next read.
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        pid = pid * 10 + (buffer[i] - '0');
        in_number = true;
      } else if (in_number) {
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        pid = 0;
        in_number = false;
      }
    }
    if (got <= 0)
      break;
  }
  if (in_number) {
    ::kill(static_cast<pid_t>(-pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  ::close(fd);
  return true;
}

// Ends the child's whole tree and reaps it; `child_status` gets the child's
// wait status when it is reaped here.
void end_tree(pid_t child, bool* child_reaped, int* child_status) {
  ::kill(-child, SIGKILL);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Every descendant whose parent died came to this subreaper; killing
    // the ones here reparents their own children here in turn.
    kill_own_children();
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (reaped == child) {
        *child_reaped = true;
        *child_status = status;
      }
    }
    if (reaped < 0 && errno == ECHILD)
      return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= 5)
      return;  // Something that SIGKILL cannot end; the supervisor goes anyway.
    timespec pause{0, 5L * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

struct SupervisorFds {
  int control;  // Read end; the host holds the only write end.
  int report;   // Write end of the reports to the host.
  int null_fd;
  int out_fd;
  int err_fd;
};

[[noreturn]] void run_supervisor(SupervisorFds fds, const PreparedExec& prepared) {
  // Signals that end the supervisor's watch are taken through a descriptor;
  // they stay blocked until the child resets its mask before exec.
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    sigaddset(&watched, sig);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP)
      ::signal(sig, SIG_DFL);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  ::prctl(PR_SET_NAME, "tavrel-guard", 0, 0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  auto fail = [&](int error_number) {
    SupervisorReport report{kReportStartFailed, error_number};
    write_all(fds.report, &report, sizeof report);
    ::_exit(127);
  };
  // The child's three streams become the supervisor's own 0, 1 and 2 first
  // (the supervisor never writes to them), so that both it and the child
  // may close everything else.
  int control = ::fcntl(fds.control, F_DUPFD_CLOEXEC, 3);
  int report_fd = ::fcntl(fds.report, F_DUPFD_CLOEXEC, 3);
  int null_fd = ::fcntl(fds.null_fd, F_DUPFD_CLOEXEC, 3);
  int out_fd = ::fcntl(fds.out_fd, F_DUPFD_CLOEXEC, 3);
  int err_fd = ::fcntl(fds.err_fd, F_DUPFD_CLOEXEC, 3);
  if (control < 0 || report_fd < 0 || null_fd < 0 || out_fd < 0 || err_fd < 0)
    fail(errno);
  fds.report = report_fd;
  if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
      ::dup2(err_fd, STDERR_FILENO) < 0)
    fail(errno);
  {
    int keep[2] = {control < report_fd ? control : report_fd,
                   control < report_fd ? report_fd : control};
    close_all_but(keep, 2);
  }
  // The host may have gone between its fork and here: then the control
  // pipe is at its end already and the watch below ends at once.

  int exec_status[2];
  if (::pipe2(exec_status, O_CLOEXEC) != 0)
    fail(errno);
  const pid_t supervisor = ::getpid();
  pid_t child = ::fork();
  if (child < 0)
    fail(errno);
  if (child == 0) {
    // The child: a group of its own, and the kernel's SIGKILL should the
    // supervisor end first.
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != supervisor) {
      int error_number = errno ? errno : ESRCH;
      write_all(exec_status[1], &error_number, sizeof error_number);
      ::_exit(127);
    }
    reset_signals();
    {
      int keep[1] = {exec_status[1]};
      close_all_but(keep, 1);
    }
    ::execve(prepared.program.c_str(), prepared.argv.data(), prepared.envp.data());
    int error_number = errno;
    write_all(exec_status[1], &error_number, sizeof error_number);
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::close(exec_status[1]);
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(exec_status[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(exec_status[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    bool reaped = false;
    int status = 0;
    end_tree(child, &reaped, &status);
    fail(child_errno);
  }
  SupervisorReport started{kReportStarted, child};
  write_all(fds.report, &started, sizeof started);

  int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
  bool child_reaped = false;
  int child_status = 0;
  for (;;) {
    pollfd watch[2] = {{control, POLLIN, 0}, {signals, POLLIN, 0}};
    int ready = ::poll(watch, signals >= 0 ? 2 : 1, signals >= 0 ? -1 : 100);
    if (ready < 0 && errno != EINTR)
      break;
    if (watch[0].revents != 0) {
      // End of file (or anything else): the host is gone or wants the end.
      break;
    }
    bool ask_to_end = false;
    if (signals >= 0 && (watch[1].revents & POLLIN)) {
      signalfd_siginfo info{};
      if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
          info.ssi_signo != SIGCHLD)
        ask_to_end = true;
    }
    if (ask_to_end)
      break;
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (reaped == child) {
        child_reaped = true;
        child_status = status;
      }
    }
    if (child_reaped)
      break;
  }
  end_tree(child, &child_reaped, &child_status);
  if (child_reaped) {
    SupervisorReport ended{kReportEnded, child_status};
    write_all(fds.report, &ended, sizeof ended);
  }
  ::_exit(0);
}

ChildExit exit_from_status(int status) {
  if (WIFEXITED(status))
    return {ChildExit::Kind::Exited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status))
    return {ChildExit::Kind::Signaled, WTERMSIG(status)};
  return {};
}

// What the host keeps of a supervised child; shared by the handle and the
// thread that waits for the supervisor's reports.
struct SupervisedChild {
  pid_t supervisor = -1;
  pid_t child = -1;
  std::mutex lock;
  std::condition_variable ended_changed;
  UniqueFd control;  // Closed by terminate, or once the supervisor ended.
  bool terminating = false;
  std::optional<ChildExit> ended;
  std::function<void(const ChildExit&)> on_exit;

  void close_control() {
    std::lock_guard guard(lock);
    control.reset();
  }
};

void watch_supervisor(const std::shared_ptr<SupervisedChild>& state, int report_fd) {
  UniqueFd report_pipe(report_fd);
  std::optional<ChildExit> child_exit;
  for (;;) {
    SupervisorReport report{};
    ssize_t got = ::read(report_fd, &report, sizeof report);
    if (got < 0 && errno == EINTR)
      continue;
    if (got != static_cast<ssize_t>(sizeof report))
      break;
    if (report.kind == kReportEnded)
      child_exit = exit_from_status(report.value);
  }
  report_pipe.reset();
  int status = 0;
  while (::waitpid(state->supervisor, &status, 0) < 0 && errno == EINTR) {
  }
  state->close_control();
  bool told_to_end;
  std::function<void(const ChildExit&)> on_exit;
  {
    std::lock_guard guard(state->lock);
    state->ended = child_exit.value_or(ChildExit{});
    told_to_end = state->terminating;
    on_exit = state->on_exit;
  }
  state->ended_changed.notify_all();
  if (!told_to_end && on_exit)
    on_exit(child_exit.value_or(ChildExit{}));
}

class LinuxChildProcess final : public ChildProcess {
 public:
  explicit LinuxChildProcess(std::shared_ptr<SupervisedChild> state) : m_state(std::move(state)) {}
  uint32_t process_id() const override { return static_cast<uint32_t>(m_state->child); }
  Status terminate() override {
    {
      std::lock_guard guard(m_state->lock);
      m_state->terminating = true;
    }
    // The child leads its own group: the kill reaches whatever it started
    // at once; the supervisor then ends what left the group, and itself.
    if (::kill(-m_state->child, SIGKILL) != 0 && errno != ESRCH && errno != EPERM)
      return make_error(last_error_text());
    m_state->close_control();
    return Status::ok();
  }
  std::optional<ChildExit> wait_for_exit(std::chrono::milliseconds limit) override {
    std::unique_lock guard(m_state->lock);
    m_state->ended_changed.wait_for(guard, limit, [&] { return m_state->ended.has_value(); });
    return m_state->ended;
  }

 private:
  std::shared_ptr<SupervisedChild> m_state;
};

}  // namespace

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value || !text::is_valid_utf8(value))
    return std::nullopt;
  return std::string(value);
}

VariablePresence environment_variable_presence(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value)
    return VariablePresence::Absent;
  return text::is_valid_utf8(value) ? VariablePresence::PresentText
                                    : VariablePresence::PresentNotText;
}

void set_environment_variable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::pair<std::string, std::string>> environment_snapshot() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0)
      continue;
    out.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return out;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

uint32_t current_process_id() {
  return static_cast<uint32_t>(::getpid());
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::nullopt;
  return path;
}

std::string os_version() {
  struct utsname names {};
  if (::uname(&names) != 0)
    return {};
  // The kernel release is "6.1.0-18-amd64"; the dotted leading part is the version.
  std::string release = names.release;
  size_t end = 0;
  while (end < release.size() &&
         (std::isdigit(static_cast<unsigned char>(release[end])) || release[end] == '.'))
    ++end;
  return release.substr(0, end);
}

Status fill_random_bytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return make_error(last_error_text());
    }
    done += static_cast<size_t>(got);
  }
  return Status::ok();
}

Status run_on_thread_with_stack(size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes); error != 0)
    return make_error(error_text(error));
  if (int error = ::pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
    ::pthread_attr_destroy(&attributes);
    return make_error(error_text(error));
  }
  pthread_t thread;
  auto trampoline = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  int error =
      ::pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&body));
  ::pthread_attr_destroy(&attributes);
  if (error != 0)
    return make_error(error_text(error));
  ::pthread_join(thread, nullptr);
  return Status::ok();
}

Result<std::unique_ptr<ChildProcess>> launch_process(const ChildSpec& spec) {
  PreparedExec prepared = prepare_exec(spec);

  UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_device.get() < 0)
    return make_error(last_error_text());
  int out_fd = spec.standard_output.kind == StreamTarget::Kind::File
                   ? spec.standard_output.file_descriptor
                   : null_device.get();
  int err_fd = spec.standard_error.kind == StreamTarget::Kind::File
                   ? spec.standard_error.file_descriptor
                   : null_device.get();

  int control_pipe[2];
  if (::pipe2(control_pipe, O_CLOEXEC) != 0)
    return make_error(last_error_text());
  UniqueFd control_read(control_pipe[0]);
  UniqueFd control_write(control_pipe[1]);
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0)
    return make_error(last_error_text());
  UniqueFd report_read(report_pipe[0]);
  UniqueFd report_write(report_pipe[1]);

  pid_t supervisor = ::fork();
  if (supervisor < 0)
    return make_error(last_error_text());
  if (supervisor == 0) {
    run_supervisor({control_read.get(), report_write.get(), null_device.get(), out_fd, err_fd},
                   prepared);
  }
  control_read = UniqueFd();
  report_write = UniqueFd();

  SupervisorReport first{};
  ssize_t got;
  do {
    got = ::read(report_read.get(), &first, sizeof first);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof first) || first.kind != kReportStarted) {
    ::waitpid(supervisor, nullptr, 0);
    if (got == static_cast<ssize_t>(sizeof first) && first.kind == kReportStartFailed)
      return make_error(error_text(first.value));
    return make_error("the server's supervisor ended before the server started");
  }

  auto state = std::make_shared<SupervisedChild>();
  state->supervisor = supervisor;
  state->child = first.value;
  state->control = std::move(control_write);
  state->on_exit = spec.on_exit;
  try {
    std::thread(watch_supervisor, state, report_read.get()).detach();
    (void)report_read.release();
  } catch (const std::system_error& error) {
    // Without its watcher the child cannot be reaped or reported; it is
    // ended rather than left unwatched.
    ::kill(-state->child, SIGKILL);
    state->close_control();
    ::waitpid(supervisor, nullptr, 0);
    return make_error(error.what());
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChildProcess>(std::move(state)));
}

std::optional<uint16_t> bind_loopback_listener(uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0)
    return std::nullopt;
  int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), 128) != 0)
    return std::nullopt;
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::nullopt;
  return ntohs(address.sin_port);
}

Result<UniqueFd> open_file_for_writing(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return make_error(last_error_text());
  return UniqueFd(fd);
}

Result<NewFile> create_file_exclusively(const std::filesystem::path& path, std::string_view text) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  const int fd = file.get();
  if (fd < 0) {
    if (errno == EEXIST)
      return NewFile::AlreadyExists;
    return make_error(last_error_text());
  }
  auto fail = [&](int error_number) -> Result<NewFile> {
    file.reset();
    ::unlink(path.c_str());
    return make_error(error_text(error_number));
  };
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return fail(n < 0 ? errno : EIO);
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0)
    return fail(errno);
  // Closed here rather than by the holder, so that a failed close is told.
  if (::close(file.release()) != 0) {
    int error = errno;
    ::unlink(path.c_str());
    return make_error(error_text(error));
  }
  return NewFile::Created;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0)
    return make_error(last_error_text());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return make_error(last_error_text());
  if (S_ISDIR(info.st_mode))
    return make_error(error_text(EISDIR));
  if (!S_ISREG(info.st_mode))
    return make_error("not a regular file");
  if (static_cast<uint64_t>(info.st_size) > max_bytes)
    return make_error("larger than " + std::to_string(max_bytes) + " bytes");
  // The size may change while it is read; the cap holds whatever it does.
  std::string text;
  text.resize(std::min(static_cast<size_t>(info.st_size), max_bytes) + 1);
  size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (text.size() > max_bytes)
        return make_error("larger than " + std::to_string(max_bytes) + " bytes");
      text.resize(std::min(max_bytes + 1, text.size() * 2));
    }
    ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return make_error(last_error_text());
    if (got == 0)
      break;
    used += static_cast<size_t>(got);
  }
  if (used > max_bytes)
    return make_error("larger than " + std::to_string(max_bytes) + " bytes");
  text.resize(used);
  return text;
}

Result<bool> is_link_itself(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return make_error(last_error_text());
  return S_ISLNK(info.st_mode);
}

std::string last_error_text() {
  return error_text(errno);
}

std::string error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tavrel::os

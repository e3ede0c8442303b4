#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"
#include "platform/text.h"

extern char** environ;

namespace tavrel::os {

namespace {

// A file descriptor that closes itself.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (m_fd >= 0)
        ::close(m_fd);
      m_fd = other.release();
    }
    return *this;
  }
  ~UniqueFd() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  int get() const { return m_fd; }
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

class LinuxChildProcess final : public ChildProcess {
 public:
  explicit LinuxChildProcess(pid_t pid) : m_pid(pid) {}
  ~LinuxChildProcess() override {
    // Reap the child if it already ended, so that it leaves no zombie; a
    // running child is left running, as the interface promises.
    ::waitpid(m_pid, nullptr, WNOHANG);
  }
  uint32_t process_id() const override { return static_cast<uint32_t>(m_pid); }
  Status terminate() override {
    // The child leads its own process group, so this reaches whatever it
    // started as well.
    if (::kill(-m_pid, SIGKILL) != 0 && errno != ESRCH)
      return make_error(last_error_text());
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, WNOHANG);
    return Status::ok();
  }

 private:
  pid_t m_pid;
};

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
    prepared.envp_storage.push_back(name + "=" + value);

  for (auto& a : prepared.argv_storage)
    prepared.argv.push_back(a.data());
  prepared.argv.push_back(nullptr);
  for (auto& e : prepared.envp_storage)
    prepared.envp.push_back(e.data());
  prepared.envp.push_back(nullptr);
  return prepared;
}

// Writes an errno to the parent through the exec-status pipe and ends the
// child. Only async-signal-safe calls.
[[noreturn]] void fail_in_child(int status_fd, int error_number) {
  ssize_t ignored = ::write(status_fd, &error_number, sizeof error_number);
  (void)ignored;
  ::_exit(127);
}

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

  // The child reports a failed exec through this pipe; a successful exec
  // closes it (close-on-exec) and the parent reads end of file.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0)
    return make_error(last_error_text());
  UniqueFd status_read(status_pipe[0]);
  UniqueFd status_write(status_pipe[1]);

  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0)
    return make_error(last_error_text());

  if (pid == 0) {
    // Child. Its own process group, so that ending the group ends everything
    // it started; and a kernel-sent SIGKILL when the host dies, however it dies.
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
      fail_in_child(status_write.get(), errno);
    // The host may have died between fork and prctl; then nobody would send
    // the signal, so end here.
    if (::getppid() != parent)
      ::_exit(0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP)
        ::signal(sig, SIG_DFL);
    }
    if (::dup2(null_device.get(), STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
        ::dup2(err_fd, STDERR_FILENO) < 0)
      fail_in_child(status_write.get(), errno);
    // Nothing but the three streams and the status pipe crosses into the
    // child: no window system socket, no instance lock, no listening socket.
    int keep = status_write.get();
    if (keep > STDERR_FILENO + 1)
      ::syscall(SYS_close_range, STDERR_FILENO + 1, keep - 1, 0);
    ::syscall(SYS_close_range, keep + 1, ~0U, 0);
    ::execve(prepared.program.c_str(), prepared.argv.data(), prepared.envp.data());
    fail_in_child(keep, errno);
  }

  // The child gets its group from setpgid in both processes, so a kill of
  // the group right after this call cannot miss it.
  ::setpgid(pid, pid);
  status_write = UniqueFd();
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(status_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    ::waitpid(pid, nullptr, 0);
    return make_error(error_text(child_errno));
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<LinuxChildProcess>(pid));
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

Result<int> open_file_for_writing(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return make_error(last_error_text());
  return fd;
}

Result<NewFile> create_file_exclusively(const std::filesystem::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      return NewFile::AlreadyExists;
    return make_error(last_error_text());
  }
  auto fail = [&](int error_number) -> Result<NewFile> {
    ::close(fd);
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
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(path.c_str());
    return make_error(error_text(error));
  }
  return NewFile::Created;
}

Result<bool> is_link_itself(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return make_error(last_error_text());
  return S_ISLNK(info.st_mode);
}

void close_file(int file_descriptor) {
  if (file_descriptor >= 0)
    ::close(file_descriptor);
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

// The OS layer on Windows 10 and 11 (x64).

// winsock2.h must come before windows.h, and windows.h before the headers
// that use its types (bcrypt.h, winternl.h).
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace tavrel::os {

namespace {

using windows::to_utf8;
using windows::to_wide;
using windows::UniqueHandle;

std::optional<std::wstring> wide_variable(const std::string& name) {
  std::wstring wide_name = to_wide(name);
  // With a null buffer the call reports the length including the terminating null; the second call
  // reports it without. A value of "abc" gives 4, then 3, and the final resize to 3 drops the
  // extra null.
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0)
    return std::nullopt;  // Absent (an empty value reports 1 with a null buffer).
  std::wstring value(size, L'\0');
  DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(got);
  return value;
}

// The child and its job: the job is created with kill-on-close, so when the
// host ends, however it ends, the system ends the server and what it started.
class WindowsChildProcess final : public ChildProcess {
 public:
  // Takes over both handles. The flag is shared with the exit watcher that launch_process starts,
  // and the shared pointer keeps it alive for whichever of the two lasts longer.
  WindowsChildProcess(UniqueHandle process, UniqueHandle job, DWORD pid,
                      std::shared_ptr<std::atomic<bool>> terminated)
      : m_process(std::move(process)),
        m_job(std::move(job)),
        m_pid(pid),
        m_terminated(std::move(terminated)) {}
  uint32_t process_id() const override { return m_pid; }
  Status terminate() override {
    // Said before the end, so the exit watcher never takes it for the
    // child's own.
    m_terminated->store(true);
    // Ends all the processes in the job, so what the child started goes with it; 1 becomes their
    // exit code.
    if (!TerminateJobObject(m_job.get(), 1))
      return make_error(last_error_text());
    return Status::ok();
  }
  std::optional<ChildExit> wait_for_exit(std::chrono::milliseconds limit) override {
    // INFINITE is the largest DWORD, so the cap one below it keeps a very long limit from turning
    // into a wait without end. A limit of 5000 ms passes unchanged.
    const auto ms = static_cast<DWORD>(std::min<long long>(limit.count(), INFINITE - 1));
    // A child still running at the limit and a wait that fails both give no value.
    if (WaitForSingleObject(m_process.get(), ms) != WAIT_OBJECT_0)
      return std::nullopt;
    return exit_of(m_process.get());
  }

  // Static, so that the exit watcher can call it with its own handle and no child object. Call it
  // after the process has ended: a running process also yields a code, STILL_ACTIVE.
  static ChildExit exit_of(HANDLE process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code))
      return {};
    // Windows exit codes are unsigned, so a crash code with the top bit set comes out negative:
    // 0xC0000005 becomes -1073741819.
    return {ChildExit::Kind::Exited, static_cast<int>(code)};
  }

 private:
  UniqueHandle m_process;
  // Closing this handle sets off the job's kill-on-close limit, so destroying this object also
  // ends a child that is still running.
  UniqueHandle m_job;
  // The system does not give this id to another process while m_process is open.
  DWORD m_pid;
  std::shared_ptr<std::atomic<bool>> m_terminated;
};

// An argument with no blanks or quotes passes as it is. An empty one becomes a pair of quotes, as
// it would otherwise vanish from the command line. Backslashes are counted and held back, because
// their meaning depends on whether a quote follows them.
std::wstring quote_argument(const std::wstring& argument) {
  // The quoting rules of CommandLineToArgvW.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, the held backslashes are doubled and one more escapes the quote: one
    // backslash and a quote become three backslashes and a quote. Before any other character they
    // are written as they were.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote comes next, so trailing backslashes are doubled too; a single one would
  // escape that quote and run this argument into the next.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

// No value means either that the variable is absent or that it does not convert to UTF-8;
// environment_variable_presence tells the two apart.
std::optional<std::string> environment_variable(const std::string& name) {
  auto value = wide_variable(name);
  if (!value)
    return std::nullopt;
  return to_utf8(*value);
}

VariablePresence environment_variable_presence(const std::string& name) {
  auto value = wide_variable(name);
  if (!value)
    return VariablePresence::Absent;
  return to_utf8(*value) ? VariablePresence::PresentText : VariablePresence::PresentNotText;
}

void set_environment_variable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
}

std::vector<std::pair<std::string, std::string>> environment_snapshot() {
  std::vector<std::pair<std::string, std::string>> out;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a row of null-terminated entries closed by an empty one, so the step is the
  // entry's length plus one. The test of the pointer itself covers a failed call.
  for (wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
    std::wstring_view text(entry);
    // Searching from index 1 splits "=C:=C:\work" at index 3, into the name "=C:" and the value
    // "C:\work".
    auto eq = text.find(L'=', 1);  // Names such as "=C:" begin with "=".
    if (eq == std::wstring_view::npos)
      continue;
    auto name = to_utf8(text.substr(0, eq));
    auto value = to_utf8(text.substr(eq + 1));
    // An entry whose name or value does not convert is left out, and so is also absent from the
    // environment launch_process builds from this snapshot.
    if (name && value)
      out.emplace_back(*name, *value);
  }
  FreeEnvironmentStringsW(block);
  return out;
}

// The narrow arguments passed in are ignored: they are in the process's code page, which cannot
// hold every character. The wide command line is split again instead.
std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide)
    return out;
  // Index 0 is the program's name, so the result holds just the arguments after it.
  for (int i = 1; i < count; ++i)
    out.push_back(windows::to_utf8_lossy(wide[i]));
  LocalFree(wide);
  return out;
}

uint32_t current_process_id() {
  return GetCurrentProcessId();
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::nullopt;
    // A path that does not fit is cut and reported with the full buffer size, so only a smaller
    // count proves it complete. Otherwise the buffer doubles, from 260 to 520 to 1040 characters,
    // and the call is repeated.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string os_version() {
  using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  // Asked of ntdll directly because the documented version calls answer according to the program's
  // manifest and may report an older system.
  auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!rtl_get_version || rtl_get_version(&info) != 0)
    return {};
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

Status fill_random_bytes(std::span<uint8_t> out) {
  // ProcessPrng is the system's own generator (bcryptprimitives.dll); it
  // cannot fail once found. BCryptGenRandom serves where it is missing.
  using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);
  // Looked up once, on first use. The library is not unloaded, so the pointer stays valid for the
  // life of the process.
  static auto process_prng = reinterpret_cast<ProcessPrngFn>(
      GetProcAddress(LoadLibraryW(L"bcryptprimitives.dll"), "ProcessPrng"));
  if (process_prng && process_prng(out.data(), out.size()))
    return Status::ok();
  if (BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return make_error("the system's random source failed");
  return Status::ok();
}

Status run_on_thread_with_stack(size_t stack_bytes, const std::function<void()>& body) {
  // The lambda captures nothing, so that it converts to the plain function pointer CreateThread
  // needs; the body travels through the untyped argument.
  auto trampoline = [](LPVOID argument) -> DWORD {
    (*static_cast<const std::function<void()>*>(argument))();
    return 0;
  };
  // Without the reservation flag, stack_bytes would set the memory committed at the start and not
  // the size the stack can grow to.
  const UniqueHandle thread(CreateThread(nullptr, stack_bytes, trampoline,
                                         const_cast<std::function<void()>*>(&body),
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread)
    return make_error(last_error_text());
  // The new thread uses the caller's body by address, so this function must not return before that
  // thread has ended.
  WaitForSingleObject(thread.get(), INFINITE);
  return Status::ok();
}

// Returns the port that was bound; for port 0 that is the one the system picked. The socket closes
// on return, so the answer holds for that moment and does not reserve the port.
std::optional<uint16_t> bind_loopback_listener(uint16_t port) {
  // Winsock is started once per process and the outcome is kept, so a failed start is not tried
  // again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started)
    return std::nullopt;
  // Windows lets connections in TIME_WAIT coexist with a new listener by
  // default; SO_REUSEADDR there would instead allow stealing a live port,
  // so it is not set.
  struct SocketHolder {
    explicit SocketHolder(SOCKET adopted) : value(adopted) {}
    // A copy would close the same socket a second time.
    SocketHolder(const SocketHolder&) = delete;
    SocketHolder& operator=(const SocketHolder&) = delete;
    ~SocketHolder() {
      if (value != INVALID_SOCKET)
        closesocket(value);
    }
    SOCKET value;
  };
  const SocketHolder held(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  const SOCKET s = held.value;
  if (s == INVALID_SOCKET)
    return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<uint16_t> bound;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(s, 128) == 0) {
    int length = sizeof address;
    // Reads the address back from the socket, since a request for port 0 learns its real number
    // only here.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      bound = ntohs(address.sin_port);
  }
  return bound;
}

// Starts the child suspended, ties it to its job and only then lets it run. The stream handles,
// the handle list and the attribute storage must all stay alive until CreateProcessW has returned.
Result<std::unique_ptr<ChildProcess>> launch_process(const ChildSpec& spec) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // One handle to the null device, owned here alone; the streams that go to
  // it borrow it.
  UniqueHandle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, 0, nullptr));
  if (!null_device)
    return make_error(last_error_text());
  // A stream to a file gets an inheritable copy of its handle, owned by
  // `owned`; a stream to the null device gets the shared handle.
  auto stream = [&](const StreamTarget& target, UniqueHandle& owned) -> Result<HANDLE> {
    if (target.kind != StreamTarget::Kind::File)
      return null_device.get();
    // This handle still belongs to the file descriptor and may not be inheritable, so the child is
    // given a duplicate and the original is left alone.
    HANDLE source = reinterpret_cast<HANDLE>(_get_osfhandle(target.file_descriptor));
    HANDLE copy = nullptr;
    if (source == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
      return make_error(last_error_text());
    owned.reset(copy);
    return copy;
  };
  UniqueHandle out_copy;
  UniqueHandle err_copy;
  Result<HANDLE> out = stream(spec.standard_output, out_copy);
  if (out.is_error())
    return std::move(out).take_error();
  Result<HANDLE> err = stream(spec.standard_error, err_copy);
  if (err.is_error())
    return std::move(err).take_error();
  // Each handle once: the system refuses a list that names one twice.
  std::vector<HANDLE> handles{null_device.get()};
  // With both streams on the null device the list holds one handle; with both going to files it
  // holds three.
  for (HANDLE h : {out.value(), err.value()})
    if (std::find(handles.begin(), handles.end(), h) == handles.end())
      handles.push_back(h);

  // Only the three streams are inherited, whatever else this process holds.
  SIZE_T size = 0;
  // This call is expected to fail: it only reports how many bytes the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  // The list keeps a pointer to the handles and does not copy them, so the vector must not change
  // or go away before the list is deleted.
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                 handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    std::string error = last_error_text();
    DeleteProcThreadAttributeList(attributes);
    return make_error(error);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = out.value();
  startup.StartupInfo.hStdError = err.value();
  startup.lpAttributeList = attributes;

  // By convention the first word of the command line is the program itself, and the child's own
  // argument parsing skips it.
  std::wstring command_line = quote_argument(spec.program.wstring());
  for (const auto& a : spec.arguments)
    command_line += L" " + quote_argument(to_wide(a));

  // Names are case-insensitive here: an override replaces any spelling.
  auto env = environment_snapshot();
  for (const auto& [name, value] : spec.environment_overrides) {
    std::erase_if(env, [&](const auto& e) { return _stricmp(e.first.c_str(), name.c_str()) == 0; });
    env.emplace_back(name, value);
  }
  // Each entry ends in a null and one more null ends the block: A=1 and B=2 become A=1, null, B=2,
  // null, null.
  std::wstring block;
  for (const auto& [name, value] : env)
    block += to_wide(name) + L"=" + to_wide(value) + L'\0';
  block += L'\0';

  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
    std::string error = last_error_text();
    DeleteProcThreadAttributeList(attributes);
    return make_error("the job that ends the child with this process could not be made: " + error);
  }

  PROCESS_INFORMATION started{};
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  // Inheritance must be on for the handle list to work; the list then narrows it.
  BOOL ok = CreateProcessW(spec.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                               EXTENDED_STARTUPINFO_PRESENT,
                           block.data(), nullptr, &startup.StartupInfo, &started);
  DeleteProcThreadAttributeList(attributes);
  if (!ok)
    return make_error(last_error_text());
  UniqueHandle process(started.hProcess);
  UniqueHandle main_thread(started.hThread);
  // Into the job before it runs a single instruction, so nothing it starts
  // escapes the job. A child that cannot be tied to this process's life is
  // not let run.
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    std::string error = last_error_text();
    // The child is outside the job here, so closing the job would not end it, and it would stay
    // suspended for ever.
    TerminateProcess(process.get(), 1);
    return make_error("the child could not be put in its job: " + error);
  }
  ResumeThread(main_thread.get());
  main_thread.reset();
  auto terminated = std::make_shared<std::atomic<bool>>(false);
  if (spec.on_exit) {
    // A handle of its own, so the watcher outlives the child's object.
    HANDLE copy = nullptr;
    // The copy carries just the rights to wait and to read the exit code.
    if (DuplicateHandle(GetCurrentProcess(), process.get(), GetCurrentProcess(), &copy,
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
      // The thread owns all it uses, so it needs nothing from this call once it returns. on_exit
      // runs on this thread, not on the one that launched the child.
      std::thread([watched = UniqueHandle(copy), terminated, on_exit = spec.on_exit] {
        WaitForSingleObject(watched.get(), INFINITE);
        ChildExit exit = WindowsChildProcess::exit_of(watched.get());
        if (!terminated->load())
          on_exit(exit);
      }).detach();
    }
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<WindowsChildProcess>(
      std::move(process), std::move(job), started.dwProcessId, std::move(terminated)));
}

Result<UniqueFd> open_file_for_writing(const std::filesystem::path& path) {
  // Existing content is discarded. Binary mode keeps line ends as written, and the descriptor is
  // not inherited by child processes; launch_process makes its own inheritable copy when a stream
  // needs one.
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
  if (fd < 0)
    return make_error(last_error_text());
  return UniqueFd(fd);
}

// CREATE_NEW checks and creates in one step, so of several callers racing for one path a single
// one gets Created. Sharing is off, so others cannot open the file while its text is being
// written.
Result<NewFile> create_file_exclusively(const std::filesystem::path& path, std::string_view text) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    if (GetLastError() == ERROR_FILE_EXISTS)
      return NewFile::AlreadyExists;
    return make_error(last_error_text());
  }
  DWORD written = 0;
  bool ok =
      WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && FlushFileBuffers(file.get());
  // The text is taken before the file is closed and deleted, as those calls can replace the last
  // error.
  std::string error = ok ? std::string() : last_error_text();
  // The handle shares nothing, not even deletion, so the file must be closed before DeleteFileW
  // can remove it.
  file.reset();
  if (!ok) {
    // A partly written file left behind would make the next attempt report AlreadyExists.
    DeleteFileW(path.c_str());
    return make_error(error);
  }
  return NewFile::Created;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes) {
  // The last step is not followed (a link is opened as itself and then
  // refused), and only a file on a disk is read: no pipe or device.
  UniqueHandle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file)
    return make_error(last_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info))
    return make_error(last_error_text());
  // Backup semantics let a directory be opened at all, which is what allows this clear message.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return make_error("Is a directory");
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return make_error("not a regular file");
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes)
    return make_error("larger than " + std::to_string(max_bytes) + " bytes");
  // The spare byte reveals a file that grew after the size check: with a limit of 10, an eleventh
  // byte fits in the buffer and the read is then refused.
  std::string text(max_bytes + 1, '\0');
  size_t used = 0;
  for (;;) {
    DWORD got = 0;
    // Reads go in pieces of at most 1 MiB, which keeps the count within a DWORD. It reaches 0 when
    // the buffer is full.
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - used, 1u << 20));
    if (want == 0)
      break;
    if (!ReadFile(file.get(), text.data() + used, want, &got, nullptr))
      return make_error(last_error_text());
    if (got == 0)
      break;
    used += got;
  }
  if (used > max_bytes)
    return make_error("larger than " + std::to_string(max_bytes) + " bytes");
  text.resize(used);
  return text;
}

Result<bool> is_link_itself(const std::filesystem::path& path) {
  WIN32_FIND_DATAW data{};
  struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
  };
  // The search reports the entry itself and not what a link points to. For a reparse point it also
  // puts the tag in dwReserved0, which has no such meaning otherwise, so the attribute is tested
  // first.
  const HANDLE first = FindFirstFileW(path.c_str(), &data);
  if (first == INVALID_HANDLE_VALUE)
    return make_error(last_error_text());
  // Only the first entry is read; the search ends with its holder.
  const std::unique_ptr<void, FindCloser> find(first);
  // Symbolic links, junctions and the like are name surrogates.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

// Call it straight after the failure, before another system call can replace the thread's last
// error.
std::string last_error_text() {
  return error_text(static_cast<int>(GetLastError()));
}

std::string error_text(int error_number) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, so its address is passed and LocalFree releases it. Inserts
  // are ignored because there are no arguments to fill placeholders such as %1.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : L"unknown error";
  LocalFree(buffer);
  // System messages end in a full stop and a line break. Without them, error 5 reads "Access is
  // denied (os error 5)" on an English system.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
    text.pop_back();
  return to_utf8(text).value_or("unknown error") + " (os error " + std::to_string(error_number) +
         ")";
}

}  // namespace tavrel::os

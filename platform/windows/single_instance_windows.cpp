#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/single_instance_windows.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "platform/os.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace tavrel::desktop::windows_backend {

namespace {

using Json = nlohmann::json;
using windows::to_wide;
using windows::UniqueHandle;

constexpr size_t kMaxHandoverBytes = size_t{256} * 1024;
constexpr DWORD kPipeWaitMs = 100;
// How long a later start tries to reach the running instance in all.
constexpr std::chrono::milliseconds kHandoverLimit{5000};

std::wstring pipe_name(const std::string& application_id) {
  // Named pipes are seen by the whole machine: the session id keeps the
  // instances of two signed-in users apart, as the mutex's Local\ prefix does.
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return L"\\\\.\\pipe\\" + to_wide(application_id) + L"-" + std::to_wstring(session);
}

UniqueHandle create_pipe(const std::wstring& name, bool first) {
  return UniqueHandle(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, 4096, 64 * 1024, 0, nullptr));
}

struct Answer {
  bool acknowledged = false;
  std::string reason;
};

// Reads or writes with a time limit, so that an instance that holds the
// pipe but never answers cannot hold this start for ever.
bool transfer(HANDLE pipe, bool write, char* data, DWORD length, DWORD& done, DWORD limit_ms) {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event)
    return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  BOOL ok = write ? WriteFile(pipe, data, length, nullptr, &overlapped)
                  : ReadFile(pipe, data, length, nullptr, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(overlapped.hEvent, limit_ms) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
      // The cancelled operation still completes before its buffer may go.
      GetOverlappedResult(pipe, &overlapped, &done, TRUE);
      event.reset();
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    ok = TRUE;
  }
  ok = ok && GetOverlappedResult(pipe, &overlapped, &done, TRUE);
  DWORD error = GetLastError();
  event.reset();
  SetLastError(error);
  return ok;
}

Answer send_handover(const std::wstring& name, std::string text, DWORD limit_ms) {
  const UniqueHandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!pipe) {
    DWORD error = GetLastError();
    // Every instance of the pipe busy: wait a moment for one. No pipe at
    // all (the running instance is starting or ending): WaitNamedPipeW would
    // return at once, so the caller sleeps before it asks again.
    if (error == ERROR_PIPE_BUSY)
      WaitNamedPipeW(name.c_str(), kPipeWaitMs);
    return {false, os::error_text(static_cast<int>(error))};
  }
  Answer answer;
  DWORD done = 0;
  if (!transfer(pipe.get(), true, text.data(), static_cast<DWORD>(text.size()), done, limit_ms) ||
      done != text.size()) {
    answer.reason = os::last_error_text();
  } else {
    char reply[8] = {};
    std::string got;
    while (got.find('\n') == std::string::npos && got.size() < 8) {
      if (!transfer(pipe.get(), false, reply, sizeof reply, done, limit_ms) || done == 0)
        break;
      got.append(reply, done);
    }
    answer.acknowledged = got.starts_with("ok\n");
    if (!answer.acknowledged)
      answer.reason = "no acknowledgement from the running instance";
  }
  return answer;
}

class PipeInstanceLock final : public InstanceLock {
 public:
  // `held` is what keeps this instance the first: the locked lock file, or
  // the session's mutex. Closing it lets the next start in.
  PipeInstanceLock(UniqueHandle held, UniqueHandle first_pipe, std::wstring name)
      : m_held(std::move(held)), m_first_pipe(std::move(first_pipe)), m_name(std::move(name)) {}
  ~PipeInstanceLock() override {
    m_stop = true;
    if (m_thread.joinable()) {
      // A connection of our own wakes the thread from its wait; it is let
      // go only once the thread has ended.
      const UniqueHandle wake(CreateFileW(m_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
      m_thread.join();
    }
    // The pipe that no thread took, then what keeps this instance the first.
    m_first_pipe.reset();
    m_held.reset();
  }

  void listen(std::function<void(InstanceHandover)> on_handover) override {
    m_thread = std::thread([this, on_handover = std::move(on_handover)] {
      while (!m_stop) {
        UniqueHandle pipe = std::move(m_first_pipe);
        if (!pipe)
          pipe = create_pipe(m_name, false);
        if (!pipe)
          return;
        if ((ConnectNamedPipe(pipe.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) &&
            !m_stop)
          serve(pipe.get(), on_handover);
        DisconnectNamedPipe(pipe.get());
      }
    });
  }

 private:
  static void serve(HANDLE pipe, const std::function<void(InstanceHandover)>& on_handover) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (text.find('\n') == std::string::npos && text.size() < kMaxHandoverBytes &&
           ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got)
      text.append(buffer, got);
    Json message = Json::parse(text.substr(0, text.find('\n')), nullptr, false);
    if (!message.is_object())
      return;
    InstanceHandover handover;
    const Json arguments = message.value("arguments", Json::array());
    if (arguments.is_array())
      for (const auto& a : arguments)
        if (a.is_string())
          handover.arguments.push_back(a.get<std::string>());
    const Json folder = message.value("working_folder", Json());
    if (folder.is_string())
      handover.working_folder = folder.get<std::string>();
    DWORD written = 0;
    WriteFile(pipe, "ok\n", 3, &written, nullptr);
    FlushFileBuffers(pipe);
    if (on_handover)
      on_handover(std::move(handover));
  }

  UniqueHandle m_held;
  UniqueHandle m_first_pipe;
  std::wstring m_name;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

namespace {

// The lock is one byte far past what the file holds, so that the pipe's
// name at its start stays readable by the starts that find it locked.
constexpr DWORD kLockOffsetHigh = 0;
constexpr DWORD kLockOffsetLow = 1u << 20;
constexpr DWORD kMaxNamedPipeBytes = 512;
const wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

// Opens the lock file without following a link, and only as a file on a
// disk (a pipe or device put there in its place is refused).
UniqueHandle open_lock_file(const std::filesystem::path& path, std::string& error) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
  if (!file) {
    error = os::last_error_text();
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    error = "the instance lock is not a regular file";
    return {};
  }
  return file;
}

// The file's own path, the same however the state directory was spelt
// (case, separators, "." and ".." steps), folded to lower case as the
// file system folds names.
std::wstring canonical_path(HANDLE file, const std::filesystem::path& fallback) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0)
      break;
    if (n < path.size()) {
      path.resize(n);
      CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
      return path;
    }
    path.resize(n + 1);
  }
  std::wstring full = std::filesystem::absolute(fallback).wstring();
  CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
  return full;
}

// 64-bit FNV-1a, the same in every build: a name that two versions of
// the program would both derive.
std::wstring path_tag(const std::wstring& path) {
  uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : path) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t tag[17];
  swprintf(tag, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return tag;
}

bool lock_first(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlock(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
}

// The running instance's pipe as its lock file names it; empty while it
// has not written it yet, and for anything that is not a pipe of this
// application (the handover is never written to another file or device).
std::wstring pipe_named_in(HANDLE file, const std::string& application_id) {
  char buffer[kMaxNamedPipeBytes] = {};
  DWORD got = 0;
  OVERLAPPED at{};
  if (!ReadFile(file, buffer, sizeof buffer, &got, &at) || got == 0)
    return {};
  std::string text(buffer, got);
  auto newline = text.find('\n');
  if (newline == std::string::npos)
    return {};  // Still being written, or not ours.
  std::wstring name = to_wide(text.substr(0, newline));
  const std::wstring expected = kPipePrefix + to_wide(application_id) + L"-";
  if (!name.starts_with(expected) ||
      name.find_first_of(L"\\/:", expected.size()) != std::wstring::npos)
    return {};
  return name;
}

bool name_pipe_in(HANDLE file, const std::wstring& name) {
  const std::string text = windows::to_utf8_lossy(name) + "\n";
  LARGE_INTEGER start{};
  DWORD written = 0;
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
      !WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size())
    return false;
  // A longer name of an earlier run is cut off; the reader stops at the
  // first line end anyway.
  (void)SetEndOfFile(file);
  (void)FlushFileBuffers(file);
  return true;
}

using Acquired = Result<std::optional<std::unique_ptr<InstanceLock>>>;

std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline) {
  return std::max(std::chrono::milliseconds(1),
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()));
}

// The lock lives in the state directory, so that two starts that share it
// find each other whatever else differs between them.
Acquired acquire_by_lock_file(UniqueHandle file, const std::filesystem::path& path,
                              const std::string& application_id, const std::string& text) {
  const std::wstring name =
      pipe_name(application_id) + L"-" + path_tag(canonical_path(file.get(), path));
  // The lock is asked for again after every handover that found nobody to
  // take it: right after its start the running instance may not answer yet,
  // and an instance that is ending keeps the lock a moment longer than its
  // pipe. Either way a few seconds settle it.
  const auto deadline = std::chrono::steady_clock::now() + kHandoverLimit;
  std::string reason;
  for (;;) {
    if (lock_first(file.get())) {
      // The pipe is made as the first of its name, so that no other
      // program can sit on it; an instance that ended a moment ago may
      // still hold it.
      UniqueHandle pipe = create_pipe(name, true);
      if (pipe) {
        if (!name_pipe_in(file.get(), name)) {
          std::string error = os::last_error_text();
          pipe.reset();
          file.reset();
          return make_error("could not name the instance pipe in its lock: " + error);
        }
        return std::optional<std::unique_ptr<InstanceLock>>(
            std::make_unique<PipeInstanceLock>(std::move(file), std::move(pipe), name));
      }
      reason = "the instance pipe could not be made: " + os::last_error_text();
      unlock(file.get());
    } else {
      const DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        return make_error("the instance lock could not be taken: " +
                          os::error_text(static_cast<int>(error)));
      }
      const std::wstring running = pipe_named_in(file.get(), application_id);
      if (running.empty()) {
        reason = "the running instance names no pipe yet";
      } else {
        Answer answer =
            send_handover(running, text, static_cast<DWORD>(time_left(deadline).count()));
        if (answer.acknowledged)
          return std::optional<std::unique_ptr<InstanceLock>>();
        reason = answer.reason;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return make_error("the running instance does not answer: " + reason);
    Sleep(kPipeWaitMs);
  }
}

// Without a state directory to hold the lock: one instance per session.
Acquired acquire_by_mutex(const std::string& application_id, const std::string& text) {
  const std::wstring mutex_name = L"Local\\" + to_wide(application_id);
  const std::wstring name = pipe_name(application_id);
  const auto deadline = std::chrono::steady_clock::now() + kHandoverLimit;
  for (;;) {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
    if (!mutex)
      return make_error(os::last_error_text());
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      UniqueHandle pipe = create_pipe(name, true);
      if (!pipe) {
        std::string error = os::last_error_text();
        mutex.reset();
        return make_error("the instance pipe could not be made: " + error);
      }
      return std::optional<std::unique_ptr<InstanceLock>>(
          std::make_unique<PipeInstanceLock>(std::move(mutex), std::move(pipe), name));
    }
    // Ours is not the handle that keeps it: let it go with its owner.
    mutex.reset();
    Answer answer = send_handover(name, text, static_cast<DWORD>(time_left(deadline).count()));
    if (answer.acknowledged)
      return std::optional<std::unique_ptr<InstanceLock>>();
    if (std::chrono::steady_clock::now() >= deadline)
      return make_error("the running instance does not answer: " + answer.reason);
    Sleep(kPipeWaitMs);
  }
}

}  // namespace

Result<std::optional<std::unique_ptr<InstanceLock>>> acquire_instance(
    const std::string& application_id, const std::filesystem::path& state_folder,
    const InstanceHandover& handover) {
  Json message = {{"arguments", handover.arguments}, {"working_folder", handover.working_folder}};
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  if (!state_folder.empty()) {
    std::string error;
    const std::filesystem::path path = state_folder / kInstanceLockName;
    if (UniqueHandle file = open_lock_file(path, error))
      return acquire_by_lock_file(std::move(file), path, application_id, text);
    std::fprintf(stderr,
                 "[fernwick] the instance lock in the state directory cannot be used (%s); "
                 "one instance runs per session instead\n",
                 error.c_str());
  }
  return acquire_by_mutex(application_id, text);
}

}  // namespace tavrel::desktop::windows_backend

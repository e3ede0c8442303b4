#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/single_instance_windows.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os.h"
#include "platform/windows/wide_text.h"

namespace tavrel::desktop::windows_backend {

namespace {

using Json = nlohmann::json;
using windows::to_wide;

constexpr size_t kMaxHandoverBytes = 256 * 1024;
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

HANDLE create_pipe(const std::wstring& name, bool first) {
  return CreateNamedPipeW(name.c_str(),
                          PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                              PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 4096, 64 * 1024, 0, nullptr);
}

struct Answer {
  bool acknowledged = false;
  std::string reason;
};

// Reads or writes with a time limit, so that an instance that holds the
// pipe but never answers cannot hold this start for ever.
bool transfer(HANDLE pipe, bool write, char* data, DWORD length, DWORD& done, DWORD limit_ms) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent)
    return false;
  BOOL ok = write ? WriteFile(pipe, data, length, nullptr, &overlapped)
                  : ReadFile(pipe, data, length, nullptr, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(overlapped.hEvent, limit_ms) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
      // The cancelled operation still completes before its buffer may go.
      GetOverlappedResult(pipe, &overlapped, &done, TRUE);
      CloseHandle(overlapped.hEvent);
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    ok = TRUE;
  }
  ok = ok && GetOverlappedResult(pipe, &overlapped, &done, TRUE);
  DWORD error = GetLastError();
  CloseHandle(overlapped.hEvent);
  SetLastError(error);
  return ok;
}

Answer send_handover(const std::wstring& name, std::string text, DWORD limit_ms) {
  HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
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
  if (!transfer(pipe, true, text.data(), static_cast<DWORD>(text.size()), done, limit_ms) ||
      done != text.size()) {
    answer.reason = os::last_error_text();
  } else {
    char reply[8] = {};
    std::string got;
    while (got.find('\n') == std::string::npos && got.size() < 8) {
      if (!transfer(pipe, false, reply, sizeof reply, done, limit_ms) || done == 0)
        break;
      got.append(reply, done);
    }
    answer.acknowledged = got.starts_with("ok\n");
    if (!answer.acknowledged)
      answer.reason = "no acknowledgement from the running instance";
  }
  CloseHandle(pipe);
  return answer;
}

class PipeInstanceLock final : public InstanceLock {
 public:
  PipeInstanceLock(HANDLE mutex, HANDLE first_pipe, std::wstring name)
      : m_mutex(mutex), m_first_pipe(first_pipe), m_name(std::move(name)) {}
  ~PipeInstanceLock() override {
    m_stop = true;
    if (m_thread.joinable()) {
      // A connection of our own wakes the thread from its wait.
      HANDLE wake = CreateFileW(m_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      m_thread.join();
      if (wake != INVALID_HANDLE_VALUE)
        CloseHandle(wake);
    }
    if (m_first_pipe)
      CloseHandle(m_first_pipe);
    CloseHandle(m_mutex);
  }

  void listen(std::function<void(InstanceHandover)> on_handover) override {
    m_thread = std::thread([this, on_handover = std::move(on_handover)] {
      while (!m_stop) {
        HANDLE pipe = std::exchange(m_first_pipe, nullptr);
        if (!pipe)
          pipe = create_pipe(m_name, false);
        if (pipe == INVALID_HANDLE_VALUE)
          return;
        if ((ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) && !m_stop)
          serve(pipe, on_handover);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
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

  HANDLE m_mutex;
  HANDLE m_first_pipe;
  std::wstring m_name;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

Result<std::optional<std::unique_ptr<InstanceLock>>> acquire_instance(
    const std::string& application_id, const InstanceHandover& handover) {
  const std::wstring mutex_name = L"Local\\" + to_wide(application_id);
  const std::wstring name = pipe_name(application_id);
  Json message = {{"arguments", handover.arguments}, {"working_folder", handover.working_folder}};
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";

  // The mutex is asked for again after every handover that found nobody to
  // take it: right after its start the running instance may not answer yet,
  // and an instance that is ending keeps the mutex a moment longer than its
  // pipe. Either way a few seconds settle it.
  const auto deadline = std::chrono::steady_clock::now() + kHandoverLimit;
  for (;;) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (!mutex)
      return make_error(os::last_error_text());
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      // The first pipe instance is made now, before anything else starts,
      // so that a later start can reach this one as early as possible; and
      // made as the first of its name, so that no other program can sit on it.
      HANDLE pipe = create_pipe(name, true);
      if (pipe == INVALID_HANDLE_VALUE) {
        std::string error = os::last_error_text();
        CloseHandle(mutex);
        return make_error("the instance pipe could not be made: " + error);
      }
      return std::optional<std::unique_ptr<InstanceLock>>(
          std::make_unique<PipeInstanceLock>(mutex, pipe, name));
    }
    // Ours is not the handle that keeps it: let it go with its owner.
    CloseHandle(mutex);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    Answer answer = send_handover(name, text, static_cast<DWORD>(std::max<long long>(left.count(), 1)));
    if (answer.acknowledged)
      return std::optional<std::unique_ptr<InstanceLock>>();
    if (std::chrono::steady_clock::now() >= deadline)
      return make_error("the running instance does not answer: " + answer.reason);
    Sleep(kPipeWaitMs);
  }
}

}  // namespace tavrel::desktop::windows_backend

#pragma once

// One running instance per state directory. The first start holds a lock
// on a file in the state directory for its whole life (the system drops it
// when the process ends, however it ends), answers on a named pipe and
// writes that pipe's name into the lock file; a later start finds the lock
// taken, reads the name, sends its arguments and working folder over the
// pipe, waits for the acknowledgement and exits 0. Without a usable state
// directory, a named mutex of the user's session plays the lock.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tavrel::desktop::windows_backend {

struct InstanceHandover {
  std::vector<std::string> arguments;
  std::string working_folder;
};

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // Starts answering later starts on a thread of its own; `on_handover` is
  // called there for each of them, after the start has been acknowledged.
  virtual void listen(std::function<void(InstanceHandover)> on_handover) = 0;
};

// The lock file's name in the state directory.
inline constexpr const wchar_t* kInstanceLockName = L"desktop.lock";

// The lock when this is the first instance for `state_folder` (for the
// user's session when it is empty or unusable). When another instance holds it,
// the handover is sent and the result is empty: the caller then exits 0.
// An instance that holds the mutex but never answers is an error (the
// caller must not report success for a start that went nowhere).
Result<std::optional<std::unique_ptr<InstanceLock>>> acquire_instance(
    const std::string& application_id, const std::filesystem::path& state_folder,
    const InstanceHandover& handover);

}  // namespace tavrel::desktop::windows_backend

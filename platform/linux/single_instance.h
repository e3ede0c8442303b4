#pragma once

// One running instance per state directory. The first start holds an
// advisory lock on a file in the state directory for its whole life (the
// kernel drops it when the process ends, however it ends), listens on a Unix
// socket in the user's runtime folder and writes that socket's path into the
// lock file; a later start finds the lock taken, reads the path, sends its
// arguments and working folder over the socket, waits for the
// acknowledgement and exits.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace tavrel::desktop::linux_backend {

struct InstanceHandover {
  std::vector<std::string> arguments;
  std::string working_folder;
};

class InstanceLock {
 public:
  InstanceLock(os::UniqueFd lock_fd, os::UniqueFd listen_fd, std::filesystem::path socket_path);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Starts answering later starts on the default main context; `on_handover`
  // runs there for each of them.
  void listen(std::function<void(InstanceHandover)> on_handover);

 private:
  os::UniqueFd m_lock_fd;
  os::UniqueFd m_listen_fd;
  std::filesystem::path m_socket_path;
  unsigned m_watch = 0;
  std::function<void(InstanceHandover)> m_on_handover;
};

// The folder that holds the lock and the socket: $XDG_RUNTIME_DIR when it is
// a private folder of this user, else a private folder in the user's cache.
Result<std::filesystem::path> instance_folder();

// The lock file's name in the state directory.
inline constexpr const char* kInstanceLockName = "desktop.lock";

// The lock when this is the first instance for `state_folder` (when it is
// empty or unusable, for the user: the lock then lies in instance_folder()). When another instance
// holds it, the handover is sent and the result is empty: the caller then exits 0.
Result<std::optional<std::unique_ptr<InstanceLock>>> acquire_instance(
    const std::string& application_id, const std::filesystem::path& state_folder,
    const InstanceHandover& handover);

}  // namespace tavrel::desktop::linux_backend

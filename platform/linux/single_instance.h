#pragma once

// One running instance per user, over a Unix socket in the user's runtime
// folder. The first start holds an advisory lock for its whole life (the
// kernel drops it when the process ends, however it ends) and listens on the
// socket; a later start finds the lock taken, sends its arguments and
// working folder over the socket, waits for the acknowledgement and exits.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace tavrel::desktop::linux_backend {

struct InstanceHandover {
  std::vector<std::string> arguments;
  std::string working_folder;
};

class InstanceLock {
 public:
  InstanceLock(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Starts answering later starts on the default main context; `on_handover`
  // runs there for each of them.
  void listen(std::function<void(InstanceHandover)> on_handover);

 private:
  int m_lock_fd;
  int m_listen_fd;
  std::filesystem::path m_socket_path;
  unsigned m_watch = 0;
  std::function<void(InstanceHandover)> m_on_handover;
};

// The folder that holds the lock and the socket: $XDG_RUNTIME_DIR when it is
// a private folder of this user, else a private folder in the user's cache.
Result<std::filesystem::path> instance_folder();

// The lock when this is the first instance. When another instance holds it,
// the handover is sent and the result is empty: the caller then exits 0.
Result<std::optional<std::unique_ptr<InstanceLock>>> acquire_instance(
    const std::string& application_id, const InstanceHandover& handover);

}  // namespace tavrel::desktop::linux_backend

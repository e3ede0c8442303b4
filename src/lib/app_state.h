#pragma once

// The application handle that setup, the window and tray handlers and the
// commands receive, and the managed states: one shared value per type,
// registered once during setup and found by type afterwards.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "context/app_config.h"
#include "platform/desktop.h"
#include "platform/os.h"

namespace tavrel {

class ManagedStates {
 public:
  // Registers the value of type T; a second registration of the same type
  // is refused (returns false) and leaves the first in place.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard guard(m_lock);
    return m_values.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value of type T, or null when none was registered.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard guard(m_lock);
    auto it = m_values.find(std::type_index(typeid(T)));
    return it == m_values.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex m_lock;
  std::map<std::type_index, std::shared_ptr<void>> m_values;
};

// The running local server, when its launch succeeded. Exit takes the child
// out (leaving it empty) and terminates it.
struct ServerProcess {
  std::mutex lock;
  std::unique_ptr<os::ChildProcess> child;
};

struct AppHandle {
  desktop::Desktop& desktop;
  ManagedStates& states;
  const context::AppContext& context;
};

}  // namespace tavrel

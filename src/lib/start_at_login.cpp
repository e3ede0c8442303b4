#include "src/lib/start_at_login.h"

namespace tavrel {

bool get_autostart(AutostartManager& manager) {
  if (!manager.entry)
    return false;
  auto enabled = manager.entry->is_enabled();
  return enabled.is_ok() && enabled.value();
}

bool set_autostart(AutostartManager& manager, bool enabled) {
  if (manager.entry) {
    // The page learns the state that holds after the attempt, so a refused
    // change needs no message of its own.
    (void)(enabled ? manager.entry->enable() : manager.entry->disable());
  }
  return get_autostart(manager);
}

}  // namespace tavrel

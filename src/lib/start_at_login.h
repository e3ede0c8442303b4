#pragma once

// Start at login, as the page switches it: `get_autostart` and
// `set_autostart`. Every failure of the system's settings is dropped; the
// answer is the state that could be read afterwards, false when even that
// failed.

#include <memory>

#include "platform/os.h"

namespace tavrel {

// The shared start-at-login manager, registered once by setup.
struct AutostartManager {
  explicit AutostartManager(std::unique_ptr<os::StartAtLogin> entry) : entry(std::move(entry)) {}
  std::unique_ptr<os::StartAtLogin> entry;
};

bool get_autostart(AutostartManager& manager);
bool set_autostart(AutostartManager& manager, bool enabled);

}  // namespace tavrel

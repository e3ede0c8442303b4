#pragma once

// The host's entry: start-up, then the event loop until exit.

#include <string>
#include <vector>

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

// Start-up steps 1 to 11; ends the process with the event loop's exit code.
[[noreturn]] void run(const std::vector<std::string>& arguments);

// The exit request and the final exit: terminate the local server (and stop
// keep-awake). Both empty their state, so the second finds nothing to do.
void on_run_event(AppHandle& app, desktop::RunEvent event);

// Whether WebDriver may drive the window: only in builds made for tests,
// and only when started with --automation.
desktop::Automation automation_for(const std::vector<std::string>& arguments);

}  // namespace tavrel

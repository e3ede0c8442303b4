#pragma once

// PLACEHOLDERS of the release check and the creation-studio window.
//
// The dispatcher already routes the six names here, with their kinds and
// argument rules: check_for_update, install_update and download_update run
// inside a task, open_creation_studio inside a task after its `url` argument
// was taken, clear_pending_update and close_creation_studio on the event
// loop. Each answers exactly once through its responder. The release check
// (src/updates) and the studio window (src/studio) replace these bodies;
// the signatures are what the dispatcher calls.

#include <string>

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

inline constexpr const char* kNotAvailableYet = "Not available yet.";

// Tasks.
void check_for_update_command(AppHandle& app, desktop::Responder responder);
void install_update_command(AppHandle& app, desktop::Responder responder);
void download_update_command(AppHandle& app, desktop::Responder responder);
void open_creation_studio_command(AppHandle& app, const std::string& window_label,
                                  const std::string& url, desktop::Responder responder);

// On the event loop.
void clear_pending_update_command(AppHandle& app, desktop::Responder responder);
void close_creation_studio_command(AppHandle& app, const std::string& window_label,
                                   desktop::Responder responder);

}  // namespace tavrel

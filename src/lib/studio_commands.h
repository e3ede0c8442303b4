#pragma once

// The two creation-studio commands, as the dispatcher runs them.
//
// open_creation_studio is a task: its `url` argument has been taken by the
// dispatcher's argument rules, and the whole decision (which waits for the
// event loop's replies and, when the studio moved to another port, for the
// old window to go away) runs on the runtime's blocking pool, never on the
// event loop. close_creation_studio runs on the event loop and never waits.
// Both refuse every window but "main" and answer null or a failure text.

#include <string>

#include "platform/desktop.h"
#include "src/lib/app_state.h"
#include "src/lib/async_runtime.h"

namespace tavrel {

// A task, running on `runtime`.
void open_creation_studio_command(AppHandle& app, AsyncRuntime& runtime,
                                  const std::string& window_label, const std::string& url,
                                  desktop::Responder responder);

// On the event loop.
void close_creation_studio_command(AppHandle& app, const std::string& window_label,
                                   const desktop::Responder& responder);

}  // namespace tavrel

#pragma once

// The page's four release commands, as the dispatcher runs them.
//
// check_for_update and install_update are tasks whose whole work (the fetch
// of the release information, up to about 24 s, and for an install the
// opening of the release page) runs on the runtime's blocking pool; the
// task itself returns at once and the job's end answers the page.
// download_update (a task) and clear_pending_update (on the event loop)
// answer null at once and change nothing. Each answers exactly once.

#include "platform/desktop.h"
#include "src/lib/app_state.h"
#include "src/lib/async_runtime.h"

namespace tavrel {

// Tasks, running on `runtime`.
void check_for_update_command(AppHandle& app, AsyncRuntime& runtime, desktop::Responder responder);
void install_update_command(AppHandle& app, AsyncRuntime& runtime, desktop::Responder responder);
void download_update_command(AppHandle& app, const desktop::Responder& responder);

// On the event loop.
void clear_pending_update_command(AppHandle& app, const desktop::Responder& responder);

}  // namespace tavrel

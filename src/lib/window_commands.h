#pragma once

// The two commands that reach the window system: moving the calling window
// with the pointer, and the system's folder dialog.

#include <string>

#include "platform/desktop.h"
#include "src/lib/async_runtime.h"

namespace tavrel {

// Hands a move of the window `window_label` to the event loop. True when it
// was handed over; what the window system does with it is not reported.
bool start_window_drag(desktop::Desktop& desktop, const std::string& window_label);

// Runs inside a task: asks the event loop to show a folder dialog (no title,
// no starting folder) and returns at once, so no runtime thread waits while
// the dialog is open. The dialog's outcome comes back as a completion posted
// from the event loop, which resumes the task on the runtime and answers:
// the chosen folder's path, or null when the dialog was cancelled, failed or
// ended without an outcome.
void pick_folder(desktop::Desktop& desktop, AsyncRuntime& runtime, desktop::Responder responder);

}  // namespace tavrel

#pragma once

// Handing closures to the event loop of the default GLib main context.

#include <functional>

namespace tavrel::desktop::linux_backend {

// Queues `closure` to run once on the default main context, from any thread.
// It never runs inside this call, not even when the caller is the loop's own
// thread: a handler that posts its own clean-up (a window retiring itself
// from its destroy handler) always returns before the clean-up runs.
void post_to_main_context(std::function<void()> closure);

}  // namespace tavrel::desktop::linux_backend

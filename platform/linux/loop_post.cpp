#include "platform/linux/loop_post.h"

#include <glib.h>

namespace tavrel::desktop::linux_backend {

namespace {

gboolean run_posted_closure(gpointer data) {
  auto* closure = static_cast<std::function<void()>*>(data);
  (*closure)();
  return G_SOURCE_REMOVE;
}

void free_posted_closure(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main_context(std::function<void()> closure) {
  // An idle source rather than g_main_context_invoke: invoke runs the
  // closure at once when the caller owns the context, which is exactly
  // the case of a handler on the loop thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted_closure, new std::function<void()>(std::move(closure)),
                        free_posted_closure);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tavrel::desktop::linux_backend

// Closures handed to the event loop run on a later turn of it, even when the
// loop's own thread hands them over from inside a running handler.

#include "platform/linux/loop_post.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tavrel::desktop::linux_backend {

namespace {

// Runs the default main context until `done` holds or a few seconds pass.
bool iterate_until(const bool& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  return done;
}

}  // namespace

TEST(LoopPost, NeverRunsInsideTheCallOnTheLoopThread) {
  // The loop's thread owns the default context while it dispatches, the
  // case in which g_main_context_invoke would have run the closure at once.
  std::string order;
  bool finished = false;
  post_to_main_context([&] {
    ASSERT_TRUE(g_main_context_is_owner(nullptr));
    post_to_main_context([&] {
      order += "inner;";
      finished = true;
    });
    order += "outer returned;";
  });
  EXPECT_EQ(order, "") << "nothing runs before the loop turns";
  ASSERT_TRUE(iterate_until(finished));
  EXPECT_EQ(order, "outer returned;inner;");
}

TEST(LoopPost, RunsPostsFromOtherThreadsInOrderOnTheLoopThread) {
  const auto loop_thread = std::this_thread::get_id();
  std::string order;
  bool finished = false;
  bool on_loop_thread = true;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) {
      post_to_main_context([&, i] {
        on_loop_thread = on_loop_thread && std::this_thread::get_id() == loop_thread;
        order += std::to_string(i);
        finished = i == 2;
      });
    }
  }).join();
  ASSERT_TRUE(iterate_until(finished));
  EXPECT_EQ(order, "012");
  EXPECT_TRUE(on_loop_thread);
}

}  // namespace tavrel::desktop::linux_backend

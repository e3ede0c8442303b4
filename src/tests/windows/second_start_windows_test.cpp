// The program's own single instance under Wine: with a running instance
// (played here by this test, holding the program's mutex and pipe), a
// start of the real program hands over its arguments and folder and ends
// with 0 before it makes a window.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "context/app_config.h"
#include "platform/os.h"
#include "platform/tests/test_support.h"
#include "platform/windows/single_instance_windows.h"

namespace tavrel {

namespace {

using namespace std::chrono_literals;

std::filesystem::path program() {
  // The tests are in bin/ beside the program's build folder.
  return os::executable_path()->parent_path().parent_path() / "tavrel-office.exe";
}

}  // namespace

TEST(WindowsSecondStart, HandsOverAndExitsZero) {
  const std::string id = context::make_app_config().identifier;
  auto running = desktop::windows_backend::acquire_instance(id, {});
  ASSERT_TRUE(running.is_ok()) << running.error();
  ASSERT_TRUE(running.value()) << "another copy of the program is running";
  std::mutex lock;
  std::vector<desktop::windows_backend::InstanceHandover> heard;
  (*running.value())->listen([&](desktop::windows_backend::InstanceHandover handover) {
    std::lock_guard guard(lock);
    heard.push_back(std::move(handover));
  });

  testing::TempFolder state;
  os::ChildSpec start;
  start.program = program();
  start.arguments = {"--from-test", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"};
  start.environment_overrides = {{"FERNWICK_STATE_DIR", state.path().string()}};
  auto second = os::launch_process(start);
  ASSERT_TRUE(second.is_ok()) << second.error();
  auto ended = second.value()->wait_for_exit(60s);
  ASSERT_TRUE(ended) << "the second start did not end";
  EXPECT_EQ(ended->value, 0);
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard guard(lock);
    return !heard.empty();
  }));
  std::lock_guard guard(lock);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].arguments,
            (std::vector<std::string>{"--from-test", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"}));
  EXPECT_FALSE(heard[0].working_folder.empty());
}

}  // namespace tavrel

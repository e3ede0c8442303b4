// The single instance on Windows, under Wine: the mutex and the pipe are
// the system's own, so two "instances" here are two acquisitions in one
// process, which the system treats as it treats two processes.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/tests/test_support.h"
#include "platform/windows/single_instance_windows.h"

namespace tavrel::desktop::windows_backend {

namespace {

using namespace std::chrono_literals;

std::string unique_id(const char* what) {
  return std::string("tech.kestrom.dazaze.test.") + what + "." +
         std::to_string(GetCurrentProcessId());
}

struct Heard {
  std::mutex lock;
  std::vector<InstanceHandover> handovers;
  size_t count() {
    std::lock_guard guard(lock);
    return handovers.size();
  }
};

}  // namespace

TEST(WindowsSingleInstance, WithNoFirstInstanceThisStartRuns) {
  auto first = acquire_instance(unique_id("alone"), {{"--x"}, "C:\\"});
  ASSERT_TRUE(first.is_ok()) << first.error();
  EXPECT_TRUE(first.value().has_value()) << "no one to hand over to: this start is the first";
}

TEST(WindowsSingleInstance, ALaterStartHandsOverItsArgumentsAndFolder) {
  const std::string id = unique_id("handover");
  auto first = acquire_instance(id, {});
  ASSERT_TRUE(first.is_ok()) << first.error();
  ASSERT_TRUE(first.value());
  Heard heard;
  (*first.value())->listen([&](InstanceHandover handover) {
    std::lock_guard guard(heard.lock);
    heard.handovers.push_back(std::move(handover));
  });

  const std::vector<std::string> arguments = {"--open", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 b",
                                              std::string(5000, 'x')};
  for (int start = 0; start < 2; ++start) {
    auto later = acquire_instance(id, {arguments, "C:\\Users\\\xd7\xa9"});
    ASSERT_TRUE(later.is_ok()) << later.error();
    EXPECT_FALSE(later.value()) << "the later start hands over and ends";
  }
  // The acknowledgement comes before the callback: wait for both.
  ASSERT_TRUE(testing::eventually([&] { return heard.count() == 2; }));
  std::lock_guard guard(heard.lock);
  for (const auto& handover : heard.handovers) {
    EXPECT_EQ(handover.arguments, arguments);
    EXPECT_EQ(handover.working_folder, "C:\\Users\\\xd7\xa9");
  }
}

TEST(WindowsSingleInstance, AStartWaitsForAFirstInstanceThatIsNotListeningYet) {
  const std::string id = unique_id("late");
  auto first = acquire_instance(id, {});
  ASSERT_TRUE(first.is_ok() && first.value());
  std::atomic<bool> heard{false};
  // The later start begins while the first one is still starting up.
  auto later = std::async(std::launch::async, [&] { return acquire_instance(id, {{"late"}, ""}); });
  std::this_thread::sleep_for(700ms);
  (*first.value())->listen([&](InstanceHandover) { heard = true; });
  auto result = later.get();
  ASSERT_TRUE(result.is_ok()) << result.error();
  EXPECT_FALSE(result.value());
  EXPECT_TRUE(testing::eventually([&] { return heard.load(); }));
}

TEST(WindowsSingleInstance, AnInstanceThatNeverAnswersIsAnErrorNotASuccess) {
  const std::string id = unique_id("silent");
  auto first = acquire_instance(id, {});
  ASSERT_TRUE(first.is_ok() && first.value());
  // The first instance holds the mutex but never listens.
  auto later = acquire_instance(id, {{"lost"}, ""});
  ASSERT_TRUE(later.is_error());
  EXPECT_NE(later.error().find("does not answer"), std::string::npos) << later.error();
}

TEST(WindowsSingleInstance, AfterTheFirstInstanceEndsTheNextStartRuns) {
  const std::string id = unique_id("after");
  {
    auto first = acquire_instance(id, {});
    ASSERT_TRUE(first.is_ok() && first.value());
    (*first.value())->listen([](InstanceHandover) {});
  }
  auto next = acquire_instance(id, {});
  ASSERT_TRUE(next.is_ok()) << next.error();
  EXPECT_TRUE(next.value());
}

}  // namespace tavrel::desktop::windows_backend

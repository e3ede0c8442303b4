// The single instance on Windows, under Wine: the lock, the mutex and the
// pipe are the system's own, so two "instances" here are two acquisitions
// in one process, which the system treats as it treats two processes (a
// file lock belongs to its handle, not to the process).

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <future>
#include <mutex>
#include <thread>

#include "platform/tests/test_support.h"
#include "platform/windows/single_instance_windows.h"

namespace tavrel::desktop::windows_backend {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::TempFolder;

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
  std::function<void(InstanceHandover)> listener() {
    return [this](InstanceHandover handover) {
      std::lock_guard guard(lock);
      handovers.push_back(std::move(handover));
    };
  }
};

// The same folder as another start may spell it: other case, "." steps and
// forward slashes.
fs::path spelt_otherwise(const fs::path& folder) {
  std::wstring text = folder.wstring();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  std::replace(text.begin(), text.end(), L'\\', L'/');
  return fs::path(text + L"/./");
}

}  // namespace

TEST(WindowsSingleInstance, WithNoFirstInstanceThisStartRuns) {
  TempFolder state;
  for (const fs::path& folder : {state.path(), fs::path()}) {
    auto first = acquire_instance(unique_id("alone"), folder, {{"--x"}, "C:\\"});
    ASSERT_TRUE(first.is_ok()) << first.error();
    EXPECT_TRUE(first.value().has_value()) << "no one to hand over to: this start is the first";
  }
  EXPECT_TRUE(fs::is_regular_file(state / "desktop.lock"));
}

TEST(WindowsSingleInstance, ALaterStartOnTheSameStateFolderHandsOverItsArgumentsAndFolder) {
  const std::string id = unique_id("handover");
  TempFolder state;
  auto first = acquire_instance(id, state.path(), {});
  ASSERT_TRUE(first.is_ok()) << first.error();
  ASSERT_TRUE(first.value());
  Heard heard;
  (*first.value())->listen(heard.listener());

  const std::vector<std::string> arguments = {"--open", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 b",
                                              std::string(5000, 'x')};
  for (const fs::path& folder : {state.path(), spelt_otherwise(state.path())}) {
    auto later = acquire_instance(id, folder, {arguments, "C:\\Users\\\xd7\xa9"});
    ASSERT_TRUE(later.is_ok()) << later.error();
    EXPECT_FALSE(later.value()) << "the later start from " << folder << " hands over and ends";
  }
  // The acknowledgement comes before the callback: wait for both.
  ASSERT_TRUE(testing::eventually([&] { return heard.count() == 2; }));
  std::lock_guard guard(heard.lock);
  for (const auto& handover : heard.handovers) {
    EXPECT_EQ(handover.arguments, arguments);
    EXPECT_EQ(handover.working_folder, "C:\\Users\\\xd7\xa9");
  }
}

TEST(WindowsSingleInstance, TwoStateFoldersRunOneInstanceEach) {
  const std::string id = unique_id("two");
  TempFolder one;
  TempFolder other;
  auto first = acquire_instance(id, one.path(), {});
  ASSERT_TRUE(first.is_ok() && first.value());
  Heard heard;
  (*first.value())->listen(heard.listener());
  auto second = acquire_instance(id, other.path(), {});
  ASSERT_TRUE(second.is_ok()) << second.error();
  EXPECT_TRUE(second.value()) << "another state folder is another instance";
  EXPECT_EQ(heard.count(), 0u);
}

TEST(WindowsSingleInstance, AStartWaitsForAFirstInstanceThatIsNotListeningYet) {
  const std::string id = unique_id("late");
  TempFolder state;
  auto first = acquire_instance(id, state.path(), {});
  ASSERT_TRUE(first.is_ok() && first.value());
  std::atomic<bool> heard{false};
  // The later start begins while the first one is still starting up.
  auto later = std::async(std::launch::async,
                          [&] { return acquire_instance(id, state.path(), {{"late"}, ""}); });
  std::this_thread::sleep_for(700ms);
  (*first.value())->listen([&](InstanceHandover) { heard = true; });
  auto result = later.get();
  ASSERT_TRUE(result.is_ok()) << result.error();
  EXPECT_FALSE(result.value());
  EXPECT_TRUE(testing::eventually([&] { return heard.load(); }));
}

TEST(WindowsSingleInstance, AnInstanceThatNeverAnswersIsAnErrorNotASuccess) {
  for (bool with_folder : {true, false}) {
    const std::string id = unique_id(with_folder ? "silent" : "silent-session");
    TempFolder state;
    const fs::path folder = with_folder ? state.path() : fs::path();
    auto first = acquire_instance(id, folder, {});
    ASSERT_TRUE(first.is_ok() && first.value());
    // The first instance holds the lock but never listens.
    auto later = acquire_instance(id, folder, {{"lost"}, ""});
    ASSERT_TRUE(later.is_error());
    EXPECT_NE(later.error().find("does not answer"), std::string::npos) << later.error();
  }
}

TEST(WindowsSingleInstance, ALockFileThatNamesAnythingButOurPipeGetsNoHandover) {
  // Whatever the lock file says, the handover is written only to a pipe of
  // this application: never to a file or device it names.
  const std::string id = unique_id("named");
  TempFolder state;
  auto first = acquire_instance(id, state.path(), {});
  ASSERT_TRUE(first.is_ok() && first.value());
  const fs::path bystander = state / "bystander.txt";
  testing::write_file(bystander, "untouched");
  HANDLE lock = CreateFileW((state / "desktop.lock").c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  const std::string named = bystander.string() + "\n";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(lock, named.data(), static_cast<DWORD>(named.size()), &written, nullptr));
  SetEndOfFile(lock);
  CloseHandle(lock);

  auto later = acquire_instance(id, state.path(), {{"--x"}, ""});
  ASSERT_TRUE(later.is_error());
  EXPECT_NE(later.error().find("names no pipe"), std::string::npos) << later.error();
  EXPECT_EQ(testing::read_file(bystander), "untouched");
}

TEST(WindowsSingleInstance, AfterTheFirstInstanceEndsTheNextStartRuns) {
  const std::string id = unique_id("after");
  TempFolder state;
  {
    auto first = acquire_instance(id, state.path(), {});
    ASSERT_TRUE(first.is_ok() && first.value());
    (*first.value())->listen([](InstanceHandover) {});
  }
  // The lock file stays behind, naming a pipe that is gone.
  EXPECT_FALSE(testing::read_file(state / "desktop.lock").empty());
  auto next = acquire_instance(id, state.path(), {});
  ASSERT_TRUE(next.is_ok()) << next.error();
  EXPECT_TRUE(next.value());
}

}  // namespace tavrel::desktop::windows_backend

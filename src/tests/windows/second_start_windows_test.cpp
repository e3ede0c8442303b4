// The program's own single instance under Wine: with a running instance
// for a state directory (played here by this test, holding the lock in it
// and the pipe it names), a start of the real program on that directory,
// however spelt, hands over its arguments and folder and ends with 0
// before it makes a window; a start on another directory goes on.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>

#include "context/app_config.h"
#include "platform/os.h"
#include "platform/tests/test_support.h"
#include "platform/windows/single_instance_windows.h"

namespace tavrel {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using desktop::windows_backend::InstanceHandover;

fs::path program() {
  // The tests are in bin/ beside the program's build folder.
  return os::executable_path()->parent_path().parent_path() / "tavrel-office.exe";
}

struct RunningInstance {
  std::unique_ptr<desktop::windows_backend::InstanceLock> lock;
  std::mutex guard;
  std::vector<InstanceHandover> heard;

  explicit RunningInstance(const fs::path& state) {
    auto running = desktop::windows_backend::acquire_instance(
        context::make_app_config().identifier, state, {});
    if (running.is_error() || !running.value())
      throw std::runtime_error("another copy of the program holds the test's state folder");
    lock = std::move(*running.value());
    lock->listen([this](InstanceHandover handover) {
      std::lock_guard hold(guard);
      heard.push_back(std::move(handover));
    });
  }
  size_t count() {
    std::lock_guard hold(guard);
    return heard.size();
  }
};

std::optional<os::ChildExit> start_program(const fs::path& state, const fs::path& output) {
  os::ChildSpec start;
  start.program = program();
  start.arguments = {"--from-test", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"};
  start.environment_overrides = {{"FERNWICK_STATE_DIR", state.string()}};
  auto file = os::open_file_for_writing(output);
  if (file.is_error())
    return std::nullopt;
  start.standard_error = {os::StreamTarget::Kind::File, file.value().get()};
  auto second = os::launch_process(start);
  file.value().reset();
  if (second.is_error())
    return std::nullopt;
  return second.value()->wait_for_exit(60s);
}

}  // namespace

TEST(WindowsSecondStart, HandsOverAndExitsZero) {
  testing::TempFolder state;
  RunningInstance running(state.path());
  // Another spelling of the same folder: upper case, forward slashes.
  std::wstring spelt = state.path().wstring();
  std::transform(spelt.begin(), spelt.end(), spelt.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  std::replace(spelt.begin(), spelt.end(), L'\\', L'/');
  testing::TempFolder logs;
  auto ended = start_program(fs::path(spelt), logs / "stderr");
  ASSERT_TRUE(ended) << "the second start did not end";
  EXPECT_EQ(ended->value, 0) << testing::read_file(logs / "stderr");
  ASSERT_TRUE(testing::eventually([&] { return running.count() > 0; }));
  std::lock_guard guard(running.guard);
  ASSERT_EQ(running.heard.size(), 1u);
  EXPECT_EQ(running.heard[0].arguments,
            (std::vector<std::string>{"--from-test", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"}));
  EXPECT_FALSE(running.heard[0].working_folder.empty());
}

TEST(WindowsSecondStart, AStartOnAnotherStateFolderIsAnInstanceOfItsOwn) {
  testing::TempFolder state;
  testing::TempFolder other;
  RunningInstance running(state.path());
  auto ended = start_program(other.path(), other / "stderr");
  ASSERT_TRUE(ended) << "the start did not end";
  // It went past the single instance, as far as this machine lets it: the
  // window, which needs the WebView2 runtime.
  EXPECT_NE(testing::read_file(other / "stderr").find("WebView2"), std::string::npos)
      << testing::read_file(other / "stderr");
  EXPECT_NE(ended->value, 0);
  EXPECT_EQ(running.count(), 0u);
}

}  // namespace tavrel

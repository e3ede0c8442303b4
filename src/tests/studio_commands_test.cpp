// The creation-studio commands through the dispatcher, over the fake
// desktop: the window they make, the same-origin reopen, the replacement of
// a window of another origin, the callers they refuse, and the bounded waits
// of the window host.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "src/lib/event_loop_call.h"
#include "src/lib/studio_window_host.h"
#include "src/tests/command_fixture.h"

namespace tavrel {

namespace {

using desktop::Json;
using testing::CommandHost;

const std::string kToken(24, 't');
const std::string kStudio = "http://127.0.0.1:8123/?token=" + kToken;
// Another token on the same port is the same origin; kStudioNewPort below keeps the token but is
// another origin, because the port belongs to the origin and the query does not.
const std::string kStudioNewToken = "http://127.0.0.1:8123/?token=" + std::string(30, 'n');
const std::string kStudioNewPort = "http://127.0.0.1:9001/?token=" + kToken;
const std::string kLabel = "creation-studio";

// Calls as the main window unless a test names another caller, since the command judges the caller
// by its label.
desktop::CommandAnswer open_studio(CommandHost& host, const std::string& url,
                                   const std::string& window = "main") {
  return host.call("open_creation_studio", {{"url", url}}, window);
}

size_t count_of(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

}  // namespace

TEST(StudioCommands, OpenMakesAWindowWithoutPageGlobalsOrCommands) {
  CommandHost host;
  // 127.1 is a short spelling of 127.0.0.1. The window must get the parsed form, with the trailing
  // & kept, so what was checked is also what is loaded.
  auto answer = open_studio(host, "http://127.1:8123/?token=" + kToken + "&");
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, nullptr);

  const auto& options = host.desktop.fake_window(kLabel)->options();
  EXPECT_EQ(options.title, "Tavrel Dazaze \u00B7 Creation Studio");
  EXPECT_EQ(options.url, kStudio + "&") << "the accepted address, as the parser writes it";
  EXPECT_EQ(std::make_pair(options.width, options.height), std::make_pair(1180, 800));
  EXPECT_EQ(std::make_pair(options.min_width, options.min_height), std::make_pair(760, 560));
  EXPECT_TRUE(options.init_scripts.empty());
  EXPECT_TRUE(options.app_origins.empty());
  EXPECT_EQ(options.bridge, desktop::BridgeAccess::Off);
  // The cases below call the guard, so the test stops here if there is none.
  ASSERT_TRUE(options.navigation_guard);

  struct Case {
    std::string address;
    bool allowed;
  };
  // The guard compares scheme, host and port after parsing, so 127.1:8123 passes and any path,
  // query or fragment is free. Port 8124, https and localhost each change one part of the origin
  // and are refused, even though localhost usually means the same machine. Addresses without such
  // an origin, or that do not parse, are refused as well.
  const Case cases[] = {
      {"http://127.0.0.1:8123/", true},
      {"http://127.0.0.1:8123/assets/app.js?v=2#top", true},
      {"http://127.1:8123/other", true},
      {"http://127.0.0.1:8124/", false},
      {"http://localhost:8123/", false},
      {"https://127.0.0.1:8123/", false},
      {"https://example.com/", false},
      {"tavrel://localhost/", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"file:///etc/hostname", false},
      {"not an address", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(options.navigation_guard(c.address), c.allowed) << c.address;
}

TEST(StudioCommands, OpeningTheSameOriginAgainShowsAndFocusesWithoutReloading) {
  CommandHost host;
  ASSERT_TRUE(open_studio(host, kStudio).ok);
  // The page moved on inside its own origin since.
  host.desktop.fake_window(kLabel)->set_current_url("http://127.0.0.1:8123/projects/7");
  // Drops the entries of the first opening, so the counts below belong to the two reopenings
  // alone.
  host.desktop.log.clear();

  // The second address has a new token. It still has the same origin, so the window is reused and
  // that token is not loaded.
  for (const std::string& url : {kStudio, kStudioNewToken}) {
    auto answer = open_studio(host, url);
    ASSERT_TRUE(answer.ok) << answer.value;
  }
  const auto& log = host.desktop.log;
  EXPECT_EQ(count_of(log, "create_window " + kLabel), 0u);
  EXPECT_EQ(count_of(log, kLabel + ".request_close"), 0u);
  EXPECT_EQ(count_of(log, kLabel + ".show"), 2u);
  EXPECT_EQ(count_of(log, kLabel + ".set_focus"), 2u);
  // Neither the address the window was made with nor the page it has moved to may change, or work
  // open in the studio would be lost.
  EXPECT_EQ(host.desktop.fake_window(kLabel)->options().url, kStudio);
  EXPECT_EQ(host.desktop.fake_window(kLabel)->current_url(), "http://127.0.0.1:8123/projects/7");
}

TEST(StudioCommands, AWindowOfAnotherOriginIsClosedAndReplaced) {
  struct Case {
    const char* name;
    std::string shown;  // What the old window shows when the new address comes.
  };
  // In the first case 8123 is shown and 9001 is asked for. The other two show nothing that has an
  // origin to compare, which must count as different and not as a match.
  const Case cases[] = {
      {"the server moved to another port", kStudio},
      {"the old address cannot be read", ""},
      {"the old window left for a page without an origin", "about:blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHost host;
    ASSERT_TRUE(open_studio(host, kStudio).ok);
    host.desktop.fake_window(kLabel)->set_current_url(c.shown);
    host.desktop.log.clear();

    auto answer = open_studio(host, kStudioNewPort);
    ASSERT_TRUE(answer.ok) << answer.value;
    // The whole log is compared, so the order counts: both windows use the same label, and the old
    // one has to go before the new one is made. A show or focus of the old window would fail here
    // too.
    EXPECT_EQ(host.desktop.log,
              (std::vector<std::string>{kLabel + ".request_close", "create_window " + kLabel}));
    EXPECT_EQ(host.desktop.fake_window(kLabel)->options().url, kStudioNewPort);
    // The fake keeps closed windows, so the test can tell that the one destroyed was the old one.
    ASSERT_EQ(host.desktop.destroyed_windows.size(), 1u);
    EXPECT_EQ(host.desktop.destroyed_windows[0]->options().url, kStudio);
  }
}

TEST(StudioCommands, OnlyTheMainWindowMayOpenOrCloseTheStudio) {
  CommandHost host;
  // An asset-store page in another window passes the permission set; the
  // commands check the caller's label themselves.
  auto opened = open_studio(host, kStudio, kLabel);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.value, "Open the studio from Tavrel Dazaze.");
  // The refusal has to come before any window is made, not just change the answer.
  EXPECT_FALSE(host.desktop.find_window(kLabel));

  ASSERT_TRUE(open_studio(host, kStudio).ok);
  auto closed = host.call("close_creation_studio", Json::object(), "settings");
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value, "Close the studio from Tavrel Dazaze.");
  // A refused close leaves the window in place.
  EXPECT_TRUE(host.desktop.find_window(kLabel));
}

TEST(StudioCommands, AnInvalidAddressMakesNoWindow) {
  CommandHost host;
  // Four ways to be refused: a host name instead of the loopback number, no token, a fragment, and
  // another scheme. They share one host, so the check after the loop covers them all.
  for (const std::string& url : {std::string("http://localhost:8123/?token=") + kToken,
                                 std::string("http://127.0.0.1:8123/"), kStudio + "#x",
                                 std::string("javascript:alert(1)")}) {
    auto answer = open_studio(host, url);
    EXPECT_FALSE(answer.ok) << url;
    EXPECT_EQ(answer.value, "Invalid studio address") << url;
  }
  EXPECT_FALSE(host.desktop.find_window(kLabel));
}

TEST(StudioCommands, CloseClosesTheWindowAndAnswersNullWithoutOne) {
  CommandHost host;
  ASSERT_TRUE(open_studio(host, kStudio).ok);
  // The first round closes the window; the second finds none and gives the same null answer. The
  // single close request counted below shows that the second round asked nothing of the desktop.
  for (int round = 0; round < 2; ++round) {
    auto answer = host.call("close_creation_studio");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_FALSE(host.desktop.find_window(kLabel));
  }
  EXPECT_EQ(count_of(host.desktop.log, kLabel + ".request_close"), 1u);
  // The label is free again.
  ASSERT_TRUE(open_studio(host, kStudioNewPort).ok);
  EXPECT_EQ(host.desktop.fake_window(kLabel)->options().url, kStudioNewPort);
}

// The host on its own, run from a task thread while this thread plays the
// event loop, so that its waits can be shortened.
class StudioHostTest : public ::testing::Test {
 protected:
  // Work that waits for the event loop cannot run on the thread that plays it, so it gets a thread
  // of its own while this one runs the posted calls. finished is set before the empty post, so the
  // loop it wakes sees true. done.get() comes before the return because the task holds references
  // to this function's locals.
  template <typename F>
  auto run_from_task_thread(F work) {
    std::atomic<bool> finished = false;
    auto done = std::async(std::launch::async, [&] {
      auto result = work();
      finished = true;
      host.desktop.post([] {});  // Wakes the loop, which then sees the end.
      return result;
    });
    EXPECT_TRUE(host.desktop.run_posted_until([&] { return finished.load(); }));
    return done.get();
  }

  CommandHost host;
};

TEST_F(StudioHostTest, AWindowThatWillNotGoAwayIsNotReplaced) {
  // The two limits bound the host's waits. The test relies on them: the replacement below has to
  // end with an error instead of waiting for a window that stays.
  DesktopStudioWindowHost studio_host(
      host.desktop, {std::chrono::milliseconds(5000), std::chrono::milliseconds(200)});
  Status opened = run_from_task_thread(
      [&] { return studio::open_creation_studio("main", kStudio, studio_host); });
  ASSERT_TRUE(opened.is_ok()) << opened.error();
  host.desktop.fake_window(kLabel)->set_event_handler(
      [](desktop::WindowEvent) { return desktop::CloseDecision::Veto; });

  Status replaced = run_from_task_thread(
      [&] { return studio::open_creation_studio("main", kStudioNewPort, studio_host); });
  ASSERT_TRUE(replaced.is_error());
  EXPECT_EQ(replaced.error(), "Could not open the studio");
  // The address is still the first one, so no second window was made under the label while the old
  // one held it.
  EXPECT_EQ(host.desktop.fake_window(kLabel)->options().url, kStudio);
}

TEST_F(StudioHostTest, AnEventLoopThatDoesNotAnswerLeavesNoLateWork) {
  // Nobody plays the loop: the call gives up, and the operation it handed
  // over never runs afterwards.
  bool ran = false;
  std::optional<bool> answer;
  std::thread caller([&] {
    answer = call_on_event_loop<bool>(
        host.desktop, [&] { return ran = true; }, std::chrono::milliseconds(50));
  });
  // The join comes before run_posted, so the caller has given up by the time the loop first runs.
  // An operation still waiting in the queue would set ran at that point.
  caller.join();
  EXPECT_FALSE(answer.has_value());
  host.desktop.run_posted();
  EXPECT_FALSE(ran);

  // The same through the window host, with both limits at 50 ms to keep the test short.
  DesktopStudioWindowHost studio_host(
      host.desktop, {std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
  Status opened;
  std::thread opener([&] { opened = studio::open_creation_studio("main", kStudio, studio_host); });
  opener.join();
  ASSERT_TRUE(opened.is_error());
  EXPECT_EQ(opened.error(), "Could not open the studio");
  // Runs whatever was left in the queue; a creation that was not withdrawn would make its window
  // now, after the caller was told it failed.
  host.desktop.run_posted();
  EXPECT_FALSE(host.desktop.find_window(kLabel)) << "a creation given up on must not happen later";
}

}  // namespace tavrel

/*
 * Passes requests made by the fake desktop straight to route_command and checks both the answer
 * and what the desktop was asked to do. The fixture creates the main window first, because the
 * requests name it as their caller, and its call helper runs the posted closures before it looks
 * at the answer. The desktop's log is the shared evidence: tests clear it after the window is
 * built, then read its last line or expect it to be empty.
 */
#include "src/lib/command_router.h"

#include <gtest/gtest.h>

#include "src/lib/main_window.h"
#include "src/lib/plugin_commands.h"
#include "src/tests/app_fixture.h"

namespace tavrel {

namespace {

using desktop::Json;

struct Fixture : testing::BareApp {
  Fixture() { (void)create_main_window(app, ""); }

  // run_posted returns once the queue is empty and does not wait for other threads, so this helper
  // suits commands whose answer is posted by then. The responder keeps a reference to the local
  // vector, which is one more reason the answer has to arrive before the return.
  desktop::CommandAnswer call(const std::string& command, Json arguments = Json::object()) {
    // A list and not a single slot, so that a second answer is noticed as well as a missing one.
    std::vector<desktop::CommandAnswer> answers;
    route_command(app, desktop.make_request(command, std::move(arguments), answers));
    desktop.run_posted();
    EXPECT_EQ(answers.size(), 1u) << command << " must be answered exactly once";
    return answers.empty() ? desktop::CommandAnswer::failure_text("no answer") : answers.front();
  }
};

}  // namespace

TEST(CommandRouter, UnknownNamesAreNotFound) {
  Fixture f;
  // The name is matched and quoted as it came: "pick_folder " is not trimmed, and its answer has
  // two blanks before "not found".
  for (const char* name : {"foo", "Pick_folder", "pick_folder ", "pick", ""}) {
    auto answer = f.call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
  }
}

// A plugin name without a grant gets the permission text even if no such plugin exists, as with
// plugin:nothing|x; a plain unknown name such as foo gets "not found" instead.
TEST(CommandRouter, FrameworkCommandsWithoutAGrantAreRefused) {
  Fixture f;
  for (const char* name : {"plugin:window|start_dragging", "plugin:window|set_title",
                           "plugin:opener|open_path", "plugin:nothing|x"}) {
    auto answer = f.call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, "Command " + std::string(name) + " not allowed by ACL");
  }
}

TEST(CommandRouter, WindowCommandsActOnTheCallingWindow) {
  struct Case {
    std::string command;
    Json answer;
    std::string logged;
  };
  const Case cases[] = {
      {"plugin:window|minimize", nullptr, "main.minimize"},
      {"plugin:window|unminimize", nullptr, "main.unminimize"},
      {"plugin:window|toggle_maximize", nullptr, "main.toggle_maximize"},
      {"plugin:window|hide", nullptr, "main.hide"},
      {"plugin:window|show", nullptr, "main.show"},
      {"plugin:window|set_focus", nullptr, "main.set_focus"},
      {"plugin:window|close", nullptr, "main.hide"},  // the main window's close hides it
      {"plugin:window|is_visible", true, ""},
      {"plugin:window|is_maximized", false, ""},
      {"plugin:window|title", "Tavrel Dazaze", ""},
  };
  for (const auto& c : cases) {
    // The queries expect a window in its first state, visible and not maximized, so the hide and
    // toggle rows must not share a fixture with them.
    Fixture f;
    f.desktop.log.clear();
    auto answer = f.call(c.command);
    EXPECT_TRUE(answer.ok) << c.command << ": " << answer.value;
    EXPECT_EQ(answer.value, c.answer) << c.command;
    // Queries leave no line in the fake's log, and back() on the cleared log would have nothing to
    // return.
    if (!c.logged.empty()) {
      // Only the last line counts, so a close may log other steps before the hide that ends it.
      EXPECT_EQ(f.desktop.log.back(), c.logged) << c.command;
    }
  }
}

// The https, http, mailto and tel addresses pass, while file, ftp and the program's own scheme are
// refused. The key is case-sensitive, so URL counts as missing, and a value of the wrong type is
// reported before any scope check.
TEST(CommandRouter, OpenerStaysInItsScope) {
  struct Case {
    Json arguments;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {{{"url", "https://example.com/a"}}, true, ""},
      {{{"url", "http://example.com/"}}, true, ""},
      {{{"url", "mailto:a@example.com"}}, true, ""},
      {{{"url", "tel:+123"}}, true, ""},
      {{{"url", "file:///etc/passwd"}}, false, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "ftp://example.com/"}}, false, "Not allowed to open url ftp://example.com/"},
      {{{"url", "tavrel://localhost/"}}, false, "Not allowed to open url tavrel://localhost/"},
      {Json::object(), false,
       "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url "
       "missing required key url"},
      {{{"URL", "https://example.com/"}},
       false,
       "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url "
       "missing required key url"},
      {{{"url", true}},
       false,
       "invalid args `url` for command `plugin:opener|open_url`: invalid type: boolean `true`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop.log.clear();
    auto answer = f.call("plugin:opener|open_url", c.arguments);
    EXPECT_EQ(answer.ok, c.ok) << c.arguments;
    if (c.ok) {
      // The address must reach the desktop exactly as the page gave it.
      EXPECT_EQ(f.desktop.log.back(), "open_url " + c.arguments["url"].get<std::string>());
    } else {
      EXPECT_EQ(answer.value, c.error);
      EXPECT_TRUE(f.desktop.log.empty()) << "nothing may be opened";
    }
  }
}

TEST(CommandRouter, AFailureInsideACommandIsAnsweredWithOurOwnText) {
  // Options of the wrong JSON type make the JSON library throw inside the
  // dialog command. The page gets the router's sentence, never the
  // library's text, which goes to standard error.
  const Json cases[] = {
      {{"options", {{"title", 5}}}},
      {{"options", {{"directory", "yes"}}}},
      {{"options", {{"multiple", Json::array()}}}},
      {{"options", {{"defaultPath", false}}}},
      Json::array({1, 2}),
  };
  for (const auto& arguments : cases) {
    Fixture f;
    f.desktop.log.clear();
    ::testing::internal::CaptureStderr();
    auto answer = f.call("plugin:dialog|open", arguments);
    // Fetching the text also ends the capture, which has to happen before the next round starts
    // another.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer.ok) << arguments;
    EXPECT_EQ(answer.value, "Command plugin:dialog|open failed.") << arguments;
    // Only the start of the library's text is matched, since the rest varies with the kind of
    // error.
    EXPECT_NE(logged.find("[fernwick] command plugin:dialog|open failed: [json.exception."),
              std::string::npos)
        << logged;
    EXPECT_TRUE(f.desktop.log.empty()) << "no dialog may be shown for " << arguments;
  }
}

TEST(CommandRouter, Dialogs) {
  Fixture f;
  // Answering No is a valid outcome: ok stays true and the value is false.
  f.desktop.dialog_answer = false;
  auto asked = f.call("plugin:dialog|message", {{"message", "Sure?"}, {"buttons", "YesNo"}});
  EXPECT_TRUE(asked.ok);
  EXPECT_EQ(asked.value, false);
  EXPECT_EQ(f.desktop.log.back(), "message_dialog Sure?");

  // The same two paths serve both calls below: without multiple the answer is the first path as a
  // plain string, with it the whole list.
  f.desktop.file_answer = std::vector<std::string>{"/home/u/a", "/home/u/b"};
  auto one = f.call("plugin:dialog|open", {{"options", {{"directory", true}}}});
  EXPECT_EQ(one.value, "/home/u/a");
  EXPECT_EQ(f.desktop.log.back(), "file_dialog folder");
  auto many = f.call("plugin:dialog|open", {{"options", {{"multiple", true}}}});
  EXPECT_EQ(many.value, Json::array({"/home/u/a", "/home/u/b"}));
  // An empty optional plays a cancelled dialog, which answers null; the call also shows that
  // options may be left out.
  f.desktop.file_answer.reset();
  EXPECT_EQ(f.call("plugin:dialog|open").value, nullptr);
}

}  // namespace tavrel

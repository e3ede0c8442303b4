/*
 * Sends commands through a CommandHost from various windows and page addresses and compares the
 * answers with exact texts, so that a refusal, a failure and an unknown name stay distinct. One
 * table settles who is let through; the other tests look at what a refused command leaves
 * untouched and at the login and event commands once they are allowed. Each test builds its own
 * host, so recorded calls and switches do not carry over. Calls without a window and page rely on
 * the host's defaults, which pass the permission check for the commands used here.
 */
#include <gtest/gtest.h>

#include "src/tests/command_fixture.h"

namespace tavrel {

namespace {

using desktop::Json;
using testing::CommandHost;

// Window label and page address both count: main at kStudioPage is refused even app_version, while
// other at kAppPage gets it but no framework command.
constexpr const char* kAppPage = "tavrel://localhost/";
constexpr const char* kStudioPage = "http://127.0.0.1:8765/studio?token=abc";

std::string refusal(const std::string& name) {
  return "Command " + name + " not allowed by ACL";
}

}  // namespace

TEST(CommandPermissions, WhoMayCallWhat) {
  struct Case {
    std::string command;
    Json arguments;
    std::string window;
    std::string page;
    bool allowed;
  };
  // Near pairs mark the edge of the grant: toggle_maximize passes and maximize does not, open_url
  // passes and open_path does not.
  const Case cases[] = {
      // The main window's local page: the granted framework commands.
      {"plugin:window|minimize", Json::object(), "main", kAppPage, true},
      {"plugin:window|toggle_maximize", Json::object(), "main", kAppPage, true},
      {"plugin:window|close", Json::object(), "main", kAppPage, true},
      {"plugin:window|is_visible", Json::object(), "main", kAppPage, true},
      {"plugin:event|listen", {{"event", "dictation-download-progress"}}, "main", kAppPage, true},
      {"plugin:opener|open_url", {{"url", "https://example.com/"}}, "main", kAppPage, true},
      {"plugin:autostart|is_enabled", Json::object(), "main", kAppPage, true},
      {"plugin:dialog|message", {{"message", "Hello"}}, "main", kAppPage, true},
      {"app_version", Json::object(), "main", kAppPage, true},
      // ... and not the rest of the manifests.
      {"plugin:window|start_dragging", Json::object(), "main", kAppPage, false},
      {"plugin:window|set_title", {{"value", "x"}}, "main", kAppPage, false},
      {"plugin:window|maximize", Json::object(), "main", kAppPage, false},
      {"plugin:webview|create_webview_window", Json::object(), "main", kAppPage, false},
      {"plugin:opener|open_path", {{"path", "/etc"}}, "main", kAppPage, false},
      {"plugin:nothing|x", Json::object(), "main", kAppPage, false},
      // Another window with a page of the asset store: the program's own
      // commands, no framework command.
      {"app_version", Json::object(), "other", kAppPage, true},
      {"plugin:window|minimize", Json::object(), "other", kAppPage, false},
      {"plugin:event|listen", {{"event", "x"}}, "other", kAppPage, false},
      // A page that is not the asset store's (the studio window): nothing.
      {"app_version", Json::object(), "creation-studio", kStudioPage, false},
      {"get_keep_awake", Json::object(), "creation-studio", kStudioPage, false},
      {"plugin:window|minimize", Json::object(), "creation-studio", kStudioPage, false},
      {"no_such_command", Json::object(), "creation-studio", kStudioPage, false},
      {"app_version", Json::object(), "main", kStudioPage, false},
      {"plugin:window|minimize", Json::object(), "main", "http://localhost:1420/", false},
      {"app_version", Json::object(), "main", "about:blank", false},
      {"app_version", Json::object(), "main", "tavrel://localhost.evil/", false},
  };
  for (const auto& c : cases) {
    // A new host for each row keeps a minimize or close from affecting the rows after it.
    CommandHost host;
    auto answer = host.call(c.command, c.arguments, c.window, c.page);
    const std::string where = c.command + " from " + c.window + " at " + c.page;
    if (c.allowed) {
      // Checked apart from ok, so that a failing row shows whether the permission check or the
      // command itself said no.
      EXPECT_NE(answer.value, refusal(c.command)) << where;
      EXPECT_TRUE(answer.ok) << where << ": " << answer.value;
    } else {
      EXPECT_FALSE(answer.ok) << where;
      EXPECT_EQ(answer.value, refusal(c.command)) << where;
    }
  }
}

// The refusal text alone would not show that the command had no effect, so the desktop's log, the
// keep-awake requests and the login calls are examined instead of the answers.
TEST(CommandPermissions, ARefusedCommandDoesNothing) {
  CommandHost host;
  host.desktop.log.clear();
  host.call("plugin:window|minimize", Json::object(), "creation-studio", kStudioPage);
  host.call("set_keep_awake", {{"enabled", true}}, "creation-studio", kStudioPage);
  host.call("plugin:autostart|enable", Json::object(), "other", kAppPage);
  EXPECT_TRUE(host.desktop.log.empty());
  EXPECT_EQ(host.awake.requests_made(), 0);
  EXPECT_TRUE(host.login->calls.empty());
}

// This name gets past the permission check and then finds no implementation, hence "not found",
// whereas plugin:nothing|x in the table above stops at the check.
TEST(CommandPermissions, GrantedButNotBuiltIsNotFound) {
  CommandHost host;
  auto answer = host.call("plugin:menu|append");
  EXPECT_EQ(answer.value, "Command plugin:menu|append not found");
}

// The steps build on each other: is_enabled reads false, then true after enable, then false after
// disable. The two changes themselves answer null, not the new state.
TEST(CommandPermissions, StartAtLoginForTheScriptApi) {
  CommandHost host;
  EXPECT_EQ(host.call("plugin:autostart|is_enabled").value, false);
  EXPECT_EQ(host.call("plugin:autostart|enable").value, nullptr);
  EXPECT_EQ(host.call("plugin:autostart|is_enabled").value, true);
  EXPECT_EQ(host.call("plugin:autostart|disable").value, nullptr);
  EXPECT_EQ(host.call("plugin:autostart|is_enabled").value, false);
  host.login->refuse_changes = true;
  // A refused change is a failure here, unlike set_autostart, which answers with the state still
  // in force.
  auto refused = host.call("plugin:autostart|enable");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "the system refused the change");
}

TEST(CommandPermissions, EventsFromThePage) {
  CommandHost host;
  auto first = host.call("plugin:event|listen", {{"event", "dictation-download-progress"}});
  auto second = host.call("plugin:event|listen", {{"event", "dictation-download-progress"}});
  EXPECT_TRUE(first.value.is_number_unsigned());
  // Two listens to the same event get different ids, so an id names one listener and not the
  // event.
  EXPECT_NE(first.value, second.value);
  // Nothing in this test listened to x, and unlisten still answers null.
  EXPECT_EQ(host.call("plugin:event|unlisten", {{"event", "x"}, {"eventId", 1}}).value, nullptr);
  host.desktop.log.clear();
  EXPECT_EQ(
      host.call("plugin:event|emit", {{"event", "fernwick:ping"}, {"payload", {{"a", 1}}}}).value,
      nullptr);
  EXPECT_EQ(host.desktop.log, std::vector<std::string>{R"(emit fernwick:ping {"a":1})"});
  // The blank is what breaks the rule; the colon in fernwick:ping above is accepted.
  auto bad = host.call("plugin:event|emit", {{"event", "no spaces"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value,
            "invalid args `event` for command `plugin:event|emit`: Event name must include only "
            "alphanumeric characters, `-`, `/`, `:` and `_`.");
}

}  // namespace tavrel

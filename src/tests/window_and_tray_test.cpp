/*
 * Checks the main window, the tray, a second start, set-up and exit through a fake desktop that
 * logs what is asked of its windows. The tests hand f.app to the functions under test and read the
 * effect from f.desktop or f.states. Where the log is compared, it is cleared after the
 * preparations, so it holds just the action's own steps in order. The exit test also starts a real
 * child process and follows it by its process id.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "context/build_settings.h"
#include "platform/tests/test_support.h"
#include "src/lib/main_window.h"
#include "src/lib/run.h"
#include "src/lib/setup.h"
#include "src/tests/app_fixture.h"

namespace tavrel {

namespace {

using Fixture = testing::BareApp;

}  // namespace

TEST(MainWindow, OptionsAsTheUserSeesThem) {
  auto options = main_window_options("window.__X=1;");
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.title, "Tavrel Dazaze");
  EXPECT_EQ(options.url, "tavrel://localhost/");
  EXPECT_EQ(options.width, 1360);
  EXPECT_EQ(options.height, 900);
  EXPECT_EQ(options.min_width, 980);
  EXPECT_EQ(options.min_height, 640);
  EXPECT_EQ(options.icon.pixels.size(), 4096u);
  EXPECT_EQ(options.bridge, desktop::BridgeAccess::On);
  EXPECT_EQ(options.app_origins, std::vector<std::string>{"tavrel://localhost"});
  ASSERT_EQ(options.init_scripts.size(), 1u);
  // The caller's script comes after an origin check that returns early, so a page from an origin
  // outside the list never reaches it.
  EXPECT_NE(
      options.init_scripts[0].find("[\"tavrel://localhost\"].indexOf(o)<0)return;window.__X=1;"),
      std::string::npos);
}

TEST(MainWindow, CloseOnlyHides) {
  Fixture f;
  ASSERT_TRUE(create_main_window(f.app, "").is_ok());
  auto* window = f.desktop.fake_window("main");
  // The request succeeds although the window stays: closing is turned into hiding, so the tray can
  // bring the same window back.
  ASSERT_TRUE(window->request_close().is_ok());
  EXPECT_FALSE(window->closed());
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(f.desktop.log.back(), "main.hide");
}

TEST(Tray, MenuItems) {
  Fixture f;
  ASSERT_TRUE(create_tray(f.app).is_ok());
  ASSERT_TRUE(f.desktop.tray);
  EXPECT_EQ(f.desktop.tray->tooltip, "Tavrel Dazaze");
  EXPECT_EQ(f.desktop.tray->icon.pixels.size(), 7744u);
  // Stops the test when the count differs, since the lines below index into the list.
  ASSERT_EQ(f.desktop.tray->items.size(), 3u);
  EXPECT_EQ(f.desktop.tray->items[0].id, "open");
  EXPECT_EQ(f.desktop.tray->items[0].text, "Open Tavrel Dazaze");
  EXPECT_EQ(f.desktop.tray->items[1].text, "Settings");
  EXPECT_EQ(f.desktop.tray->items[2].text, "Quit");
}

TEST(Tray, MenuActions) {
  struct Case {
    std::string item;
    std::vector<std::string> log;
  };
  // The script opens the settings inside the main window's page, so the window has to be raised
  // first.
  const std::string settings = std::string("main.evaluate_script ") + kOpenSettingsScript;
  // Items are matched by their exact id, not by the text shown: "quit" asks for an exit with 0,
  // while "Quit", the label, does nothing. An unknown id is ignored without raising the window.
  const Case cases[] = {
      {"open", {"main.unminimize", "main.show", "main.set_focus"}},
      {"settings", {"main.unminimize", "main.show", "main.set_focus", settings}},
      {"quit", {"request_exit 0"}},
      {"Quit", {}},
      {"other", {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(create_main_window(f.app, "").is_ok());
    ASSERT_TRUE(create_tray(f.app).is_ok());
    f.desktop.log.clear();
    // Goes through the handler that create_tray installed, so the connection is tested along with
    // the action.
    f.desktop.tray->on_menu_item(c.item);
    EXPECT_EQ(f.desktop.log, c.log) << c.item;
  }
}

TEST(Tray, NothingWithoutAWindow) {
  Fixture f;
  // With a window this item would log four entries; without one it must return quietly.
  on_tray_menu_event(f.app, "settings");
  EXPECT_TRUE(f.desktop.log.empty());
}

TEST(SecondInstance, BringsTheWindowForward) {
  Fixture f;
  ASSERT_TRUE(create_main_window(f.app, "").is_ok());
  // Hidden first, so the visible state at the end can only come from the second start.
  ASSERT_TRUE(f.desktop.fake_window("main")->hide().is_ok());
  f.desktop.log.clear();
  // The unknown argument and the other folder add nothing to the log: the window is raised
  // whatever the second start was given.
  on_second_instance(f.app, {"--whatever"}, "/elsewhere");
  EXPECT_EQ(f.desktop.log,
            (std::vector<std::string>{"main.unminimize", "main.show", "main.set_focus"}));
  EXPECT_TRUE(f.desktop.fake_window("main")->is_visible());
}

TEST(Setup, WithoutAServerTheWindowAndTrayStillAppear) {
  testing::TempFolder temp;
  testing::ScopedEnvironment env;
  // Keeps what set-up writes inside the temporary folder and out of the user's own state.
  env.set("FERNWICK_STATE_DIR", temp.path().string());
  Fixture f;
  // This folder does not exist, so no sidecar can be found in the resources either.
  f.desktop.resources = temp.path() / "no-resources";
  ::testing::internal::CaptureStderr();
  auto status = setup_app(f.app, {"tok", "script", 1});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.is_ok()) << status.error();
  // The test binary has no sidecar beside it, so the launch fails visibly.
  EXPECT_EQ(err,
            "[fernwick] failed to start server sidecar: No such file or directory (os error 2)\n");
  auto server = f.states.get<ServerProcess>();
  // The state is registered even though the launch failed, just with no child in it, so code that
  // looks it up later still finds it.
  ASSERT_TRUE(server);
  EXPECT_FALSE(server->child);
  EXPECT_TRUE(f.desktop.find_window("main"));
  EXPECT_TRUE(f.desktop.tray);
}

TEST(Setup, ExitTerminatesTheServerOnce) {
  testing::TempFolder temp;
  testing::ScopedEnvironment env;
  env.set("FERNWICK_STATE_DIR", (temp.path() / "state").string());
  std::filesystem::create_directories(temp.path() / "res" / "sidecar");
  // exec puts sleep in the shell's place under the same process id. Without it the sleep would be
  // a second process that could outlive the one being watched.
  testing::write_script(temp.path() / "res" / "sidecar" / "tavrel-office-service",
                        "exec sleep 60\n");
  Fixture f;
  f.desktop.resources = temp.path() / "res";
  ASSERT_TRUE(setup_app(f.app, {"tok", "script", 1}).is_ok());
  auto server = f.states.get<ServerProcess>();
  ASSERT_TRUE(server && server->child);
  // Copied now, because the exit below empties child and the id could not be asked for afterwards.
  pid_t pid = static_cast<pid_t>(server->child->process_id());
  // Signal 0 sends nothing and only tests whether the process exists. It also succeeds for a
  // zombie, so its failure further down shows that the process was reaped as well.
  ASSERT_EQ(::kill(pid, 0), 0);
  on_run_event(f.app, desktop::RunEvent::ExitRequested);
  EXPECT_FALSE(server->child);
  // The handle went with the exit: the process itself must go, reaped by
  // its supervisor rather than left as a zombie.
  EXPECT_TRUE(testing::eventually([&] { return ::kill(pid, 0) != 0; }));
  on_run_event(f.app, desktop::RunEvent::Exit);  // finds nothing left to do
}

TEST(Run, AutomationOnlyInTestBuildsAndOnlyWhenAsked) {
  EXPECT_EQ(automation_for({}), desktop::Automation::Off);
  auto asked = automation_for({"--automation"});
  // Written as an equality so that it holds in both kinds of build: a test build must allow
  // automation when asked, and any other build must not.
  EXPECT_EQ(asked == desktop::Automation::Allowed, build::kTestBuild);
}

}  // namespace tavrel

/*
 * Turns start at login on and off and reads it back, against real files in a temporary home. The
 * tests point HOME and XDG_CONFIG_HOME at folders of their own, or clear them, before the entry is
 * used, so the autostart folder of whoever runs them stays untouched. Tests that go through
 * AutostartManager see the state that holds after a call; those that call enable and is_enabled on
 * the entry itself see its errors too.
 */
#include "src/lib/start_at_login.h"

#include <gtest/gtest.h>

#include "platform/tests/test_support.h"
#include "src/tests/recording_system.h"

namespace tavrel {

namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::write_file;

constexpr const char* kIdentifier = "com.kestrom.tavrel.dazaze";

// The members' order matters: environment is destroyed first, so HOME has its old value back
// before the folder is deleted. XDG_CONFIG_HOME is cleared because an absolute value there would
// win over HOME.
struct Home {
  TempFolder folder;
  ScopedEnvironment environment;
  Home() {
    environment.set("HOME", folder.path().string());
    environment.set("XDG_CONFIG_HOME", std::nullopt);
  }
  fs::path entry() const {
    return folder.path() / ".config" / "autostart" / (std::string(kIdentifier) + ".desktop");
  }
};

std::unique_ptr<os::StartAtLogin> entry_for(const fs::path& program) {
  return os::create_start_at_login({kIdentifier, "Tavrel Dazaze", program});
}

// Searches with the leading newline, so only a key at the start of a line matches. In "[Desktop
// Entry]\nExec=x\n" the match is at 15 and the next newline at 22, so 6 characters from 16 are
// taken: "Exec=x". Without an Exec line the answer is empty.
std::string exec_line(const std::string& text) {
  auto at = text.find("\nExec=");
  if (at == std::string::npos)
    return {};
  auto end = text.find('\n', at + 1);
  return text.substr(at + 1, end - at - 1);
}

}  // namespace

TEST(StartAtLogin, RoundTripInTheUsersAutostartFolder) {
  Home home;
  AutostartManager manager(entry_for("/opt/tavrel/tavrel-office"));
  EXPECT_FALSE(get_autostart(manager));
  EXPECT_TRUE(set_autostart(manager, true));
  EXPECT_TRUE(get_autostart(manager));
  const std::string text = read_file(home.entry());
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nName=Tavrel Dazaze\n"), std::string::npos) << text;
  EXPECT_EQ(exec_line(text), "Exec=/opt/tavrel/tavrel-office");
  // A successful write may leave no temporary file beside the entry.
  EXPECT_FALSE(fs::exists(home.entry().string() + ".tmp"));
  // Already on: on again answers true.
  EXPECT_TRUE(set_autostart(manager, true));

  // The answer is the state after the call, not success: false here means that turning off worked.
  EXPECT_FALSE(set_autostart(manager, false));
  EXPECT_FALSE(get_autostart(manager));
  EXPECT_FALSE(fs::exists(home.entry()));
  // Already off: off again answers false.
  EXPECT_FALSE(set_autostart(manager, false));
}

TEST(StartAtLogin, TheProgramPathIsQuotedForTheExecLine) {
  struct Case {
    std::string program;
    std::string exec;
  };
  // A plain path stays bare, and a space brings quotes. A percent sign is doubled because Exec
  // lines use it for field codes. A quote mark in the path is treated like $: it gets a backslash,
  // then that backslash is doubled, so the file holds two before it.
  const Case cases[] = {
      {"/usr/bin/tavrel-office", "Exec=/usr/bin/tavrel-office"},
      {"/home/ana/Tavrel Dazaze/tavrel-office", "Exec=\"/home/ana/Tavrel Dazaze/tavrel-office\""},
      // Inside quotes $ takes a backslash, which the file's own escaping doubles.
      {"/opt/a$b/tavrel-office", "Exec=\"/opt/a\\\\$b/tavrel-office\""},
      {"/opt/say\"hi\"/x", "Exec=\"/opt/say\\\\\"hi\\\\\"/x\""},
      {"/opt/100%/x", "Exec=/opt/100%%/x"},
  };
  for (const auto& c : cases) {
    // A fresh home each round, so the line read back cannot come from the case before.
    Home home;
    auto entry = entry_for(c.program);
    ASSERT_TRUE(entry->enable().is_ok()) << c.program;
    EXPECT_EQ(exec_line(read_file(home.entry())), c.exec) << c.program;
  }
}

TEST(StartAtLogin, APathThatCannotBeWrittenIsRefused) {
  // A newline would split the Exec line in two, and an empty path names no program. Both must be
  // refused before a file appears.
  for (const char* program : {"/opt/line\nbreak/x", ""}) {
    Home home;
    AutostartManager manager(entry_for(program));
    EXPECT_FALSE(set_autostart(manager, true));
    EXPECT_FALSE(fs::exists(home.entry()));
  }
}

TEST(StartAtLogin, TheSessionsOffSwitchCounts) {
  struct Case {
    std::string line;
    bool on;
  };
  const Case cases[] = {
      {"Hidden=false", true},
      {"Hidden=true", false},
      {"X-GNOME-Autostart-enabled=false", false},
      {"X-GNOME-Autostart-enabled=true", true},
  };
  for (const auto& c : cases) {
    Home home;
    auto entry = entry_for("/usr/bin/tavrel-office");
    ASSERT_TRUE(entry->enable().is_ok());
    // The enable above has made the folder, which write_file would not do. Exec=x is not the
    // entry's program, yet two cases expect on, so the state does not depend on the path matching.
    write_file(home.entry(), "[Desktop Entry]\nType=Application\nExec=x\n" + c.line + "\n");
    auto enabled = entry->is_enabled();
    ASSERT_TRUE(enabled.is_ok());
    EXPECT_EQ(enabled.value(), c.on) << c.line;
  }
}

TEST(StartAtLogin, XdgConfigHomeWhenAbsolute) {
  Home home;
  TempFolder config;
  home.environment.set("XDG_CONFIG_HOME", config.path().string());
  auto entry = entry_for("/usr/bin/tavrel-office");
  ASSERT_TRUE(entry->enable().is_ok());
  EXPECT_TRUE(fs::exists(config.path() / "autostart" / (std::string(kIdentifier) + ".desktop")));
  EXPECT_FALSE(fs::exists(home.entry()));

  // A relative value is not a base directory; the home's folder is used.
  home.environment.set("XDG_CONFIG_HOME", "relative/config");
  // The same entry object now writes elsewhere, so the folder is worked out at each enable and not
  // kept from its creation.
  ASSERT_TRUE(entry->enable().is_ok());
  EXPECT_TRUE(fs::exists(home.entry()));
}

TEST(StartAtLogin, ARefusedChangeAnswersTheStateThatHolds) {
  // The autostart folder cannot be made: a file stands in its place.
  Home home;
  fs::create_directories(home.folder.path() / ".config");
  write_file(home.folder.path() / ".config" / "autostart", "not a folder");
  AutostartManager manager(entry_for("/usr/bin/tavrel-office"));
  EXPECT_FALSE(set_autostart(manager, true));

  // The test keeps its own pointer to the state, so it can read the calls and change the behaviour
  // after the fake has moved into the manager.
  auto state = std::make_shared<testing::FakeStartAtLogin::State>();
  state->enabled = true;
  state->refuse_changes = true;
  AutostartManager refusing(std::make_unique<testing::FakeStartAtLogin>(state));
  // Turning off is refused, so the state read back is still on and the answer is true. The calls
  // show the order: first the change, then the reading.
  EXPECT_TRUE(set_autostart(refusing, false));
  EXPECT_EQ(state->calls, (std::vector<std::string>{"disable", "is_enabled"}));
  // The state is still enabled, but a reading that fails is answered as off.
  state->unreadable = true;
  EXPECT_FALSE(get_autostart(refusing));
}

TEST(StartAtLogin, WithoutAHomeNothingIsWritten) {
  ScopedEnvironment environment;
  environment.set("HOME", std::nullopt);
  environment.set("XDG_CONFIG_HOME", std::nullopt);
  auto entry = entry_for("/usr/bin/tavrel-office");
  EXPECT_TRUE(entry->is_enabled().is_error());
  EXPECT_TRUE(entry->enable().is_error());
}

}  // namespace tavrel

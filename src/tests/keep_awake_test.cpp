/*
 * Drives the keep-awake switch with a recorder in place of the system's request, then compares the
 * recorded calls and the desktop.json in a temporary folder. Turning the switch on starts a thread
 * that holds the request and renews it each period; stopping interrupts that thread and releases
 * the request. Because the thread records calls on its own time, tests wait for the holds they
 * count on before they stop and compare. The settings file carries the choice from one run to the
 * next, so several tests check that it changes only when the user's choice is set.
 */
#include "src/lib/keep_awake.h"

#include <gtest/gtest.h>

#include "platform/tests/test_support.h"
#include "src/tests/recording_system.h"

namespace tavrel {

namespace {

using testing::AwakeRecorder;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// A period no test could wait out: a stop that did not wake the thread at
// once would hang the test instead of passing it.
constexpr std::chrono::hours kEndlessPeriod{24};

// Exact only with the endless period and after waiting for two holds: a stop that came sooner
// could leave a single hold, and a short period would add more.
const std::vector<std::string> kOnThenOff = {"hold", "hold", "release"};

}  // namespace

TEST(KeepAwake, OnThenOffMakesTheRequestsInOrderAndStopsAtOnce) {
  TempFolder state;
  // Declared before the KeepAwake because the factory keeps a pointer to the recorder: locals are
  // destroyed in reverse order, so the thread has ended before the recorder goes.
  AwakeRecorder recorder;
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);

  EXPECT_FALSE(get_keep_awake(keep_awake));
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  EXPECT_TRUE(get_keep_awake(keep_awake));
  // The text is compared exactly, so a space or a final newline in the written file would fail the
  // test.
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":true})");
  // The first request, then the loop's first renewal; then it sleeps.
  ASSERT_TRUE(recorder.wait_for_calls("hold", 2));

  // Returns only once the thread has withdrawn the request and ended, and
  // does so long before the 24-hour period is over.
  EXPECT_FALSE(set_keep_awake(keep_awake, false, state.path()));
  EXPECT_EQ(recorder.calls(), kOnThenOff);
  EXPECT_FALSE(get_keep_awake(keep_awake));
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":false})");
  // The settings are written to this sibling and renamed into place, so none may be left after a
  // successful change.
  EXPECT_FALSE(std::filesystem::exists(state.path() / "desktop.json.tmp"));
}

TEST(KeepAwake, StoppingDoesNotWaitForARequestThatHangs) {
  // The request never comes back on its own: the stop must interrupt it,
  // or this test hangs.
  TempFolder state;
  AwakeRecorder recorder;
  recorder.stall_holds();
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  // A stalled hold is recorded before it blocks, so this returns while the request is still
  // hanging. Without the wait, the stop could come before the hold and test nothing.
  ASSERT_TRUE(recorder.wait_for_calls("hold", 1));
  EXPECT_FALSE(set_keep_awake(keep_awake, false, state.path()));
  // The interrupted hold returns an error, yet the request is still released, and no second hold
  // follows.
  EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"hold", "release"}));
}

TEST(KeepAwake, WithoutTheServiceTurningItOnAnswersOff) {
  TempFolder state;
  AwakeRecorder recorder;
  // The text is what reachable() fails with; an empty text makes it succeed again, which the
  // second half of the test uses.
  recorder.make_unreachable("the system bus is not reachable: no such file");
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
  EXPECT_FALSE(set_keep_awake(keep_awake, true, state.path()));
  EXPECT_FALSE(get_keep_awake(keep_awake));
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":false})");
  // Only hold and release are recorded as calls, so this says nothing about whether the factory
  // was asked for a request object.
  EXPECT_EQ(recorder.calls(), std::vector<std::string>{}) << "no request was made";
  // Once the service is there, the switch works.
  recorder.make_unreachable("");
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  // The call answers the state the switch ends up in, so false here means that it is off, not that
  // the change failed.
  EXPECT_TRUE(set_keep_awake(keep_awake, false, state.path()) == false);
}

TEST(KeepAwake, TurningItOnTwiceKeepsOneThread) {
  TempFolder state;
  AwakeRecorder recorder;
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  // The count rises each time the factory runs, so 1 shows that the second call reused what was
  // already running.
  EXPECT_EQ(recorder.requests_made(), 1);
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":true})");
  stop_keep_awake(keep_awake);
}

TEST(KeepAwake, TurningItOffWhileOffStillWritesTheFile) {
  TempFolder state;
  AwakeRecorder recorder;
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
  EXPECT_FALSE(set_keep_awake(keep_awake, false, state.path()));
  EXPECT_EQ(recorder.requests_made(), 0);
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":false})");
}

TEST(KeepAwake, TheRequestIsRenewedEveryPeriod) {
  TempFolder state;
  AwakeRecorder recorder;
  // Short enough for several renewals to happen within the test; the other tests use the endless
  // period to rule them out.
  KeepAwake keep_awake(recorder.factory(), std::chrono::milliseconds(2));
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  ASSERT_TRUE(recorder.wait_for_calls("hold", 6));
  EXPECT_FALSE(set_keep_awake(keep_awake, false, state.path()));
  auto calls = recorder.calls();
  // At least six holds and one release. More are allowed, since the thread may renew again between
  // the end of the wait and the stop.
  ASSERT_GE(calls.size(), 7u);
  EXPECT_EQ(calls.back(), "release");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "release"), 1);
  // Leaves out the last call, the release, so everything before it must be a hold. With 9 calls,
  // for example, 8 holds are expected.
  EXPECT_EQ(std::count(calls.begin(), calls.end() - 1, "hold"),
            static_cast<long>(calls.size() - 1));
}

TEST(KeepAwake, RestoreFromDesktopSettings) {
  struct Case {
    std::optional<std::string> file;  // Nothing: no file at all.
    bool on;
  };
  // Only a complete JSON object whose "keep_awake" member is the boolean true turns the switch on.
  // White space and other members do not matter; the string "true", the number 1, a key in other
  // letter case or a missing closing brace all count as off.
  const Case cases[] = {
      {R"({"keep_awake":true})", true},
      {R"({"keep_awake":true,"note":1})", true},
      {" {\n  \"keep_awake\" : true\n}\n", true},
      {R"({"keep_awake":false})", false},
      {R"({"keep_awake":"true"})", false},
      {R"({"keep_awake":1})", false},
      {R"({"keep_awake":null})", false},
      {R"({"Keep_Awake":true})", false},
      {R"([true])", false},
      {R"(true)", false},
      {R"({})", false},
      {"", false},
      {"garbage", false},
      {R"({"keep_awake":true)", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    TempFolder state;
    if (c.file)
      write_file(state.path() / "desktop.json", *c.file);
    AwakeRecorder recorder;
    KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
    restore_keep_awake(keep_awake, state.path());
    EXPECT_EQ(get_keep_awake(keep_awake), c.on) << c.file.value_or("(no file)");
    // An "off" result must come without asking the factory for anything, not from a request that
    // was made and then dropped.
    EXPECT_EQ(recorder.requests_made(), c.on ? 1 : 0);
    // The restore never writes the file.
    if (c.file)
      EXPECT_EQ(read_file(state.path() / "desktop.json"), *c.file);
    else
      EXPECT_FALSE(std::filesystem::exists(state.path() / "desktop.json"));
    stop_keep_awake(keep_awake);
  }
}

TEST(KeepAwake, TheNextChangeRewritesTheFileWithItsOneMember) {
  TempFolder state;
  write_file(state.path() / "desktop.json", R"({"keep_awake":true,"note":1})");
  AwakeRecorder recorder;
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
  restore_keep_awake(keep_awake, state.path());
  // The switch is already on after the restore, so this changes nothing but the file: it is
  // written again even so, and "note" is lost.
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":true})");
  stop_keep_awake(keep_awake);
}

TEST(KeepAwake, ExitStopsItAndLeavesTheChoiceForTheNextStart) {
  TempFolder state;
  AwakeRecorder recorder;
  {
    KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
    EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
    ASSERT_TRUE(recorder.wait_for_calls("hold", 2));
    // Stopping turns the switch off in memory but does not write the file, unlike set_keep_awake
    // with false. That is how the choice survives an exit.
    stop_keep_awake(keep_awake);
    EXPECT_FALSE(get_keep_awake(keep_awake));
    EXPECT_EQ(recorder.calls(), kOnThenOff);
  }
  EXPECT_EQ(read_file(state.path() / "desktop.json"), R"({"keep_awake":true})");
  AwakeRecorder next_run;
  KeepAwake restarted(next_run.factory(), kEndlessPeriod);
  restore_keep_awake(restarted, state.path());
  EXPECT_TRUE(get_keep_awake(restarted));
  stop_keep_awake(restarted);
}

TEST(KeepAwake, DroppingTheStateStopsTheThread) {
  TempFolder state;
  AwakeRecorder recorder;
  {
    // Nothing stops it explicitly: leaving the block must end the thread and release the request.
    // The recorder lives outside the block so that its calls can be read afterwards.
    KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
    EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
    ASSERT_TRUE(recorder.wait_for_calls("hold", 2));
  }
  EXPECT_EQ(recorder.calls(), kOnThenOff);
}

TEST(KeepAwake, DesktopSettingsAreReplacedWhole) {
  TempFolder state;
  const auto folder = state.path() / "not yet there";
  // The folder is made on the way; a sibling left by a crash is replaced.
  ASSERT_TRUE(write_desktop_settings(folder, false).is_ok());
  write_file(folder / "desktop.json.tmp", "half a fi");
  ASSERT_TRUE(write_desktop_settings(folder, true).is_ok());
  EXPECT_EQ(read_file(folder / "desktop.json"), R"({"keep_awake":true})");
  EXPECT_FALSE(std::filesystem::exists(folder / "desktop.json.tmp"));
}

TEST(KeepAwake, AFileThatCannotBeWrittenDoesNotChangeTheAnswer) {
  TempFolder state;
  // A folder in the file's place: the rename fails, the answer stands.
  std::filesystem::create_directories(state.path() / "desktop.json" / "inside");
  AwakeRecorder recorder;
  KeepAwake keep_awake(recorder.factory(), kEndlessPeriod);
  EXPECT_TRUE(set_keep_awake(keep_awake, true, state.path()));
  EXPECT_TRUE(get_keep_awake(keep_awake));
  // The failed rename must also clear away the temporary file it could not move.
  EXPECT_FALSE(std::filesystem::exists(state.path() / "desktop.json.tmp"));
  EXPECT_FALSE(set_keep_awake(keep_awake, false, state.path()));
}

}  // namespace tavrel

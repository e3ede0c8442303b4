/*
 * Checks how a local voice model is hashed, verified, marked as tested and deleted, by looking at
 * exact error texts and at what is left on disk. Most tests build a VoiceFixture, put files
 * straight at the paths its VoiceInput holds, and then call the functions under test. Verification
 * links the stages: it records the digest and the model's modification time, the test marker can
 * be written only once that record exists, and a changed time stops the marker from counting.
 * Deletion also involves the recording worker, so the last two tests start a recording through
 * StartCommand before they delete.
 */
#include <gtest/gtest.h>

#include "stt/src/lib/model_files.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::read_file;
using testing::set_mtime_ms;
using testing::VoiceFixture;
using testing::write_file;

// FIPS 180 test vector: one million times "a", hashed over several 128 KiB reads.
const std::string kMillionA(1000000, 'a');
const std::string kMillionADigest =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

// Size and digest both describe kMillionA, so a test gets a good model by writing that string and
// a bad one by altering it.
ModelDescription million_a_model() {
  return ModelDescription{"http://127.0.0.1:9/unused", kMillionA.size(), kMillionADigest};
}

TEST(Sha256, KnownDigests) {
  testing::TempFolder dir;
  write_file(dir / "abc", "abc");
  EXPECT_EQ(sha256_file_hex(dir / "abc").value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  write_file(dir / "a", kMillionA);
  EXPECT_EQ(sha256_file_hex(dir / "a").value(), kMillionADigest);
}

TEST(VerifyModelFile, Failures) {
  struct Case {
    const char* name;
    // Without a value no file is written, which gives the missing-model case.
    std::optional<std::string> content;
    std::string error;
  };
  std::string changed = kMillionA;
  // The length stays at 1000000, so the size check passes and only the digest can tell. Byte
  // 500000 lies in the fourth 128 KiB read (393216 to 524287), so a hash that covered only the
  // first read would miss it.
  changed[500000] = 'b';
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "Could not read the local voice model: No such file or directory"},
      {"one byte short", kMillionA.substr(1),
       "The local voice model is incomplete (999999 of 1000000 bytes)."},
      {"one byte long", kMillionA + "a",
       "The local voice model is incomplete (1000001 of 1000000 bytes)."},
      {"one byte changed", changed,
       "The local voice model failed its checksum. Repair the download in Settings."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that no model or record from the case before can affect the
    // result.
    VoiceFixture fixture(million_a_model());
    VoiceInput& voice = *fixture.voice;
    if (c.content)
      write_file(voice.model_path, *c.content);
    Result<nlohmann::ordered_json> verified = verify_model_task(voice);
    ASSERT_TRUE(verified.is_error());
    EXPECT_EQ(verified.error(), c.error);
    // A failed check must leave no record, since a record is what lets a model count as verified.
    EXPECT_FALSE(std::filesystem::exists(voice.verification_record_path));
  }
}

TEST(VerifyModelFile, AGoodModelGetsItsRecord) {
  VoiceFixture fixture(million_a_model());
  VoiceInput& voice = *fixture.voice;
  write_file(voice.model_path, kMillionA);
  // The time is set after the write, because writing the file would replace it. The record must
  // hold this value to the millisecond.
  set_mtime_ms(voice.model_path, 1797648822123);
  Result<nlohmann::ordered_json> verified = verify_model_task(voice);
  ASSERT_TRUE(verified.is_ok()) << verified.error();
  EXPECT_EQ(read_file(voice.verification_record_path), kMillionADigest + "\n1797648822123\n");
  EXPECT_EQ(verified.value()["model_verified"], true);
  EXPECT_EQ(verified.value()["test_passed"], false);

  // The test marker: refused before, written after verification.
  ASSERT_TRUE(mark_test_passed(voice).is_ok());
  EXPECT_EQ(read_file(voice.test_marker_path), "ready");

  // Touching the model unverifies it; verifying again rewrites the record and
  // keeps the marker, so the test counts again.
  set_mtime_ms(voice.model_path, 1797648822999);
  // The new time differs by 876 ms within the same second (822.123 against 822.999), so a
  // comparison in whole seconds would still take the model as verified.
  EXPECT_FALSE(voice_input_status(voice).test_passed);
  ASSERT_TRUE(verify_model_task(voice).is_ok());
  EXPECT_EQ(read_file(voice.verification_record_path), kMillionADigest + "\n1797648822999\n");
  EXPECT_TRUE(voice_input_status(voice).test_passed);
}

// The model file is present but has no record, so its presence alone must not be enough to save a
// test result.
TEST(MarkTestPassed, RefusedBeforeVerification) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  write_file(voice.model_path, std::string(1000, 'm'));
  Status marked = mark_test_passed(voice);
  ASSERT_TRUE(marked.is_error());
  EXPECT_EQ(marked.error(), "Verify the local voice model before testing it.");
  EXPECT_FALSE(std::filesystem::exists(voice.test_marker_path));
}

TEST(MarkTestPassed, AnUnwritableMarkerIsReported) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  fixture.install_verified_model(std::string(1000, 'm'));
  // A folder at the marker's path makes the write fail even for root, whom permission bits would
  // not stop. The model has to be verified first, or the call would be refused earlier with a
  // different error.
  std::filesystem::create_directories(voice.test_marker_path);
  Status marked = mark_test_passed(voice);
  ASSERT_TRUE(marked.is_error());
  EXPECT_EQ(marked.error(), "Could not save the voice input test result: Is a directory");
}

// The record includes the model's modification time, so it cannot be written for a model that is
// not there.
TEST(WriteVerificationRecord, NeedsTheModelsTimestamp) {
  testing::TempFolder dir;
  Status written = write_verification_record(dir / "missing.bin", dir / "missing.bin.verified",
                                             testing::small_model());
  ASSERT_TRUE(written.is_error());
  EXPECT_EQ(written.error(), "Could not read the installed voice model timestamp.");
}

TEST(DeleteModelFiles, RemovesAllFourAndKeepsTheFolder) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  ASSERT_TRUE(delete_model_files(voice).is_ok());  // Nothing there: success.

  // This supplies the model and its record; the next two lines add the partial download and the
  // marker, which makes all four files.
  fixture.install_verified_model(std::string(1000, 'm'));
  write_file(voice.partial_path(), "part");
  write_file(voice.test_marker_path, "ready");
  ASSERT_TRUE(delete_model_files(voice).is_ok());
  for (const auto& path : {voice.model_path, voice.partial_path(), voice.verification_record_path,
                           voice.test_marker_path})
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::is_directory(fixture.dir / "models"));
  // The cancel flag is set although no download is running here.
  EXPECT_TRUE(voice.cancel_download.load());
  EXPECT_FALSE(voice.download_in_progress.load());
}

// Shows the order of deletion: model, partial download, record, marker. The record fails with its
// path in the error, the two files before it are already gone, and the marker after it is
// untouched.
TEST(DeleteModelFiles, StopsAtTheFirstFileThatCannotGo) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  write_file(voice.model_path, "model");
  write_file(voice.partial_path(), "part");
  // A record that cannot be removed: a folder with something in it.
  write_file(voice.verification_record_path / "held", "x");
  write_file(voice.test_marker_path, "ready");
  Status deleted = delete_model_files(voice);
  ASSERT_TRUE(deleted.is_error());
  EXPECT_EQ(deleted.error(), "Could not remove " + voice.verification_record_path.string() +
                                 ": Directory not empty");
  EXPECT_FALSE(std::filesystem::exists(voice.model_path));
  EXPECT_FALSE(std::filesystem::exists(voice.partial_path()));
  EXPECT_TRUE(std::filesystem::exists(voice.test_marker_path));
}

TEST(DeleteModelFiles, CancelsARecordingFirst) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  fixture.install_verified_model(std::string(1000, 'm'));
  auto [reply, answer] = make_one_shot<Status>();
  ASSERT_TRUE(voice.worker_commands.send(StartCommand{std::move(reply)}));
  // Waiting for the reply makes sure the recording is running before the deletion begins.
  ASSERT_TRUE(answer.wait()->is_ok());
  EXPECT_TRUE(voice_input_status(voice).recording);
  ASSERT_TRUE(delete_model_files(voice).is_ok());
  EXPECT_FALSE(voice_input_status(voice).recording);
  // The stream is already closed when the deletion returns, so the cancel was carried out and not
  // just queued.
  EXPECT_EQ(fixture.host.streams_alive.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(voice.model_path));
}

TEST(DeleteModelFiles, DoesNotWaitForeverOnAStuckWorker) {
  testing::AudioScript script;
  script.play_hangs = true;
  VoiceFixture fixture(testing::small_model(), script);
  VoiceInput& voice = *fixture.voice;
  fixture.install_verified_model(std::string(1000, 'm'));
  auto [reply, answer] = make_one_shot<Status>();
  ASSERT_TRUE(voice.worker_commands.send(StartCommand{std::move(reply)}));
  // Without this wait the deletion could run before the worker is stuck, and the bounded wait
  // would not be tested.
  fixture.host.wait_until_play_hangs();
  // The worker cannot take the Cancel; the deletion goes on after the bounded wait.
  ASSERT_TRUE(delete_model_files(voice).is_ok());
  EXPECT_FALSE(std::filesystem::exists(voice.model_path));
  // A zero wait only looks at the reply: the start is still hanging, so the deletion did not
  // finish because the worker came free.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), ReplyWait::TimedOut);
  // The release has to come before the last wait, which has no time limit and would otherwise
  // block forever.
  fixture.host.release_stuck_play();
  EXPECT_TRUE(answer.wait()->is_ok());
}

}  // namespace
}  // namespace tavrel::stt

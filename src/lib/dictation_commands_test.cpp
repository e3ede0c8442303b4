/*
 * Checks the dictation commands by their exact answers, mostly over the VoiceInput of a
 * VoiceFixture. Task commands run on the test's own thread through run_task_command, and the task
 * numbers given there are arbitrary labels that show up only when a job ends without a result. The
 * job failure tests build such endings by hand or by throwing, while the others follow recording,
 * the level, the model files and the download. The setup test builds its state with
 * setup_dictation instead of the fixture.
 */
#include "src/lib/dictation_commands.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "support/voice_fixture.h"

namespace tavrel {
namespace {

using stt::testing::VoiceFixture;
using stt::testing::write_file;

TEST(DictationJobFailures, DescribedAsTheRuntimeReportsThem) {
  struct Case {
    JobEnd failure;
    std::string text;
  };
  // The second row covers each kind of escape but \r and \0, with \x01 as a control byte that has
  // no short form. In the third, the two bytes of a valid é stay as they are while the lone 0xFF
  // becomes U+FFFD. The last two rows have no message, and their texts show no quotes.
  const Case cases[] = {
      {{7, JobEnd::Kind::PanickedWithMessage, "boom"}, "task 7 panicked with message \"boom\""},
      {{8, JobEnd::Kind::PanickedWithMessage, "say \"hi\"\\ then\nnew line\t\x01"},
       "task 8 panicked with message \"say \\\"hi\\\"\\\\ then\\nnew line\\t\\u{1}\""},
      {{9, JobEnd::Kind::PanickedWithMessage, "caf\xc3\xa9 \xff"},
       "task 9 panicked with message \"caf\xc3\xa9 \xef\xbf\xbd\""},
      {{10, JobEnd::Kind::Panicked, {}}, "task 10 panicked"},
      {{11, JobEnd::Kind::Cancelled, {}}, "task 11 was cancelled"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe_job_failure(c.failure), c.text);
}

TEST(DictationJobFailures, EachTaskCommandHasItsPrefix) {
  VoiceFixture fixture;
  auto voice = fixture.voice;
  // One failure serves all four commands, so the expected answers differ only in their prefix.
  const JobEnd failure{3, JobEnd::Kind::Cancelled, {}};
  struct Case {
    TaskCommand command;
    std::string answer;
  };
  // No job runs here, which is why an empty emitter will do. The start row holds on an unsupported
  // device too, because the prefix is set before the compatibility verdict is examined.
  const std::vector<Case> cases = {
      {prepare_start_dictation(voice), "Dictation failed to start: task 3 was cancelled"},
      {prepare_stop_dictation(voice), "Dictation stopped unexpectedly: task 3 was cancelled"},
      {prepare_download_dictation_model(voice, {}),
       "Voice model download stopped unexpectedly: task 3 was cancelled"},
      {prepare_verify_dictation_model(voice),
       "Voice model verification stopped unexpectedly: task 3 was cancelled"},
  };
  for (const Case& c : cases) {
    // The JobEnd converts to the JobOutcome variant, as if the runtime had cancelled the job.
    DictationAnswer answer = finish_task_command(c.command, failure);
    ASSERT_TRUE(answer.is_error());
    EXPECT_EQ(answer.error(), c.answer);
  }
}

TEST(DictationJobFailures, AThrowingJobBecomesAPanic) {
  // Built by hand, without a VoiceInput: run_task_command needs only a job and a prefix.
  TaskCommand with_message;
  with_message.failure_prefix = STOP_DICTATION_FAILURE_PREFIX;
  with_message.job = []() -> DictationAnswer { throw std::runtime_error("the recogniser broke"); };
  EXPECT_EQ(
      run_task_command(std::move(with_message), 12).error(),
      "Dictation stopped unexpectedly: task 12 panicked with message \"the recogniser broke\"");

  TaskCommand without_message;
  without_message.failure_prefix = VERIFY_MODEL_FAILURE_PREFIX;
  // An int is not a std::exception and has no text to offer, so the answer ends after "panicked".
  without_message.job = []() -> DictationAnswer { throw 42; };
  EXPECT_EQ(run_task_command(std::move(without_message), 13).error(),
            "Voice model verification stopped unexpectedly: task 13 panicked");
}

TEST(DictationCommands, StartRefusesAnUnsupportedDeviceWithoutAskingTheWorker) {
  VoiceFixture fixture;
  // With a verified model in place, the device is the only reason left to refuse.
  fixture.install_verified_model(std::string(1000, 'm'));
  // Build 19044 is Windows 10 21H2, the release just before 22H2 (19045), so this verdict lies
  // right at the edge of the refused range.
  const auto windows = platform::windows_voice_compatibility(10, 0, 19044);
  TaskCommand command = prepare_start_dictation(fixture.voice, windows);
  ASSERT_TRUE(command.immediate_answer.has_value());
  // No job was made, so run_task_command below can only return the immediate answer.
  EXPECT_FALSE(command.job);
  EXPECT_EQ(run_task_command(std::move(command), 1).error(),
            "Voice Input requires Windows 10 22H2 or Windows 11.");
  // A verdict without a reason falls back to the general text.
  platform::VoiceCompatibility no_reason{false, "Somewhere", std::nullopt};
  EXPECT_EQ(run_task_command(prepare_start_dictation(fixture.voice, no_reason), 2).error(),
            "Voice Input is not supported on this device.");
  // Neither refusal got as far as opening an audio input.
  EXPECT_EQ(fixture.host.streams_built.load(), 0);
}

TEST(DictationCommands, RecordingRoundTrip) {
  VoiceFixture fixture;
  auto voice = fixture.voice;

  // No model is installed yet, so the start is refused by the recording code. This and the later
  // starts use this device's own verdict; on an unsupported machine the compatibility text would
  // come instead.
  DictationAnswer unverified = run_task_command(prepare_start_dictation(voice), 1);
  EXPECT_EQ(unverified.error(), "Set up and verify Voice Input in Settings first.");
  EXPECT_EQ(run_task_command(prepare_stop_dictation(voice), 2).error(),
            "Dictation is not recording.");
  // Cancelling with nothing recording is not an error.
  EXPECT_TRUE(cancel_dictation(*voice).value().is_null());

  fixture.install_verified_model(std::string(1000, 'm'));
  DictationAnswer started = run_task_command(prepare_start_dictation(voice), 3);
  ASSERT_TRUE(started.is_ok()) << started.error();
  EXPECT_EQ(started.value()["recording"], true);
  // Pins the number of members in the status record, so adding or removing one fails here.
  EXPECT_EQ(started.value().size(), 10u);
  // The refused second start leaves the first recording running, as the successful stop below
  // shows.
  EXPECT_EQ(run_task_command(prepare_start_dictation(voice), 4).error(),
            "Dictation is already recording.");
  EXPECT_EQ(dictation_level(*voice).value(), 0);

  // Nothing was captured: shorter than a quarter second, so the empty string.
  DictationAnswer stopped = run_task_command(prepare_stop_dictation(voice), 5);
  ASSERT_TRUE(stopped.is_ok()) << stopped.error();
  EXPECT_EQ(stopped.value(), "");
  EXPECT_EQ(get_dictation_status(*voice).value()["recording"], false);

  // Cancel answers null, also with the worker gone.
  fixture.stop_worker();
  EXPECT_TRUE(cancel_dictation(*voice).value().is_null());
}

TEST(DictationCommands, LevelAsShortestNumberOrNull) {
  EXPECT_EQ(level_to_json(0.4f).dump(), "0.4");
  // The value stays a floating point number, so a whole level keeps its decimal point.
  EXPECT_EQ(level_to_json(1.0f).dump(), "1.0");
  EXPECT_EQ(level_to_json(0.0f).dump(), "0.0");
  EXPECT_TRUE(level_to_json(std::numeric_limits<float>::quiet_NaN()).is_null());
  EXPECT_TRUE(level_to_json(std::numeric_limits<float>::infinity()).is_null());
}

TEST(DictationCommands, ModelFileCommands) {
  VoiceFixture fixture;
  auto voice = fixture.voice;
  // Without a verified model there is nothing to mark as tested.
  EXPECT_EQ(mark_dictation_test_passed(*voice).error(),
            "Verify the local voice model before testing it.");

  fixture.install_verified_model(std::string(1000, 'm'));
  DictationAnswer marked = mark_dictation_test_passed(*voice);
  ASSERT_TRUE(marked.is_ok());
  EXPECT_EQ(marked.value()["test_passed"], true);

  DictationAnswer deleted = delete_dictation_model(*voice);
  ASSERT_TRUE(deleted.is_ok());
  EXPECT_EQ(deleted.value()["model_installed"], false);
  // Deleting the model also takes back the test mark set above, so a model installed later does
  // not inherit it.
  EXPECT_EQ(deleted.value()["test_passed"], false);

  // A file beneath the record's path turns that path into a non-empty directory, which a plain
  // remove cannot delete. This forces the error.
  write_file(voice->verification_record_path / "held", "x");
  DictationAnswer refused = delete_dictation_model(*voice);
  ASSERT_TRUE(refused.is_error());
  // rfind from position 0 finds the text only at the very start, so this is a prefix check; what
  // follows the prefix is left open.
  EXPECT_EQ(refused.error().rfind("Could not remove ", 0), 0u);
}

TEST(DictationCommands, VerifyAndDownloadRunAsJobs) {
  VoiceFixture fixture;
  auto voice = fixture.voice;
  // The job returned an error instead of throwing, so the text comes without "Voice model
  // verification stopped unexpectedly: ".
  EXPECT_EQ(run_task_command(prepare_verify_dictation_model(voice), 1).error(),
            "Could not read the local voice model: No such file or directory");
  // The description's address is a closed port on this machine.
  DictationAnswer download = run_task_command(prepare_download_dictation_model(voice, {}), 2);
  ASSERT_TRUE(download.is_error());
  EXPECT_EQ(download.error().rfind("Could not download the local voice model: ", 0), 0u);
  // A failed download must clear its mark as well, or the status would go on reporting a download
  // that has ended.
  EXPECT_FALSE(get_dictation_status(*voice).value()["download_in_progress"]);
}

TEST(DictationCommands, CancelDownloadSetsTheFlagAndAnswersNull) {
  VoiceFixture fixture;
  // No download is running here; the flag is raised all the same.
  EXPECT_TRUE(cancel_dictation_model_download(*fixture.voice).value().is_null());
  EXPECT_TRUE(fixture.voice->cancel_download.load());
  // A second call finds the flag already set and gives the same answer.
  EXPECT_TRUE(cancel_dictation_model_download(*fixture.voice).value().is_null());
}

TEST(DictationSetup, BuildsTheStateAndStartsTheWorker) {
  stt::testing::TempFolder dir;
  std::shared_ptr<stt::VoiceInput> voice = setup_dictation(dir / "models");
  EXPECT_EQ(voice->model_path, dir / "models" / "ggml-base.en.bin");
  EXPECT_EQ(voice->model.url, stt::MODEL_URL);
  EXPECT_EQ(voice->model.bytes, stt::MODEL_BYTES);
  EXPECT_EQ(voice->model.sha256, stt::MODEL_SHA256);
  // Building the state only works out paths; the models folder is not created yet.
  EXPECT_FALSE(std::filesystem::exists(dir / "models"));
  // The worker answers: a Stop with nothing recording.
  EXPECT_EQ(run_task_command(prepare_stop_dictation(voice), 1).error(),
            "Dictation is not recording.");
  nlohmann::ordered_json status = get_dictation_status(*voice).value();
  // The size is written out here, so a change to stt::MODEL_BYTES fails this line although the
  // comparison with the constant above would still pass.
  EXPECT_EQ(status["model_bytes"], 147964211);
  EXPECT_EQ(status["model_name"], "Whisper Base English (local)");
}

}  // namespace
}  // namespace tavrel

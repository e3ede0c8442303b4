// The transcription path against whisper.cpp itself, with models that the
// model writer generates: random weights (the words are arbitrary, so only
// the path and the errors are checked) and a pinned decoder whose output is
// known in advance.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text.h"
#include "stt/src/lib/model_files.h"
#include "stt/src/lib/recording.h"
#include "stt/src/lib/text.h"
#include "stt/src/lib/transcriber_process.h"
#include "stt/src/lib/transcription.h"
#include "stt/tools/model_writer.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::TempFolder;
using testing::VoiceFixture;
using testing::write_file;

// A 440 Hz sine at amplitude 0.3. The sample count is rate * seconds with any fraction cut off, so
// 0.2 s at 48 kHz gives 9600 samples.
std::vector<float> tone(uint32_t rate, double seconds) {
  std::vector<float> samples(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / rate));
  return samples;
}

// Holds the generated models in one folder for the whole suite, because writing them for each test
// would be wasted work. Tests should treat the files as read-only and copy what they want to
// change.
class Transcription : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempFolder();
    tools::ModelRecipe random;
    ASSERT_EQ(tools::write_model(*s_dir / "random.bin", random), "");
    tools::ModelRecipe hello;
    hello.weights = tools::Weights::FixedText;
    hello.fixed_token_text = " hello";
    ASSERT_EQ(tools::write_model(*s_dir / "hello.bin", hello), "");
    tools::ModelRecipe invalid;
    invalid.weights = tools::Weights::FixedText;
    // Makes the decoder emit a byte that is not UTF-8, to reach the error path behind a successful
    // transcription.
    invalid.fixed_token_text = "\xff";
    ASSERT_EQ(tools::write_model(*s_dir / "invalid.bin", invalid), "");
  }
  static void TearDownTestSuite() {
    delete s_dir;
    // The pointer is used again: Dictation is a suite of its own that inherits these functions, so
    // GoogleTest sets up a new folder for it.
    s_dir = nullptr;
  }
  static std::filesystem::path model(const char* name) { return *s_dir / name; }

  static TempFolder* s_dir;
};
TempFolder* Transcription::s_dir = nullptr;

TEST_F(Transcription, RandomWeightsRunTheWholePath) {
  Result<std::string> text = transcribe_16k(tone(16000, 1.0), model("random.bin"));
  ASSERT_TRUE(text.is_ok()) << text.error();
  // The words are unpredictable, so the check is that trimming the result again changes nothing.
  EXPECT_EQ(text.value(), text::trim_unicode_whitespace(text.value()));
}

TEST_F(Transcription, SegmentTextIsTrimmed) {
  // The model's one segment is " hello"; the leading blank goes.
  Result<std::string> text = transcribe_16k(tone(16000, 1.0), model("hello.bin"));
  ASSERT_TRUE(text.is_ok()) << text.error();
  EXPECT_EQ(text.value(), "hello");
}

// Each case breaks one thing and keeps the rest valid, so the expected message can have only one
// cause. The texts are compared in full.
TEST_F(Transcription, Errors) {
  TempFolder dir;
  // Exists as a regular file, so it gets past the installed check and fails on its content
  // instead.
  write_file(dir / "garbage.bin", std::string(4096, 'x'));
  std::filesystem::create_directories(dir / "folder.bin");
  // Linux file names are plain bytes, so this name can exist on disk. It is a copy of a working
  // model, which leaves the name as the only fault.
  const std::filesystem::path not_text = dir / "mod\xff.bin";
  std::filesystem::copy_file(model("random.bin"), not_text);
  struct Case {
    const char* name;
    std::filesystem::path model;
    std::vector<float> samples;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no model file", dir / "missing.bin", tone(16000, 1.0),
       "The local voice model is not installed yet."},
      {"a folder in its place", dir / "folder.bin", tone(16000, 1.0),
       "The local voice model is not installed yet."},
      {"path not valid text", not_text, tone(16000, 1.0),
       "The local voice model path is not valid text."},
      {"not a model", dir / "garbage.bin", tone(16000, 1.0),
       "The local voice model is damaged (it is not a whisper model file). Repair the download "
       "in Settings."},
      {"no samples",
       model("random.bin"),
       {},
       "Could not transcribe the recording: Input sample buffer was empty."},
      {"segment text not UTF-8", model("invalid.bin"), tone(16000, 1.0),
       "Could not read the transcript: Invalid UTF-8 detected in a string from Whisper. Index: 0, "
       "Length: 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> text = transcribe_16k(c.samples, c.model);
    ASSERT_TRUE(text.is_error());
    EXPECT_EQ(text.error(), c.error);
  }
}

#ifdef TAVREL_TEST_TRANSCRIBER
// Runs the same transcription in a child process and expects the same text and error messages as
// the in-process call.
TEST_F(Transcription, TheRecogniserInItsOwnProcess) {
  const std::filesystem::path helper = TAVREL_TEST_TRANSCRIBER;
  Result<std::string> text =
      transcribe_16k_in_helper(helper, tone(16000, 1.0), model("hello.bin"), std::nullopt);
  ASSERT_TRUE(text.is_ok()) << text.error();
  EXPECT_EQ(text.value(), "hello");

  // Its errors come back as they are.
  Result<std::string> invalid =
      transcribe_16k_in_helper(helper, tone(16000, 1.0), model("invalid.bin"), std::nullopt);
  ASSERT_TRUE(invalid.is_error());
  EXPECT_EQ(invalid.error(),
            "Could not read the transcript: Invalid UTF-8 detected in a string from Whisper. "
            "Index: 0, Length: 1.");

  // A helper that ends abnormally, as whisper.cpp's aborts would end it,
  // fails the dictation; this process goes on.
  TempFolder dir;
  const auto aborting = dir / "aborting";
  // Reads all its input first and then sends itself SIGABRT, which is signal 6 in the expected
  // message.
  write_file(aborting, "#!/bin/sh\ncat >/dev/null\nkill -ABRT $$\n");
  const auto silent = dir / "silent";
  // Exits without reading its input. The expected error is still the exit status, not a failure to
  // write to the child.
  write_file(silent, "#!/bin/sh\nexit 3\n");
  // The scripts are started directly, so they need the execute permission.
  for (const auto& script : {aborting, silent})
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  struct Case {
    std::filesystem::path helper;
    std::filesystem::path model;
    std::string error;
  };
  // The last case uses the real helper with a missing model: an error that the helper reports
  // itself must not be taken for an abnormal end.
  const std::vector<Case> cases = {
      {aborting, model("hello.bin"),
       "Could not transcribe the recording: the speech recogniser stopped abnormally (signal 6)."},
      {silent, model("hello.bin"),
       "Could not transcribe the recording: the speech recogniser stopped abnormally (exit status "
       "3)."},
      {helper, dir / "missing.bin", "The local voice model is not installed yet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper.string());
    Result<std::string> failed =
        transcribe_16k_in_helper(c.helper, tone(16000, 1.0), c.model, std::nullopt);
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error(), c.error);
  }
}
#endif

TEST_F(Transcription, ShortRecordingsAndRates) {
  TempFolder dir;
  // A path without a file shows whether the model was looked at: any call that gets that far fails
  // with "not installed".
  const std::filesystem::path missing = dir / "missing.bin";
  // Fewer than rate/4 samples: the empty text, without looking at the model.
  Result<std::string> short_one = transcribe_recorded_audio({tone(48000, 0.2), 48000}, missing);
  ASSERT_TRUE(short_one.is_ok());
  EXPECT_EQ(short_one.value(), "");
  // Exactly rate/4 samples are transcribed (and here find no model).
  Result<std::string> quarter =
      transcribe_recorded_audio({std::vector<float>(12000, 0.1f), 48000}, missing);
  ASSERT_TRUE(quarter.is_error());
  EXPECT_EQ(quarter.error(), "The local voice model is not installed yet.");
  // With rate 0 the limit rate/4 is 0, so 10 samples are not too short. The rate error also comes
  // ahead of the missing model.
  Result<std::string> zero = transcribe_recorded_audio({std::vector<float>(10, 0.1f), 0}, missing);
  ASSERT_TRUE(zero.is_error());
  EXPECT_EQ(zero.error(),
            "Could not transcribe the recording: The recording has a sample rate of 0 Hz.");
  // 44.1 kHz goes through the resampler to a real transcription.
  Result<std::string> resampled =
      transcribe_recorded_audio({tone(44100, 1.0), 44100}, model("hello.bin"));
  ASSERT_TRUE(resampled.is_ok()) << resampled.error();
  EXPECT_EQ(resampled.value(), "hello");
}

// A separate suite over the same models, for tests that go through the audio worker.
class Dictation : public Transcription {};

// Follows a dictation from verification through recording to the text, then repeats it with the
// model removed while recording.
TEST_F(Dictation, StartStopAndTranscribeThroughTheWorker) {
  const std::filesystem::path tiny = model("hello.bin");
  // Size and digest come from the generated file, so verification accepts the copy made below.
  // Nothing is downloaded.
  const ModelDescription description{"http://127.0.0.1:9/unused", std::filesystem::file_size(tiny),
                                     sha256_file_hex(tiny).value(), std::nullopt};
  testing::AudioScript script;
  script.config = {2, 48000, SampleFormat::I16};
  // One second of stereo: 48000 frames of two samples, 96000 values. Dividing i by 2 below gives
  // both channels of a frame the same value.
  std::vector<int16_t> stereo(48000 * 2);
  for (size_t i = 0; i < stereo.size(); ++i)
    stereo[i] = static_cast<int16_t>(8000 * std::sin(2.0 * M_PI * 300.0 * (i / 2) / 48000.0));
  // A single block, so each recording raises blocks_delivered by exactly one.
  script.blocks = {testing::raw_block(stereo)};
  VoiceFixture fixture(description, script);
  VoiceInput& voice = *fixture.voice;
  // The fixture does not create the models folder, and copy_file would fail without it.
  std::filesystem::create_directories(voice.model_path.parent_path());
  std::filesystem::copy_file(tiny, voice.model_path);
  // Must come after the copy, since it checks the file in place.
  ASSERT_TRUE(verify_model_task(voice).is_ok());

  ASSERT_TRUE(start_recording(voice).is_ok());
  EXPECT_TRUE(voice_input_status(voice).recording);
  // The counter rises after the data callback has returned, so by then the worker side has
  // received the audio. Stopping earlier could end the recording with nothing in it.
  ASSERT_TRUE(testing::eventually([&] { return fixture.host.blocks_delivered.load() == 1; }));
  Result<std::string> text = stop_and_transcribe(voice);
  ASSERT_TRUE(text.is_ok()) << text.error();
  EXPECT_EQ(text.value(), "hello");
  EXPECT_FALSE(voice_input_status(voice).recording);

  // A model deleted after verification: the recording has already ended.
  ASSERT_TRUE(start_recording(voice).is_ok());
  std::filesystem::remove(voice.model_path);
  // The counter belongs to the host and runs on over both streams, so the second recording brings
  // it to 2.
  ASSERT_TRUE(testing::eventually([&] { return fixture.host.blocks_delivered.load() == 2; }));
  Result<std::string> gone = stop_and_transcribe(voice);
  ASSERT_TRUE(gone.is_error());
  EXPECT_EQ(gone.error(), "The local voice model is not installed yet.");
  // A failed transcription must not leave the recording flag set.
  EXPECT_FALSE(voice_input_status(voice).recording);
}

}  // namespace
}  // namespace tavrel::stt

// A real microphone: PortAudio's default input, which scripts/test points at
// the monitor of a PulseAudio null sink. espeak-ng speaks a sentence into the
// sink while the worker records.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "stt/src/lib/model_files.h"
#include "stt/src/lib/recording.h"
#include "stt/tools/model_writer.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::TempFolder;

int run(const std::string& command) {
  return std::system(command.c_str());
}

TEST(Microphone, RecordsASpokenSentenceFromTheDefaultInput) {
  const char* sink = std::getenv("TAVREL_TEST_MIC_SINK");
  if (!sink || !*sink)
    GTEST_SKIP() << "TAVREL_TEST_MIC_SINK is not set: there is no PulseAudio null sink to speak "
                    "into (scripts/test starts one and sets it)";

  TempFolder dir;
  const auto sentence = dir / "say.wav";
  ASSERT_EQ(
      run("espeak-ng -w '" + sentence.string() + "' 'Hello world, this is a dictation test.'"), 0);
  const auto model = dir / "tiny.bin";
  ASSERT_EQ(tools::write_model(model, tools::ModelRecipe{}), "");
  ModelDescription description{"http://127.0.0.1:9/unused", std::filesystem::file_size(model),
                               sha256_file_hex(model).value()};

  // The worker exactly as the host starts it, on PortAudio.
  std::shared_ptr<VoiceInput> voice = create_voice_input(dir / "models", description);
  std::filesystem::create_directories(voice->model_path.parent_path());
  std::filesystem::copy_file(model, voice->model_path);
  ASSERT_TRUE(verify_model_task(*voice).is_ok());

  Status started = start_recording(*voice);
  ASSERT_TRUE(started.is_ok()) << started.error();
  const auto recording_began = std::chrono::steady_clock::now();
  EXPECT_TRUE(voice_input_status(*voice).recording);

  std::atomic<bool> speaking{true};
  auto loudest = std::async(std::launch::async, [&] {
    float peak = 0.0f;
    while (speaking.load()) {
      peak = std::max(peak, input_level(*voice));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return peak;
  });
  ASSERT_EQ(run(std::string("paplay -d '") + sink + "' '" + sentence.string() + "'"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  speaking = false;
  EXPECT_GT(loudest.get(), 0.0f);

  auto [reply, answer] = make_one_shot<Result<RecordedAudio>>();
  ASSERT_TRUE(voice->worker_commands.send(StopCommand{std::move(reply)}));
  Result<RecordedAudio> recorded = std::move(*answer.wait());
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - recording_began).count();
  ASSERT_TRUE(recorded.is_ok()) << recorded.error();
  const RecordedAudio& audio = recorded.value();
  ASSERT_GT(audio.sample_rate, 0u);
  const double captured = static_cast<double>(audio.samples.size()) / audio.sample_rate;
  // The stream ran for the whole recording: one sample per frame of wall
  // time, less at most what the audio system still held when it stopped.
  EXPECT_GE(captured, 0.97 * elapsed - 0.1)
      << audio.samples.size() << " samples at " << audio.sample_rate << " Hz in " << elapsed
      << " s";
  EXPECT_LE(captured, elapsed + 0.5);
  EXPECT_FALSE(voice_input_status(*voice).recording);
  EXPECT_EQ(input_level(*voice), 0.0f);

  // The same microphone through the whole dictation path, on whisper.cpp.
  ASSERT_TRUE(start_recording(*voice).is_ok());
  ASSERT_EQ(run(std::string("paplay -d '") + sink + "' '" + sentence.string() + "'"), 0);
  Result<std::string> text = stop_and_transcribe(*voice);
  EXPECT_TRUE(text.is_ok()) << text.error();
}

}  // namespace
}  // namespace tavrel::stt

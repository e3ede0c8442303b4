/*
 * These tests put the audio worker through its whole life by sending commands over its channel and
 * waiting for each one-shot reply. A scripted audio host plays the device, so a test decides which
 * step fails and which blocks arrive. After a reply the tests look at three things that must
 * agree: the recording flag, the level source and the host's count of live streams. Capture runs
 * on another thread, so tests that need samples first poll the host's block counter. The last
 * group goes through the public recording operations instead, including with a stopped or stuck
 * worker.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <future>

#include "stt/src/lib/recording.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::AudioScript;
using testing::eventually;
using testing::raw_block;
using testing::VoiceFixture;

Status ask_start(VoiceInput& voice) {
  // The sending half travels inside the command and the test blocks on the other half. The answer
  // is dereferenced unchecked, so this helper needs a worker that is running and replies.
  auto [reply, answer] = make_one_shot<Status>();
  EXPECT_TRUE(voice.worker_commands.send(StartCommand{std::move(reply)}));
  return *answer.wait();
}

Result<RecordedAudio> ask_stop(VoiceInput& voice) {
  auto [reply, answer] = make_one_shot<Result<RecordedAudio>>();
  EXPECT_TRUE(voice.worker_commands.send(StopCommand{std::move(reply)}));
  // Moved out of the answer, so the sample buffer is handed over rather than copied.
  return std::move(*answer.wait());
}

void ask_cancel(VoiceInput& voice) {
  auto [reply, answer] = make_one_shot<CancelAcknowledged>();
  EXPECT_TRUE(voice.worker_commands.send(CancelCommand{std::move(reply)}));
  // Waiting for the acknowledgement matters: the checks that follow a cancel read state that the
  // worker changes on its own thread.
  EXPECT_TRUE(answer.wait().has_value());
}

bool is_recording(VoiceInput& voice) {
  return *voice.recording->lock();
}
bool level_source_empty(VoiceInput& voice) {
  return !voice.level_source->lock()->has_value();
}

AudioScript script_with_blocks(std::vector<std::vector<float>> blocks, uint32_t rate = 48000) {
  AudioScript script;
  // Samples are given as floats, so the tests can compare what comes back with exactly what went
  // in.
  script.config = {1, rate, SampleFormat::F32};
  script.blocks.clear();
  for (auto& block : blocks)
    script.blocks.push_back(raw_block(block));
  return script;
}

TEST(AudioWorker, FailedStartsLeaveNoTrace) {
  // The cases follow the order of a start: finding the device, reading its configuration, checking
  // rate and format, building the stream, then playing it. Each one has to fail with its own
  // message and leave the worker idle.
  struct Case {
    const char* name;
    AudioScript script;
    std::string error;
  };
  std::vector<Case> cases;
  {
    AudioScript s;
    s.has_device = false;
    cases.push_back({"no device", s, "No microphone is available. Check your sound settings."});
  }
  {
    AudioScript s;
    s.config_error = "The requested stream type is not supported by the device.";
    cases.push_back({"not a capture device", s,
                     "Could not open the microphone: The requested stream type is not supported "
                     "by the device."});
  }
  {
    AudioScript s;
    s.config.sample_rate = 0;
    cases.push_back({"zero sample rate", s,
                     "Could not open the microphone: The device reported a sample rate of 0 Hz."});
  }
  // Only the first entry names std::pair. It fixes the element type of the list, and the braced
  // entries after it convert to that type.
  for (auto [format, name] : {std::pair{SampleFormat::I8, "I8"},
                              {SampleFormat::I32, "I32"},
                              {SampleFormat::I64, "I64"},
                              {SampleFormat::U8, "U8"},
                              {SampleFormat::U32, "U32"},
                              {SampleFormat::U64, "U64"},
                              {SampleFormat::F64, "F64"}}) {
    AudioScript s;
    s.config.format = format;
    cases.push_back({name, s, std::string("Unsupported microphone sample format: ") + name});
  }
  {
    AudioScript s;
    s.build_error = "The requested stream configuration is not supported by the device.";
    cases.push_back({"build fails", s,
                     "Could not create microphone stream: The requested stream configuration is "
                     "not supported by the device."});
  }
  {
    AudioScript s;
    // Here the stream has already been built when the start fails, so the later check for zero
    // live streams shows that it was released again.
    s.play_error = "the device associated with the stream is no longer available";
    cases.push_back({"play fails", s,
                     "Could not start microphone recording: the device associated with the "
                     "stream is no longer available"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceFixture fixture(testing::small_model(), c.script);
    VoiceInput& voice = *fixture.voice;
    Status started = ask_start(voice);
    // Fatal, because error() is read on the next line and needs a failed status.
    ASSERT_TRUE(started.is_error());
    EXPECT_EQ(started.error(), c.error);
    EXPECT_FALSE(is_recording(voice));
    EXPECT_TRUE(level_source_empty(voice));
    EXPECT_EQ(fixture.host.streams_alive.load(), 0);
    // The next Start behaves as a first one.
    fixture.host.set_script(AudioScript{});
    EXPECT_TRUE(ask_start(voice).is_ok());
    EXPECT_TRUE(is_recording(voice));
    ask_cancel(voice);
  }
}

// One worker walks through all the transitions, so each step also checks what the previous one
// left behind. The host's block counter is never reset: it reads 2 after the first recording, then
// 3 and 4 after the next two.
TEST(AudioWorker, StateTable) {
  VoiceFixture fixture(testing::small_model(), script_with_blocks({{0.1f, 0.2f}, {0.3f}}));
  VoiceInput& voice = *fixture.voice;

  // Idle.
  Result<RecordedAudio> idle_stop = ask_stop(voice);
  ASSERT_TRUE(idle_stop.is_error());
  EXPECT_EQ(idle_stop.error(), "Dictation is not recording.");
  EXPECT_FALSE(is_recording(voice));
  // Cancel while idle is still acknowledged and changes nothing.
  ask_cancel(voice);
  EXPECT_FALSE(is_recording(voice));

  // Idle -> Recording.
  ASSERT_TRUE(ask_start(voice).is_ok());
  EXPECT_TRUE(is_recording(voice));
  EXPECT_FALSE(level_source_empty(voice));
  // Without this wait, Stop could overtake the capture thread and return fewer than the three
  // samples.
  ASSERT_TRUE(eventually([&] { return fixture.host.blocks_delivered.load() == 2; }));

  // Recording: a second Start is refused and the first recording goes on.
  Status again = ask_start(voice);
  ASSERT_TRUE(again.is_error());
  EXPECT_EQ(again.error(), "Dictation is already recording.");
  EXPECT_EQ(fixture.host.streams_alive.load(), 1);

  // Recording -> Idle with the samples since the first Start.
  Result<RecordedAudio> stopped = ask_stop(voice);
  ASSERT_TRUE(stopped.is_ok());
  EXPECT_EQ(stopped.value().samples, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(stopped.value().sample_rate, 48000u);
  EXPECT_FALSE(is_recording(voice));
  EXPECT_TRUE(level_source_empty(voice));
  EXPECT_EQ(fixture.host.streams_alive.load(), 0);

  // A new recording starts with an empty buffer, and Cancel discards it.
  fixture.host.set_script(script_with_blocks({{0.9f}}, 16000));
  ASSERT_TRUE(ask_start(voice).is_ok());
  ASSERT_TRUE(eventually([&] { return fixture.host.blocks_delivered.load() == 3; }));
  ask_cancel(voice);
  EXPECT_FALSE(is_recording(voice));
  EXPECT_TRUE(level_source_empty(voice));
  EXPECT_EQ(fixture.host.streams_alive.load(), 0);

  // The script is still the one with the single 0.9 block. Had the cancelled recording left its
  // sample behind, the result would hold two values instead of one.
  ASSERT_TRUE(ask_start(voice).is_ok());
  ASSERT_TRUE(eventually([&] { return fixture.host.blocks_delivered.load() == 4; }));
  Result<RecordedAudio> fresh = ask_stop(voice);
  ASSERT_TRUE(fresh.is_ok());
  EXPECT_EQ(fresh.value().samples, (std::vector<float>{0.9f}));
  // The rate belongs to the recording just made: 16000 now, although the same worker recorded at
  // 48000 before.
  EXPECT_EQ(fresh.value().sample_rate, 16000u);
}

TEST(AudioWorker, StopBeforeAnyBlockHasZeroSamples) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  ASSERT_TRUE(ask_start(voice).is_ok());
  // No wait for a block here. A recording without samples is a success at this level and still
  // carries the device's rate.
  Result<RecordedAudio> stopped = ask_stop(voice);
  ASSERT_TRUE(stopped.is_ok());
  EXPECT_TRUE(stopped.value().samples.empty());
  EXPECT_EQ(stopped.value().sample_rate, 48000u);
}

TEST(AudioWorker, AtTheLengthLimitTheCaptureStopsAndTellsOnce) {
  // At 5 Hz ten minutes are 3,000 frames: the second block fills them.
  VoiceFixture fixture(testing::small_model(),
                       script_with_blocks({std::vector<float>(2000, 0.1f),
                                           std::vector<float>(2000, 0.2f),
                                           std::vector<float>(500, 0.3f)},
                                          5));
  VoiceInput& voice = *fixture.voice;
  // Atomic because the hook runs on another thread while the test polls the counter.
  std::atomic<int> told{0};
  *voice.recording_limit_hook->lock() = [&told] { ++told; };
  ASSERT_TRUE(ask_start(voice).is_ok());
  ASSERT_TRUE(eventually([&] { return told.load() == 1; }));
  EXPECT_EQ(fixture.host.blocks_delivered.load(), 1);  // The library was told to stop.
  EXPECT_EQ(input_level(voice), 0.0f);                  // The meter stops with it.
  // Reaching the limit ends the capture but keeps the recording, which still waits for a Stop to
  // collect it.
  Result<RecordedAudio> stopped = ask_stop(voice);
  ASSERT_TRUE(stopped.is_ok());
  ASSERT_EQ(stopped.value().samples.size(), 3000u);
  // Index 1999 is the last sample of the first block. Of the second block only 1,000 samples fit,
  // so index 2999 is the last one kept, and nothing of the third block appears.
  EXPECT_EQ(stopped.value().samples[1999], 0.1f);
  EXPECT_EQ(stopped.value().samples[2999], 0.2f);
  // Asked again after Stop, which must not call the hook a second time.
  EXPECT_EQ(told.load(), 1);
}

TEST(AudioWorker, LevelFollowsTheRecordingBuffer) {
  VoiceFixture fixture(testing::small_model(),
                       script_with_blocks({std::vector<float>(1600, 0.05f)}, 16000));
  VoiceInput& voice = *fixture.voice;
  EXPECT_EQ(input_level(voice), 0.0f);
  ASSERT_TRUE(ask_start(voice).is_ok());
  ASSERT_TRUE(eventually([&] { return fixture.host.blocks_delivered.load() == 1; }));
  // A constant signal of 0.05 has the same peak and RMS, so a level of 0.4 means a gain of 8. The
  // tolerance absorbs float rounding.
  EXPECT_NEAR(input_level(voice), 0.4f, 1e-4f);
  ask_cancel(voice);
  EXPECT_EQ(input_level(voice), 0.0f);
}

TEST(AudioWorker, AStreamFaultIsReportedAndTheRecordingGoesOn) {
  AudioScript script = script_with_blocks({{0.5f, 0.25f}});
  script.stream_fault =
      "The requested device is no longer available. For example, it has been unplugged.";
  VoiceFixture fixture(testing::small_model(), script);
  VoiceInput& voice = *fixture.voice;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(ask_start(voice).is_ok());
  ASSERT_TRUE(eventually([&] { return fixture.host.blocks_delivered.load() == 1; }));
  // The fault follows the block on the capture thread; Stop waits for that thread.
  Result<RecordedAudio> stopped = ask_stop(voice);
  // Fetching the text also ends the capture, so it is done before the next fatal assertion can
  // leave the test.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("[zel-stt] microphone stream error: The requested device is no longer "
                        "available. For example, it has been unplugged.\n"),
            std::string::npos);
  ASSERT_TRUE(stopped.is_ok());
  // Both samples delivered before the fault are still there.
  EXPECT_EQ(stopped.value().samples.size(), 2u);
}

TEST(AudioWorker, ClosingTheChannelReleasesTheRecording) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  ASSERT_TRUE(ask_start(voice).is_ok());
  EXPECT_EQ(fixture.host.streams_alive.load(), 1);
  fixture.stop_worker();
  // Checked without polling, so stop_worker must return only after the worker has dropped its
  // stream.
  EXPECT_EQ(fixture.host.streams_alive.load(), 0);
  // Neither the flag nor the level source is reset on this path.
  EXPECT_TRUE(is_recording(voice));
}

TEST(RecordingOperations, AGoneWorker) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  // The model check comes before the worker is contacted. Without an installed model,
  // start_recording would fail with the setup message instead of the one tested here.
  fixture.install_verified_model(std::string(1000, 'm'));
  fixture.stop_worker();
  Status started = start_recording(voice);
  ASSERT_TRUE(started.is_error());
  EXPECT_EQ(started.error(), "Dictation is unavailable because its audio worker stopped.");
  Result<std::string> stopped = stop_and_transcribe(voice);
  ASSERT_TRUE(stopped.is_error());
  EXPECT_EQ(stopped.error(), "Dictation is unavailable because its audio worker stopped.");
  // There is no result to check; the point is that the call returns even though nobody can
  // acknowledge it.
  cancel_recording(voice);
}

TEST(RecordingOperations, AnUnverifiedModelNeverReachesTheWorker) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  Status started = start_recording(voice);
  ASSERT_TRUE(started.is_error());
  EXPECT_EQ(started.error(), "Set up and verify Voice Input in Settings first.");
  // Counts streams ever built, not just those alive, so a stream opened and closed again would
  // show up too.
  EXPECT_EQ(fixture.host.streams_built.load(), 0);
}

TEST(RecordingOperations, CancelDoesNotWaitForeverOnAStuckWorker) {
  AudioScript script;
  script.play_hangs = true;
  VoiceFixture fixture(testing::small_model(), script);
  VoiceInput& voice = *fixture.voice;
  fixture.install_verified_model(std::string(1000, 'm'));
  // The async policy forces a real thread. A deferred call would not run before get(), and the
  // wait for the hanging play below would never end.
  auto start = std::async(std::launch::async, [&] { return start_recording(voice); });
  fixture.host.wait_until_play_hangs();

  cancel_recording(voice, std::chrono::milliseconds(50));  // Returns although no ack came.
  // A zero wait only polls: the start is still blocked, so it was the cancel alone that gave up.
  EXPECT_EQ(start.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // Once the audio system lets go, the queued Cancel is still served in order.
  fixture.host.release_stuck_play();
  EXPECT_TRUE(start.get().is_ok());
  // Polled because the cancel's caller stopped waiting long ago, so no reply marks the moment it
  // is served.
  ASSERT_TRUE(eventually([&] { return !is_recording(voice); }));
  EXPECT_EQ(fixture.host.streams_alive.load(), 0);
}

}  // namespace
}  // namespace tavrel::stt

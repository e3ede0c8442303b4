/*
 * Checks the path of captured samples from the audio callbacks to the input meter. The callbacks
 * convert each block to mono floats and append it to a shared sample buffer; a level source points
 * at that buffer, and the meter reads its latest stretch. The tests feed blocks by calling the
 * callbacks directly, so no audio device is needed. They also cover the recording limit, reading
 * while another thread writes, and a level source whose lock was poisoned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <atomic>
#include <algorithm>

#include "stt/src/lib/capture.h"

namespace tavrel::stt {
namespace {

// Room for ten minutes at 48 kHz, far more than the small cases here write, so the limit plays no
// part in them.
SampleBuffer make_buffer() {
  return make_sample_buffer(48000);
}

// Copies the published samples, so the result does not depend on the buffer staying alive.
std::vector<float> contents(const SampleBuffer& buffer) {
  const std::span<const float> frames = buffer->frames();
  return {frames.begin(), frames.end()};
}

// A buffer holding these mono samples, written as one block would write them.
SampleBuffer buffer_with(const std::vector<float>& samples) {
  SampleBuffer buffer = make_buffer();
  capture_callback_f32(CaptureBinding{buffer, 1}, samples);
  return buffer;
}

// Throws while the lock is held; the lock object is destroyed during unwinding, which is what
// marks the guarded value as poisoned.
template <typename T>
void poison(Guarded<T>& guarded) {
  try {
    auto lock = guarded.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(CaptureCallbacks, ConvertAndMixToMono) {
  struct Case {
    const char* name;
    size_t channels;
    std::vector<int16_t> i16;
    std::vector<uint16_t> u16;
    std::vector<float> f32;
    std::vector<float> expected;
  };
  // Signed samples are divided by 32767, so -32768 comes out slightly below -1. Unsigned ones map
  // 0 to 65535 onto -1 to 1, which puts 32768 just above zero. Frames are averaged over their
  // channels: 0.6, 0 and 0 give 0.2, and a last frame holding just 0.9 of two channels stays 0.9
  // instead of being halved.
  const std::vector<Case> cases = {
      {"stereo i16 cancels out", 2, {32767, -32767}, {}, {}, {0.0f}},
      {"i16 full scale", 1, {32767, -32768}, {}, {}, {1.0f, -32768.0f / 32767.0f}},
      {"u16 extremes",
       1,
       {},
       {0, 65535, 32768},
       {},
       {-1.0f, 1.0f, (32768.0f / 65535.0f) * 2.0f - 1.0f}},
      {"f32 passes unclamped", 1, {}, {}, {1.5f, -2.0f}, {1.5f, -2.0f}},
      {"f32 stereo mean", 2, {}, {}, {0.25f, 0.75f, -0.5f, 0.5f}, {0.5f, 0.0f}},
      {"short last frame averages what it has", 2, {}, {}, {0.2f, 0.4f, 0.9f}, {0.3f, 0.9f}},
      {"zero channels: each sample its own frame",
       0,
       {},
       {},
       {0.1f, 0.2f, 0.3f},
       {0.1f, 0.2f, 0.3f}},
      {"three channels, two frames", 3, {}, {}, {0.3f, 0.3f, 0.3f, 0.6f, 0.0f, 0.0f}, {0.3f, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBuffer buffer = make_buffer();
    CaptureBinding binding{buffer, c.channels};
    // Each case fills one of the three inputs, and the callback for that sample type alone runs.
    if (!c.i16.empty())
      capture_callback_i16(binding, c.i16);
    if (!c.u16.empty())
      capture_callback_u16(binding, c.u16);
    if (!c.f32.empty())
      capture_callback_f32(binding, c.f32);
    std::vector<float> got = contents(buffer);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "at " << i;
  }
}

TEST(CaptureCallbacks, BlocksAppendInOrderAndEveryBlockCounts) {
  SampleBuffer buffer = make_buffer();
  CaptureBinding binding{buffer, 1};
  EXPECT_EQ(buffer->blocks_received(), 0u);
  capture_callback_f32(binding, std::vector<float>{0.1f, 0.2f});
  capture_callback_f32(binding, std::vector<float>{});
  capture_callback_f32(binding, std::vector<float>{0.3f});
  EXPECT_EQ(contents(buffer), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  // An empty block still says that audio flows.
  EXPECT_EQ(buffer->blocks_received(), 3u);
}

TEST(CaptureCallbacks, AReaderSeesWholeBlocksWhileTheCaptureWrites) {
  // One thread plays the audio library and writes ten thousand blocks; the
  // other reads the level and the published frames meanwhile. Every frame a
  // reader sees is complete (each block's value is its index), and the
  // buffer never moves under the reader, because it never grows.
  SampleBuffer buffer = make_sample_buffer(16000);
  LevelSource source;
  set_level_source(source, LevelSourceContent{buffer, 16000});
  // 10000 blocks of 96 samples make 960000, below the limit of 16000 * 600 = 9600000, so no block
  // is cut short. Floats hold every index up to 9999 exactly, which allows the comparison with ==.
  constexpr size_t kBlocks = 10000;
  constexpr size_t kFrames = 96;
  std::atomic<bool> done{false};
  std::thread capture([&] {
    CaptureBinding binding{buffer, 1};
    std::vector<float> block(kFrames);
    for (size_t b = 0; b < kBlocks; ++b) {
      std::fill(block.begin(), block.end(), static_cast<float>(b));
      capture_callback_f32(binding, block);
    }
    done = true;
  });
  size_t reads = 0;
  bool torn = false;
  while (!done.load()) {
    (void)input_level(source);
    const std::span<const float> frames = buffer->frames();
    // A block must be published as a whole, so the visible length is a multiple of 96 at every
    // moment.
    if (frames.size() % kFrames != 0)
      torn = true;
    // The last sample must belong to the last whole block: with 192 samples visible it has to be
    // 192 / 96 - 1 = 1. The empty case is left out because the subtraction would wrap round.
    if (!frames.empty() && frames.back() != static_cast<float>(frames.size() / kFrames - 1))
      torn = true;
    ++reads;
  }
  capture.join();
  EXPECT_FALSE(torn);
  // Without a single read the torn check would have passed without testing anything.
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(buffer->size(), kBlocks * kFrames);
}

TEST(CaptureCallbacks, StopAtTheRecordingLimit) {
  // Five samples of room: the first block takes three, the second fits two of its eight and
  // reports Complete, and the third adds nothing but still reports Complete.
  auto buffer = std::make_shared<SampleBufferData>(5);
  CaptureBinding binding{buffer, 1};
  EXPECT_EQ(capture_callback_f32(binding, std::vector<float>(3, 0.1f)), CaptureFlow::Continue);
  EXPECT_EQ(capture_callback_f32(binding, std::vector<float>(8, 0.2f)), CaptureFlow::Complete);
  EXPECT_EQ(contents(buffer).size(), 5u);
  EXPECT_EQ(capture_callback_f32(binding, std::vector<float>(8, 0.2f)), CaptureFlow::Complete);
  EXPECT_EQ(contents(buffer).size(), 5u);
  // A full recording no longer moves the meter.
  LevelSource source;
  set_level_source(source, LevelSourceContent{buffer, 16000});
  EXPECT_EQ(input_level(source), 0.0f);
  // Ten minutes at the device's rate.
  EXPECT_EQ(make_sample_buffer(48000)->frame_limit, 48000u * 600u);
}

TEST(StreamErrorCallback, WritesOneLineToStandardError) {
  ::testing::internal::CaptureStderr();
  stream_error_callback(
      "The requested device is no longer available. For example, it has been unplugged.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[zel-stt] microphone stream error: The requested device is no longer available. For "
            "example, it has been unplugged.\n");
}

TEST(InputLevel, WindowAndGain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    uint32_t sample_rate;
    std::vector<float> samples;
    float expected;
  };
  // The window is a tenth of a second, 4800 samples at 48 kHz. If all 14800 samples counted, the
  // level would be about 0.23 instead of 0.4.
  std::vector<float> quiet_then_steady(10000, 0.0f);
  quiet_then_steady.insert(quiet_then_steady.end(), 4800, 0.05f);
  std::vector<float> steady_then_quiet(4800, 0.05f);
  steady_then_quiet.insert(steady_then_quiet.end(), 4800, 0.0f);
  // The loud half is put in front, so a window longer than 800 samples would push the level up to
  // 1.
  std::vector<float> window_8k(800, 0.05f);
  window_8k.insert(window_8k.begin(), 800, 1.0f);
  // The level is the root mean square of the window times 8, held at 1: 0.05 gives 0.4 and 0.125
  // gives exactly 1. At 5 Hz a tenth of a second is less than one sample, so the window is raised
  // to one and 0.1 gives 0.8.
  const std::vector<Case> cases = {
      {"empty buffer", 48000, {}, 0.0f},
      {"steady 0.05 gives 0.4", 48000, std::vector<float>(4800, 0.05f), 0.4f},
      {"only the last 4800 samples at 48 kHz", 48000, quiet_then_steady, 0.4f},
      {"older loud samples are outside the window", 48000, steady_then_quiet, 0.0f},
      {"8 kHz window is 800 samples", 8000, window_8k, 0.4f},
      {"shorter than the window uses what is there", 16000, {0.05f, -0.05f}, 0.4f},
      {"5 Hz window is one sample", 5, {1.0f, 0.1f}, 0.8f},
      {"RMS 0.125 reaches 1", 16000, std::vector<float>(1600, 0.125f), 1.0f},
      {"full scale never exceeds 1", 16000, {1.0f, -1.0f, 1.0f, -1.0f}, 1.0f},
      {"zero rate window raised to one sample", 0, {0.5f, 0.05f}, 0.4f},
      {"a non-number stays a non-number", 16000, {0.1f, nan}, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelSource source;
    SampleBuffer buffer = buffer_with(c.samples);
    set_level_source(source, LevelSourceContent{buffer, c.sample_rate});
    const float level = input_level(source);
    // A non-number compares unequal to everything, itself included, so it needs its own check.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(level));
    else
      EXPECT_NEAR(level, c.expected, 1e-4f);
  }
}

// Without a source, and behind a poisoned lock, the meter reads zero and no audio counts as
// arrived, even though the poisoned source still holds loud samples.
TEST(InputLevel, ZeroWithoutARecordingOrBehindAPoisonedLock) {
  LevelSource source;
  EXPECT_EQ(input_level(source), 0.0f);
  EXPECT_FALSE(audio_has_arrived(source));

  SampleBuffer buffer = buffer_with(std::vector<float>(100, 0.5f));
  set_level_source(source, LevelSourceContent{buffer, 16000});
  EXPECT_GT(input_level(source), 0.0f);
  EXPECT_TRUE(audio_has_arrived(source));

  LevelSource poisoned;
  SampleBuffer loud = buffer_with(std::vector<float>(100, 0.5f));
  set_level_source(poisoned, LevelSourceContent{loud, 16000});
  poison(poisoned);
  EXPECT_EQ(input_level(poisoned), 0.0f);
  EXPECT_FALSE(audio_has_arrived(poisoned));
  // A poisoned level source keeps its old content: the buffer reference stays.
  const long holders_before = loud.use_count();
  // Clearing is ignored on a poisoned source, so the count of holders must not drop.
  set_level_source(poisoned, std::nullopt);
  EXPECT_EQ(loud.use_count(), holders_before);
}

TEST(InputLevel, ClearingTheSourceLetsGoOfTheBuffer) {
  LevelSource source;
  SampleBuffer buffer = make_buffer();
  set_level_source(source, LevelSourceContent{buffer, 16000});
  // Two holders: the local variable and the level source. Clearing the source must drop its share,
  // or a finished recording would stay in memory.
  EXPECT_EQ(buffer.use_count(), 2);
  set_level_source(source, std::nullopt);
  EXPECT_EQ(buffer.use_count(), 1);
  EXPECT_EQ(input_level(source), 0.0f);
}

}  // namespace
}  // namespace tavrel::stt

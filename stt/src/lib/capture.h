#pragma once

// The capture path and the level meter.
//
// The capture callbacks run on the audio library's own thread for every block
// it delivers: each folds a frame of interleaved samples into one mono float
// and appends it to the recording's sample buffer. `input_level` turns the
// last 100 ms of that buffer into the 0..1 value that the page polls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio_host.h"
#include "guarded.h"

namespace tavrel::stt {

inline constexpr float I16_SCALE = 32767.0f;
inline constexpr float U16_SCALE = 65535.0f;
inline constexpr uint32_t LEVEL_WINDOW_DIVISOR = 10;
inline constexpr float LEVEL_GAIN = 8.0f;

// A recording stops growing after this many seconds of captured audio, so a
// recording that nobody stops cannot exhaust memory (at 48 kHz ten minutes
// are 110 MiB of samples) and always fits the recogniser's 32-bit count.
inline constexpr uint32_t MAX_RECORDING_SECONDS = 600;

// The mono samples of one recording, in capture order, shared between the
// worker, the stream's data callback and (while recording) the level source.
struct SampleBufferData {
  explicit SampleBufferData(size_t limit) : frame_limit(limit) {}
  Guarded<std::vector<float>> samples;
  // Frames beyond this count are not kept; see MAX_RECORDING_SECONDS.
  const size_t frame_limit;
};
using SampleBuffer = std::shared_ptr<SampleBufferData>;

SampleBuffer make_sample_buffer(uint32_t sample_rate);

struct LevelSourceContent {
  SampleBuffer buffer;
  uint32_t sample_rate = 0;
};
// Empty, or the buffer being filled with its sample rate.
using LevelSource = Guarded<std::optional<LevelSourceContent>>;

// What a data callback is bound to when the worker builds the stream.
struct CaptureBinding {
  SampleBuffer buffer;
  size_t channels = 1;
};

// Mono value of each frame: the mean of its channels (a short last frame is
// averaged over the samples it has). A poisoned buffer drops the block.
CaptureFlow capture_callback_f32(const CaptureBinding& binding, std::span<const float> block);
CaptureFlow capture_callback_i16(const CaptureBinding& binding, std::span<const int16_t> block);
CaptureFlow capture_callback_u16(const CaptureBinding& binding, std::span<const uint16_t> block);

// Writes a fault of a running stream to standard error; nothing else.
void stream_error_callback(const std::string& error_text);

// Publishes the buffer being filled (or nothing). Only the audio worker calls it.
void set_level_source(LevelSource& source, std::optional<LevelSourceContent> content);

// RMS of the last sample_rate/10 samples, times 8, clamped to 0..1 (a
// non-number stays a non-number). 0 when nothing records or a lock is poisoned.
float input_level(LevelSource& source);

}  // namespace tavrel::stt

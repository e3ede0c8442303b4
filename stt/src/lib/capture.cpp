/*
 * Turns blocks of interleaved microphone samples into one growing mono recording and measures how
 * loud its end is. The three typed callbacks share one template, which appends frames to the bound
 * `SampleBufferData` and reports `Complete` once its limit is reached. `input_level` and
 * `audio_has_arrived` reach the same buffer through the `LevelSource`, whose lock guards only
 * which buffer is current, not the samples in it.
 */
#include "capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrel::stt {

namespace {

float convert_sample(float sample) {
  return sample;
}
float convert_sample(int16_t sample) {
  return static_cast<float>(sample) / I16_SCALE;
}
// Unsigned samples have their silence at mid-range, so the 0..1 quotient is stretched and shifted:
// 0 becomes -1 and 65535 becomes 1.
float convert_sample(uint16_t sample) {
  return (static_cast<float>(sample) / U16_SCALE) * 2.0f - 1.0f;
}

template <typename Sample>
CaptureFlow append_mono_frames(const CaptureBinding& binding, std::span<const Sample> block) {
  SampleBufferData& buffer = *binding.buffer;
  buffer.count_block();
  const size_t stored = buffer.size();
  const size_t limit = buffer.frame_limit;
  if (stored >= limit)
    return CaptureFlow::Complete;

  const size_t channels = binding.channels == 0 ? 1 : binding.channels;
  const size_t room = limit - stored;
  float* out = buffer.writable_tail();
  size_t written = 0;
  // Stops at the end of the block or when the room runs out, whichever comes first. With 2
  // channels, a block of 5 samples gives 3 frames, the last one averaged over a single sample.
  for (size_t start = 0; start < block.size() && written < room; start += channels) {
    const size_t end = std::min(start + channels, block.size());
    float sum = -0.0f;
    for (size_t i = start; i < end; ++i)
      sum += convert_sample(block[i]);
    out[written++] = sum / static_cast<float>(end - start);
  }
  // One release store makes the whole block visible to the readers at once.
  buffer.publish(written);
  // `Complete` comes with the very block that fills the buffer: with a limit of 100 and 90 stored,
  // a mono block of 20 keeps 10 frames and ends the capture.
  return stored + written >= limit ? CaptureFlow::Complete : CaptureFlow::Continue;
}

}  // namespace

SampleBufferData::SampleBufferData(size_t limit)
    : frame_limit(limit), m_storage(std::make_unique_for_overwrite<float[]>(std::max<size_t>(limit, 1))) {}

SampleBuffer make_sample_buffer(uint32_t sample_rate) {
  // Widened before multiplying, so a high rate cannot wrap in 32 bits. 48000 Hz gives 28,800,000
  // frames; a rate of 0 counts as 1 and gives 600.
  const size_t limit = static_cast<size_t>(std::max<uint32_t>(sample_rate, 1)) *
                       static_cast<size_t>(MAX_RECORDING_SECONDS);
  return std::make_shared<SampleBufferData>(limit);
}

CaptureFlow capture_callback_f32(const CaptureBinding& binding, std::span<const float> block) {
  return append_mono_frames(binding, block);
}

CaptureFlow capture_callback_i16(const CaptureBinding& binding, std::span<const int16_t> block) {
  return append_mono_frames(binding, block);
}

CaptureFlow capture_callback_u16(const CaptureBinding& binding, std::span<const uint16_t> block) {
  return append_mono_frames(binding, block);
}

void stream_error_callback(const std::string& error_text) {
  std::fprintf(stderr, "[zel-stt] microphone stream error: %s\n", error_text.c_str());
}

void set_level_source(LevelSource& source, std::optional<LevelSourceContent> content) {
  auto current = source.lock();
  if (current.is_poisoned())
    return;  // The given buffer reference is let go when `content` ends.
  *current = std::move(content);
}

float input_level(LevelSource& source) {
  auto content = source.lock();
  if (content.is_poisoned())
    return 0.0f;
  const std::optional<LevelSourceContent>& current = *content;
  if (!current)
    return 0.0f;
  const LevelSourceContent& level = *current;
  if (level.buffer->is_full())
    return 0.0f;
  const std::span<const float> samples = level.buffer->frames();

  const size_t length = samples.size();
  size_t window = level.sample_rate / LEVEL_WINDOW_DIVISOR;
  if (window == 0)
    window = 1;
  // At 16000 Hz the window is 1600 samples; with only 500 captured, the mean covers those 500.
  const size_t start = length < window ? 0 : length - window;
  const size_t count = length - start;
  if (count == 0)
    return 0.0f;

  float sum = -0.0f;
  for (size_t i = start; i < length; ++i)
    sum += samples[i] * samples[i];
  // The gain brings an RMS of 0.125 to full scale; louder input is clamped below.
  const float level_value = std::sqrt(sum / static_cast<float>(count)) * LEVEL_GAIN;
  // Comparisons with a non-number are false, so a NaN passes through both
  // bounds unchanged; the level command turns it into null.
  float clamped = level_value;
  if (clamped < 0.0f)
    clamped = 0.0f;
  if (clamped > 1.0f)
    clamped = 1.0f;
  return clamped;
}

bool audio_has_arrived(LevelSource& source) {
  auto content = source.lock();
  if (content.is_poisoned())
    return false;
  const std::optional<LevelSourceContent>& current = *content;
  return current && current->buffer->blocks_received() > 0;
}

}  // namespace tavrel::stt

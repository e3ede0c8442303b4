#pragma once

// The capture path and the level meter.
//
// The capture callbacks run on the audio library's own thread for every block
// it delivers: each folds a frame of interleaved samples into one mono float
// and appends it to the recording's sample buffer. `input_level` turns the
// last 100 ms of that buffer into the 0..1 value that the page polls.

#include <atomic>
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
//
// The capture callback runs on the audio library's real-time thread, so it
// must never allocate, copy the recording or wait for a lock that another
// thread may hold. The buffer therefore reserves room for the longest
// recording once, when it is made (the operating system hands out the pages
// only as the callback first writes them, so a short recording costs only
// what it captured), and the callback is its one writer: it writes each
// block's frames past the published count and then publishes the new count
// with a release store. Readers see the frames below the count they load
// with acquire, which are never written again, so they need no lock either.
struct SampleBufferData {
  explicit SampleBufferData(size_t limit);
  SampleBufferData(const SampleBufferData&) = delete;
  SampleBufferData& operator=(const SampleBufferData&) = delete;

  // Frames beyond this count are not kept; see MAX_RECORDING_SECONDS.
  const size_t frame_limit;

  // The frames published so far, in capture order.
  std::span<const float> frames() const {
    return {m_storage.get(), m_published.load(std::memory_order_acquire)};
  }
  size_t size() const { return m_published.load(std::memory_order_acquire); }
  bool is_full() const { return size() >= frame_limit; }
  // Blocks the library has delivered, counted even when they found the
  // recording full or empty: "audio has arrived" once this is above zero.
  uint64_t blocks_received() const { return m_blocks.load(std::memory_order_acquire); }

  // Only the capture callbacks write; see capture.cpp.
  float* writable_tail() { return m_storage.get() + m_published.load(std::memory_order_relaxed); }
  void publish(size_t added) {
    m_published.store(m_published.load(std::memory_order_relaxed) + added,
                      std::memory_order_release);
  }
  void count_block() { m_blocks.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::unique_ptr<float[]> m_storage;
  std::atomic<size_t> m_published{0};
  std::atomic<uint64_t> m_blocks{0};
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
// averaged over the samples it has). They take no lock and allocate nothing.
CaptureFlow capture_callback_f32(const CaptureBinding& binding, std::span<const float> block);
CaptureFlow capture_callback_i16(const CaptureBinding& binding, std::span<const int16_t> block);
CaptureFlow capture_callback_u16(const CaptureBinding& binding, std::span<const uint16_t> block);

// Writes a fault of a running stream to standard error; nothing else.
void stream_error_callback(const std::string& error_text);

// Publishes the buffer being filled (or nothing). Only the audio worker calls it.
void set_level_source(LevelSource& source, std::optional<LevelSourceContent> content);

// RMS of the last sample_rate/10 samples, times 8, clamped to 0..1 (a
// non-number stays a non-number). 0 when nothing records, when the level
// source's lock is poisoned, and once the recording has reached its length
// limit (the meter then stops rather than freezing on the last window). It
// never waits for the capture: it reads the published frames without a lock.
float input_level(LevelSource& source);

// Whether the recording in the level source has received its first block
// from the audio library; false when nothing records.
bool audio_has_arrived(LevelSource& source);

}  // namespace tavrel::stt

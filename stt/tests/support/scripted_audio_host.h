#pragma once

// An audio input library whose answers a test scripts: a device or none, a
// configuration or an error, a build or play failure, blocks that the
// "capture thread" delivers once the stream plays, and a play that hangs
// until the test lets it go (a stuck worker).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stt/src/lib/audio_host.h"

namespace tavrel::stt::testing {

struct AudioScript {
  bool has_device = true;
  std::optional<std::string> config_error;
  InputConfig config{1, 48000, SampleFormat::F32};
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
  // Blocks of raw interleaved samples of the config's format, delivered in
  // order on play. A real library delivers blocks as soon as a stream plays,
  // so the default is one empty block: audio has arrived, nothing was captured.
  std::vector<std::vector<uint8_t>> blocks{std::vector<uint8_t>{}};
  // Report this fault through the error callback after the blocks.
  std::optional<std::string> stream_fault;
  // When set, play() waits until release_stuck_play() is called.
  bool play_hangs = false;
};

class ScriptedAudioHost final : public AudioHost {
 public:
  explicit ScriptedAudioHost(AudioScript script = {}) : m_script(std::move(script)) {}

  std::unique_ptr<InputDevice> default_input_device() override;

  void set_script(AudioScript script);
  AudioScript script();

  // Lets a hanging play() go on.
  void release_stuck_play();
  void wait_until_play_hangs();

  // Counters the tests read.
  std::atomic<int> streams_alive{0};
  std::atomic<int> streams_built{0};
  std::atomic<int> blocks_delivered{0};

  // The play gate, shared with the streams.
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool play_released = false;
  bool play_waiting = false;

 private:
  std::mutex m_mutex;
  AudioScript m_script;
};

// Raw bytes of typed samples, for AudioScript::blocks.
template <typename Sample>
std::vector<uint8_t> raw_block(const std::vector<Sample>& samples) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  return std::vector<uint8_t>(bytes, bytes + samples.size() * sizeof(Sample));
}

}  // namespace tavrel::stt::testing

/*
 * Plays an AudioScript through the audio host interfaces, so tests can drive the recording code
 * without a sound device. The host hands out a device with a copy of the script, the device builds
 * a stream from it, and play() starts a thread that feeds the blocks to the data callback.
 * Counters and the play gate live in the host, which therefore has to outlive its devices and
 * streams.
 */
#include "support/scripted_audio_host.h"

#include <thread>

namespace tavrel::stt::testing {

namespace {

size_t sample_size(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
    case SampleFormat::U8:
      return 1;
    case SampleFormat::I16:
    case SampleFormat::U16:
      return 2;
    case SampleFormat::I32:
    case SampleFormat::U32:
    case SampleFormat::F32:
      return 4;
    default:
      return 8;
  }
}

class ScriptedStream final : public InputStream {
 public:
  ScriptedStream(ScriptedAudioHost& host, AudioScript script, DataCallback on_data,
                 ErrorCallback on_error)
      : m_host(host),
        m_script(std::move(script)),
        m_on_data(std::move(on_data)),
        m_on_error(std::move(on_error)) {
    ++m_host.streams_alive;
    ++m_host.streams_built;
  }

  // Stops and joins the capture thread before the members it uses go away. streams_alive drops
  // last, so a count of 0 means that the thread has ended too.
  ~ScriptedStream() override {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    if (m_capture.joinable())
      m_capture.join();
    --m_host.streams_alive;
  }

  Status play() override {
    // Announces the hang first, so wait_until_play_hangs() can return, then blocks. play_released
    // stays true once set, so later hanging plays pass straight through.
    if (m_script.play_hangs) {
      std::unique_lock lock(m_host.gate_mutex);
      m_host.play_waiting = true;
      m_host.gate_changed.notify_all();
      m_host.gate_changed.wait(lock, [&] { return m_host.play_released; });
    }
    if (m_script.play_error)
      return make_error(*m_script.play_error);
    m_capture = std::thread([this] { run_capture(); });
    return Status::ok();
  }

 private:
  void run_capture() {
    const size_t size = sample_size(m_script.config.format);
    for (const auto& block : m_script.blocks) {
      // The count is in samples over all channels, not frames: 192000 bytes of I16 are 96000
      // samples. A block answered with Complete ends the delivery and is not counted, but a
      // scripted fault is still reported.
      if (m_on_data(block.data(), block.size() / size) == CaptureFlow::Complete)
        break;
      ++m_host.blocks_delivered;
    }
    if (m_script.stream_fault)
      m_on_error(*m_script.stream_fault);
    // A real capture thread keeps running until the stream is released.
    std::unique_lock lock(m_mutex);
    // The predicate covers a stop that was set before this wait began.
    m_changed.wait(lock, [&] { return m_stopping; });
  }

  ScriptedAudioHost& m_host;
  AudioScript m_script;
  DataCallback m_on_data;
  ErrorCallback m_on_error;
  std::thread m_capture;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopping = false;
};

class ScriptedDevice final : public InputDevice {
 public:
  ScriptedDevice(ScriptedAudioHost& host, AudioScript script)
      : m_host(host), m_script(std::move(script)) {}

  Result<InputConfig> default_input_config() override {
    if (m_script.config_error)
      return make_error(*m_script.config_error);
    return m_script.config;
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override {
    if (m_script.build_error)
      return make_error(*m_script.build_error);
    AudioScript script = m_script;
    // The caller's config replaces the scripted one, so the sample size follows the format that
    // was asked for.
    script.config = config;
    return std::unique_ptr<InputStream>(
        std::make_unique<ScriptedStream>(m_host, script, std::move(on_data), std::move(on_error)));
  }

 private:
  ScriptedAudioHost& m_host;
  AudioScript m_script;
};

}  // namespace

std::unique_ptr<InputDevice> ScriptedAudioHost::default_input_device() {
  // A snapshot: a later set_script() affects only devices requested after it.
  AudioScript current = script();
  if (!current.has_device)
    return nullptr;
  return std::make_unique<ScriptedDevice>(*this, current);
}

void ScriptedAudioHost::set_script(AudioScript script) {
  std::lock_guard lock(m_mutex);
  m_script = std::move(script);
}

AudioScript ScriptedAudioHost::script() {
  std::lock_guard lock(m_mutex);
  return m_script;
}

void ScriptedAudioHost::release_stuck_play() {
  {
    std::lock_guard lock(gate_mutex);
    play_released = true;
  }
  gate_changed.notify_all();
}

void ScriptedAudioHost::wait_until_play_hangs() {
  std::unique_lock lock(gate_mutex);
  // play_waiting is not reset, so after the first hang this returns at once.
  gate_changed.wait(lock, [&] { return play_waiting; });
}

}  // namespace tavrel::stt::testing

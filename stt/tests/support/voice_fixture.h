#pragma once

// A VoiceInput over a temporary "models" folder, with the test holding the
// receiving end of the worker channel (or a scripted worker behind it).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/tests/test_support.h"
#include "stt/src/lib/audio_worker.h"
#include "stt/src/lib/voice_input.h"
#include "support/scripted_audio_host.h"

namespace tavrel::stt::testing {

// A small model description: its "file" is any content of this many bytes.
inline ModelDescription small_model(uint64_t bytes = 1000,
                                    std::string sha256 = std::string(64, 'a')) {
  return ModelDescription{"http://127.0.0.1:9/unused", bytes, std::move(sha256), std::nullopt};
}

// The helpers of every native suite, under the names the dictation tests use.
using tavrel::testing::eventually;
using tavrel::testing::read_file;
using tavrel::testing::TempFolder;
using tavrel::testing::write_file;

inline void set_mtime_ms(const std::filesystem::path& path, uint64_t ms) {
  const std::chrono::sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds(ms)};
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(at));
}

// The worker thread runs on a scripted audio host; stop() closes the channel
// and waits for the thread, which a test may also do to model a gone worker.
class VoiceFixture {
 public:
  explicit VoiceFixture(ModelDescription model = small_model(), AudioScript script = {})
      : host(std::move(script)) {
    auto [sender, receiver] = make_channel<WorkerCommand>();
    auto recording = std::make_shared<RecordingFlag>(false);
    auto level_source = std::make_shared<LevelSource>();
    auto limit_hook = std::make_shared<RecordingLimitHook>();
    m_worker =
        std::thread([this, r = std::move(receiver), recording, level_source, limit_hook]() mutable {
          audio_worker_main(std::move(r), recording, level_source, host, limit_hook);
        });
    voice = std::make_shared<VoiceInput>(std::move(sender), dir / "models", recording, level_source,
                                         std::move(model));
    voice->recording_limit_hook = std::move(limit_hook);
  }
  ~VoiceFixture() {
    host.release_stuck_play();
    stop_worker();
  }

  // Ends the worker: every sender goes, so the worker sees its channel closed.
  void stop_worker() {
    if (voice)
      voice->worker_commands = Sender<WorkerCommand>();
    if (m_worker.joinable())
      m_worker.join();
  }

  // Writes the model file and a matching verification record.
  void install_verified_model(const std::string& content) {
    write_file(voice->model_path, content);
    set_mtime_ms(voice->model_path, 1797648822123);
    write_file(voice->verification_record_path, voice->model.sha256 + "\n1797648822123\n");
  }

  TempFolder dir;
  ScriptedAudioHost host;
  std::shared_ptr<VoiceInput> voice;

 private:
  std::thread m_worker;
};

}  // namespace tavrel::stt::testing

#pragma once

// The one shared record of dictation, and the status records built from it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "audio_worker.h"
#include "model_header.h"
#include "capture.h"
#include "channel.h"
#include "platform/result.h"
#include "platform/voice_compat.h"

namespace tavrel::stt {

inline constexpr std::string_view MODEL_FILE_NAME = "ggml-base.en.bin";
inline constexpr std::string_view MODEL_LABEL = "Whisper Base English (local)";
inline constexpr uint64_t MODEL_BYTES = 147964211;
inline constexpr std::string_view MODEL_SHA256 =
    "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002";
inline constexpr std::string_view MODEL_URL =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin";

// Where the model comes from and what it must be. Production uses the
// constants above; tests describe a small model of their own.
struct ModelDescription {
  std::string url;
  uint64_t bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal characters
  // The hyper-parameters the file must have; none for a test model, which is
  // then only checked for what whisper.cpp can load.
  std::optional<WhisperHyperParameters> layout;
};

ModelDescription production_model();

// The companions of the model file: the extension "bin" replaced by a longer one.
std::filesystem::path model_companion_path(const std::filesystem::path& model_path,
                                           std::string_view extension);

struct VoiceInput {
  VoiceInput(Sender<WorkerCommand> worker_commands, const std::filesystem::path& models_dir,
             std::shared_ptr<RecordingFlag> recording, std::shared_ptr<LevelSource> level_source,
             ModelDescription model = production_model());
  VoiceInput(const VoiceInput&) = delete;
  VoiceInput& operator=(const VoiceInput&) = delete;

  Sender<WorkerCommand> worker_commands;
  const std::filesystem::path model_path;
  const std::filesystem::path verification_record_path;
  const std::filesystem::path test_marker_path;
  std::shared_ptr<RecordingFlag> recording;
  std::shared_ptr<LevelSource> level_source;
  std::atomic<bool> download_in_progress{false};
  std::atomic<bool> cancel_download{false};
  const ModelDescription model;
  // Set by the host once at set-up: how the page learns that a recording has
  // reached its length limit. Shared with the audio worker.
  std::shared_ptr<RecordingLimitHook> recording_limit_hook = std::make_shared<RecordingLimitHook>();
  // The helper program that runs the recogniser in a process of its own; set
  // by the host at set-up. Empty: the recogniser runs in this process.
  std::filesystem::path transcriber;

  std::filesystem::path partial_path() const;
};

// Creates the dictation state as the host's set-up does: the worker's command
// channel, the recording flag and the level source, the audio worker thread
// (started once, detached, never waited for; it ends when every sender has
// gone), then the VoiceInput behind a shared pointer. The folder "models" is
// not created here. Throws std::system_error when the thread cannot start.
std::shared_ptr<VoiceInput> create_voice_input(const std::filesystem::path& models_dir,
                                               ModelDescription model = production_model());

struct VoiceInputStatus {
  bool recording = false;
  bool model_installed = false;
  bool model_verified = false;
  bool test_passed = false;
  bool download_in_progress = false;
  std::string model_name;
  uint64_t model_bytes = 0;
};

// Never fails: every check that cannot be made reads as false.
VoiceInputStatus voice_input_status(VoiceInput& voice);

// The ten keys, always all of them, in their fixed order.
nlohmann::ordered_json dictation_status(VoiceInput& voice);
nlohmann::ordered_json make_dictation_status(const VoiceInputStatus& status,
                                             const platform::VoiceCompatibility& compatibility);
// Compact JSON text; an error when a text field cannot be written as JSON.
Result<std::string> serialize_dictation_status(const nlohmann::ordered_json& status);

// Whether a verification record's text matches the digest and the model's
// modification time (milliseconds since 1970).
bool verification_record_matches(std::string_view record, std::string_view expected_sha256,
                                 std::optional<uint64_t> model_mtime_ms);

// The model file's modification time in whole milliseconds since 1970, or
// nothing when it cannot be read or lies before 1970.
std::optional<uint64_t> modification_time_ms(const std::filesystem::path& path);

float input_level(VoiceInput& voice);

}  // namespace tavrel::stt

#pragma once

// Fetches the voice model into the folder "models", reports progress, can be
// cancelled while bytes arrive, checks size and SHA-256, installs the model
// under its name and records its verification. One download at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "voice_input.h"

namespace tavrel::stt {

inline constexpr std::string_view DOWNLOAD_PROGRESS_EVENT = "dictation-download-progress";
inline constexpr size_t DOWNLOAD_CHUNK_BYTES = 65536;
inline constexpr uint64_t PROGRESS_STEP_BYTES = 524288;
inline constexpr std::chrono::seconds DOWNLOAD_CONNECT_TIMEOUT{30};
inline constexpr std::chrono::seconds DOWNLOAD_READ_TIMEOUT{30};
inline constexpr long DOWNLOAD_MAX_REDIRECTS = 5;

// Receives each payload of "dictation-download-progress"; the host sends it
// to every window. Whatever it throws is ignored.
using DownloadProgressEmitter = std::function<void(const nlohmann::ordered_json& payload)>;

// {downloaded_bytes, total_bytes} in that order.
nlohmann::ordered_json make_download_progress(uint64_t downloaded_bytes, uint64_t total_bytes);

// Clears both download flags, `download_in_progress` first, however the job
// ends: a flag left set would refuse every later download until a restart.
class DownloadFlagsGuard {
 public:
  explicit DownloadFlagsGuard(VoiceInput& voice) : m_voice(voice) {}
  DownloadFlagsGuard(const DownloadFlagsGuard&) = delete;
  DownloadFlagsGuard& operator=(const DownloadFlagsGuard&) = delete;
  ~DownloadFlagsGuard();

 private:
  VoiceInput& m_voice;
};

// The job behind download_dictation_model. Both download flags are cleared on
// every way out of it once it has taken `download_in_progress`, exceptions
// included.
Result<nlohmann::ordered_json> download_model_task(VoiceInput& voice,
                                                   const DownloadProgressEmitter& emit_progress);

}  // namespace tavrel::stt

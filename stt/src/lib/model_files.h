#pragma once

// Checks and small writes on the voice model files: the full size and
// SHA-256 check, the verification record, the test marker and removal.

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "voice_input.h"

namespace tavrel::stt {

inline constexpr size_t HASH_CHUNK_BYTES = 131072;

// Size first (a wrong size is refused without reading the file), then the
// SHA-256 of the whole file against the expected digest.
Status verify_model_file(const std::filesystem::path& path, const ModelDescription& model);

// The SHA-256 of a whole file as 64 lower-case hexadecimal characters,
// read in HASH_CHUNK_BYTES pieces through one buffer.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// Two lines: the expected digest and the model's modification time in
// milliseconds since 1970, each ended by a line feed. Written in place.
Status write_verification_record(const std::filesystem::path& model_path,
                                 const std::filesystem::path& verification_record_path,
                                 const ModelDescription& model);

// Writes "ready" to the test marker once the model is verified.
Status mark_test_passed(VoiceInput& voice);

// Stops a running download and a recording, then removes the model, the
// partial download, the record and the marker, in that order.
Status delete_model_files(VoiceInput& voice);

// The job behind verify_dictation_model: check, record, answer the status.
Result<nlohmann::ordered_json> verify_model_task(VoiceInput& voice);

}  // namespace tavrel::stt

#pragma once

// Speech to text with whisper.cpp, on the processor only.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model_header.h"
#include "platform/result.h"

namespace tavrel::stt {

inline constexpr std::string_view kEmptyInput =
    "Could not transcribe the recording: Input sample buffer was empty.";

// What transcribe_16k checks before the model reaches whisper.cpp: the file
// exists, its path is text, and its structure is sound (and has `layout`).
Status check_model_before_loading(const std::filesystem::path& model_path,
                                  const std::optional<WhisperHyperParameters>& layout);

// Loads the model afresh, recognises English in 16 kHz mono samples and
// returns the segment texts joined, trimmed of white space at both ends.
// Everything the library allocated is freed before it returns. The model's
// structure is checked first (against `layout` when given), so that a
// damaged file is reported instead of reaching whisper.cpp.
Result<std::string> transcribe_16k(std::span<const float> samples,
                                   const std::filesystem::path& model_path,
                                   const std::optional<WhisperHyperParameters>& layout = {});

}  // namespace tavrel::stt

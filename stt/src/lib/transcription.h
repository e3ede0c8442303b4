#pragma once

// Speech to text with whisper.cpp, on the processor only.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "model_header.h"
#include "platform/result.h"

namespace tavrel::stt {

// Loads the model afresh, recognises English in 16 kHz mono samples and
// returns the segment texts joined, trimmed of white space at both ends.
// Everything the library allocated is freed before it returns. The model's
// structure is checked first (against `layout` when given), so that a
// damaged file is reported instead of reaching whisper.cpp.
Result<std::string> transcribe_16k(std::span<const float> samples,
                                   const std::filesystem::path& model_path,
                                   const std::optional<WhisperHyperParameters>& layout = {});

}  // namespace tavrel::stt

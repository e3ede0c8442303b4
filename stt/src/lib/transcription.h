#pragma once

// Speech to text with whisper.cpp, on the processor only.

#include <filesystem>
#include <span>
#include <string>

#include "platform/result.h"

namespace tavrel::stt {

// Loads the model afresh, recognises English in 16 kHz mono samples and
// returns the segment texts joined, trimmed of white space at both ends.
// Everything the library allocated is freed before it returns.
Result<std::string> transcribe_16k(std::span<const float> samples,
                                   const std::filesystem::path& model_path);

}  // namespace tavrel::stt

#pragma once

// The recogniser in a process of its own.
//
// whisper.cpp ends its process on faults it does not expect (an assertion, a
// division by zero, a failed allocation inside ggml). The structure check of
// model_header.h refuses every damaged header it knows of, but a fault that
// the check cannot foresee must not take the window down with it. So the host
// runs the recognition in a small helper program beside it: the helper reads
// the samples on its standard input, transcribes them with the same code and
// writes its answer on its standard output. When the helper ends abnormally,
// the dictation fails with a sentence and the host goes on.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model_header.h"
#include "platform/result.h"

namespace tavrel::stt {

inline constexpr std::string_view TRANSCRIBER_NAME = "tavrel-stt-transcribe";

// The helper beside the running program, or an empty path when there is none
// (the recognition then runs in the host's own process).
std::filesystem::path transcriber_beside_program();

// Checks the model's structure here, then lets the helper at `helper`
// transcribe 16 kHz mono samples with it; the answers are transcribe_16k's.
Result<std::string> transcribe_16k_in_helper(const std::filesystem::path& helper,
                                             std::span<const float> samples,
                                             const std::filesystem::path& model_path,
                                             const std::optional<WhisperHyperParameters>& layout);

// The helper program's body: `tavrel-stt-transcribe MODEL_PATH`.
int transcriber_main(int argc, char** argv);

}  // namespace tavrel::stt

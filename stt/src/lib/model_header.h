#pragma once

// The structure check of a whisper model file, made before the file reaches
// whisper.cpp.
//
// The status trusts a model by its size, its modification time and the
// verification record, so a file changed in place afterwards still counts as
// verified. whisper.cpp trusts the file's header: a header with zero
// attention heads makes it divide by zero, an unknown weight type or a huge
// mel band count makes it abort, and a table that promises more tensor data
// than the file holds makes it read past what it allocated. Any of these
// would end the whole program, not just the dictation. The check walks the
// header, the mel filters, the vocabulary and the tensor table (skipping the
// tensor data) and refuses every value whisper.cpp could not load safely.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace tavrel::stt {

// The hyper-parameters at the start of a whisper model file, in file order.
struct WhisperHyperParameters {
  int32_t n_vocab = 0;
  int32_t n_audio_ctx = 0;
  int32_t n_audio_state = 0;
  int32_t n_audio_head = 0;
  int32_t n_audio_layer = 0;
  int32_t n_text_ctx = 0;
  int32_t n_text_state = 0;
  int32_t n_text_head = 0;
  int32_t n_text_layer = 0;
  int32_t n_mels = 0;
  int32_t ftype = 0;
  bool operator==(const WhisperHyperParameters&) const = default;
};

// The hyper-parameters of the English base model, the one the app downloads.
WhisperHyperParameters base_en_hyper_parameters();

// The file's sentence when the model is damaged.
std::string damaged_model_text(const std::string& what);

// Success when the file at `path` is a whisper model that whisper.cpp can
// load without harm (and, when `expected` is given, has exactly those
// hyper-parameters); otherwise the text for the page, which names the
// damage and offers the repair.
Status check_model_structure(const std::filesystem::path& path,
                             const std::optional<WhisperHyperParameters>& expected);

}  // namespace tavrel::stt

#pragma once

// Writes model files in the ggml whisper format with generated weights.
//
// No real speech model can be fetched on a build machine, so the tests and
// the benchmark make their own: the same layout, hyper-parameters and tensor
// set that whisper.cpp loads, filled with seeded pseudo-random values. With
// `Weights::FixedText` the decoder's final layer norm is pinned and its
// output rows are set so that every transcription is one chosen token and
// then the end of text; that makes the recogniser's output known in advance
// (for example bytes that are not UTF-8).

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavrel::stt::tools {

struct ModelShape {
  int32_t n_vocab = 51864;
  int32_t n_audio_ctx = 1500;
  int32_t n_audio_state = 64;
  int32_t n_audio_head = 2;
  int32_t n_audio_layer = 1;
  int32_t n_text_ctx = 448;
  int32_t n_text_state = 64;
  int32_t n_text_head = 2;
  int32_t n_text_layer = 1;
  int32_t n_mels = 80;
};

// A few megabytes; loads and runs in well under a second.
ModelShape tiny_shape();
// The dimensions of the English base model (about 148 MB in 16-bit floats).
ModelShape base_en_shape();

enum class Weights { Random, FixedText };

struct ModelRecipe {
  ModelShape shape = tiny_shape();
  uint32_t seed = 1;
  Weights weights = Weights::Random;
  // For FixedText: the bytes of the one token that every transcription yields.
  std::string fixed_token_text = " hello";
};

// The id of the token that FixedText yields.
inline constexpr int32_t FIXED_TOKEN_ID = 100;

// Returns an empty string on success, else what went wrong.
std::string write_model(const std::filesystem::path& path, const ModelRecipe& recipe);

}  // namespace tavrel::stt::tools

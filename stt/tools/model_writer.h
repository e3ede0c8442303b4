#pragma once

// Writes model files in the ggml whisper format with generated weights.
//
// No real speech model can be fetched on a build machine, so the tests and
// the benchmark make their own: the same layout, hyper-parameters and tensor
// set that whisper.cpp loads, filled with seeded pseudo-random values. With
// `Weights::RepeatToken` the decoder's final layer norm is pinned so that
// every step predicts one chosen text token; that makes the recogniser's
// output known in advance (for example bytes that are not UTF-8).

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

enum class Weights { Random, RepeatToken };

struct ModelRecipe {
  ModelShape shape = tiny_shape();
  uint32_t seed = 1;
  Weights weights = Weights::Random;
  // For RepeatToken: the bytes of the token that every step predicts.
  std::string repeated_token_text = " hello";
};

// The id of the token that RepeatToken predicts.
inline constexpr int32_t REPEATED_TOKEN_ID = 100;

// Returns an empty string on success, else what went wrong.
std::string write_model(const std::filesystem::path& path, const ModelRecipe& recipe);

}  // namespace tavrel::stt::tools

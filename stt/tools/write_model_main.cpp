// tavrel-stt-write-model OUT [--base] [--seed N] [--fixed-text TEXT]
//
// Writes a whisper-format model with generated weights: tiny by default, or
// with the English base model's dimensions (--base). --fixed-text makes every
// transcription of the model come out as TEXT.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "stt/tools/model_writer.h"

int main(int argc, char** argv) {
  using namespace tavrel::stt::tools;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT [--base] [--seed N] [--fixed-text TEXT]\n", argv[0]);
    return 2;
  }
  ModelRecipe recipe;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--base") {
      recipe.shape = base_en_shape();
    } else if (option == "--seed" && i + 1 < argc) {
      recipe.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (option == "--fixed-text" && i + 1 < argc) {
      recipe.weights = Weights::FixedText;
      recipe.fixed_token_text = argv[++i];
    } else {
      std::fprintf(stderr, "unknown option: %s\n", option.c_str());
      return 2;
    }
  }
  std::string failure = write_model(argv[1], recipe);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  return 0;
}

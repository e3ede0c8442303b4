// The dictation module's place in setup: its state, its audio worker thread
// and the model paths under state_dir()/"models", registered as the one
// managed VoiceInput.

#include "src/lib/dictation_commands.h"
#include "src/lib/dictation_model_source.h"
#include "src/lib/setup.h"
#include "src/lib/state_dir.h"

namespace tavrel {

void prepare_dictation(AppHandle& app) {
  const std::filesystem::path models = state_dir() / "models";
  std::shared_ptr<stt::VoiceInput> voice;
  if constexpr (build::kUseTestModelSource) {
    voice = stt::create_voice_input(
        models, stt::ModelDescription{std::string(build::kTestModelUrl), build::kTestModelBytes,
                                      std::string(build::kTestModelSha256)});
  } else {
    voice = setup_dictation(models);
  }
  app.states.manage(std::move(voice));
}

}  // namespace tavrel

// The dictation module's place in setup: its state, its audio worker thread
// and the model paths under state_dir()/"models", registered as the one
// managed VoiceInput.

#include "src/lib/dictation_commands.h"
#include "src/lib/dictation_model_source.h"
#include "src/lib/setup.h"
#include "src/lib/state_dir.h"
#include "stt/src/lib/transcriber_process.h"

namespace tavrel {

void prepare_dictation(AppHandle& app) {
  const std::filesystem::path models = state_dir() / "models";
  std::shared_ptr<stt::VoiceInput> voice;
  if constexpr (build::kUseTestModelSource) {
    voice = stt::create_voice_input(
        models, stt::ModelDescription{std::string(build::kTestModelUrl), build::kTestModelBytes,
                                      std::string(build::kTestModelSha256), std::nullopt});
  } else {
    voice = setup_dictation(models);
  }
  // At the length limit the capture stops by itself; the page is told so
  // that it ends the recording as a stop would and offers its text. The hook
  // runs on the audio thread, and the webviews are the event loop's.
  desktop::Desktop& desktop = app.desktop;
  *voice->recording_limit_hook->lock() = [&desktop] {
    desktop.post([&desktop] {
      desktop.emit(std::string(stt::RECORDING_ENDED_EVENT),
                   nlohmann::ordered_json{{"reason", "length_limit"}});
    });
  };
  // The recogniser runs in the helper beside the program when it is there,
  // so that a fault inside whisper.cpp cannot end the window.
  voice->transcriber = stt::transcriber_beside_program();
  app.states.manage(std::move(voice));
}

}  // namespace tavrel

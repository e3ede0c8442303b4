#pragma once

// The setup step: runs once on the event loop thread when the loop is ready,
// before any window exists. It starts the local server, registers the
// managed states, restores keep-awake, prepares dictation, and creates the
// main window and the tray.

#include <cstdint>
#include <string>

#include "src/lib/app_state.h"

namespace tavrel {

// What start-up hands to setup, which owns it from then on.
struct SetupValues {
  std::string token;
  std::string init_script;
  uint16_t port = 0;
};

Status setup_app(AppHandle& app, const SetupValues& values);

// The place where the dictation module creates its state: the audio
// worker's command channel, the recording flag and the level source, the
// audio worker thread, the model paths under state_dir()/"models", and the
// VoiceInput registered as a managed state. Setup calls it after keep-awake
// is restored and before the main window exists. (src/lib/dictation_setup.cpp)
void prepare_dictation(AppHandle& app);

}  // namespace tavrel

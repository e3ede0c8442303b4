#pragma once

// A host with every managed state the commands reach, over the fake
// desktop, and a helper that sends one command the way the bridge does and
// plays the event loop until it is answered.

#include <gtest/gtest.h>

#include "platform/tests/test_support.h"
#include "src/lib/async_runtime.h"
#include "src/lib/command_router.h"
#include "src/lib/dictation_commands.h"
#include "src/lib/keep_awake.h"
#include "src/lib/main_window.h"
#include "src/lib/start_at_login.h"
#include "src/lib/state_dir.h"
#include "src/tests/app_fixture.h"
#include "src/tests/recording_system.h"

namespace tavrel::testing {

// A model address where nothing listens: every download fails at once.
inline stt::ModelDescription unreachable_model() {
  return stt::ModelDescription{"http://127.0.0.1:9/ggml-base.en.bin", 1024, std::string(64, '0'),
                              std::nullopt};
}

struct CommandHost {
  TempFolder state;
  ScopedEnvironment environment;
  FakeDesktop desktop;
  context::AppContext context = app_context_without_assets();
  AwakeRecorder awake;
  std::shared_ptr<FakeStartAtLogin::State> login = std::make_shared<FakeStartAtLogin::State>();
  // The handle and the states come after everything a task may reach, so
  // that they go first: the runtime ends, and waits for the tasks still
  // running, while the desktop, the context and the recorders are all there.
  // The handle only binds the states here; nothing reads it before they
  // are built.
  AppHandle app{desktop, states, context};
  ManagedStates states;
  std::shared_ptr<AsyncRuntime> runtime;
  std::shared_ptr<stt::VoiceInput> voice;

  explicit CommandHost(RuntimeOptions runtime_options = {1, 8, std::chrono::milliseconds(1000)}) {
    environment.set(kStateDirVariable, state.path().string());
    (void)create_main_window(app, "");
    runtime = std::make_shared<AsyncRuntime>(runtime_options);
    states.manage(runtime);
    states.manage(std::make_shared<KeepAwake>(awake.factory(), std::chrono::hours(24)));
    states.manage(std::make_shared<AutostartManager>(std::make_unique<FakeStartAtLogin>(login)));
    voice = stt::create_voice_input(state.path() / "models", unreachable_model());
    states.manage(voice);
  }

  ~CommandHost() {
    if (auto keep_awake = states.get<KeepAwake>())
      stop_keep_awake(*keep_awake);
  }

  desktop::CommandRequest request(const std::string& command, desktop::Json arguments,
                                  std::vector<desktop::CommandAnswer>& answers,
                                  const std::string& window = "main",
                                  const std::string& page = "tavrel://localhost/") {
    auto made = desktop.make_request(command, std::move(arguments), answers);
    made.window_label = window;
    made.page_url = page;
    return made;
  }

  desktop::CommandAnswer call(const std::string& command,
                              desktop::Json arguments = desktop::Json::object(),
                              const std::string& window = "main",
                              const std::string& page = "tavrel://localhost/") {
    std::vector<desktop::CommandAnswer> answers;
    route_command(app, request(command, std::move(arguments), answers, window, page));
    EXPECT_TRUE(desktop.run_posted_until([&] { return !answers.empty(); }))
        << command << " was never answered";
    desktop.run_posted();
    EXPECT_EQ(answers.size(), 1u) << command << " must be answered exactly once";
    return answers.empty() ? desktop::CommandAnswer::failure_text("no answer") : answers.front();
  }
};

}  // namespace tavrel::testing

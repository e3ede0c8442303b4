#include "src/lib/setup.h"

#include <cstdio>

#include "src/lib/keep_awake.h"
#include "src/lib/main_window.h"
#include "src/lib/server_launch.h"
#include "src/lib/state_dir.h"

namespace tavrel {

Status setup_app(AppHandle& app, const SetupValues& values) {
  // The main window comes first: its page load starts the webview's own
  // processes, which take longer to come up than anything below, so the
  // server's launch, keep-awake and dictation are done while they start
  // rather than before. The page asks the server for nothing before its
  // process runs, and no command reaches the states registered below before
  // setup has returned: commands arrive through the event loop, which setup
  // holds until then. A window that cannot be made ends setup before any
  // server is started.
  TRY_STATUS(create_main_window(app, values.init_script));

  // Find, describe and start the local server.
  std::filesystem::path program =
      find_server_executable(app.desktop.resource_dir(), os::executable_path());
  auto child = launch_server({program, values.port, values.token}, state_dir());
  auto server = std::make_shared<ServerProcess>();
  if (child.is_ok())
    server->child = std::move(child.value());
  else
    std::fprintf(stderr, "[fernwick] failed to start server sidecar: %s\n", child.error().c_str());
  // The server's handle, for the exit.
  app.states.manage(server);

  // Keep-awake, restored from desktop.json.
  auto keep_awake = std::make_shared<KeepAwake>();
  app.states.manage(keep_awake);
  restore_keep_awake(*keep_awake, state_dir());

  // Dictation.
  prepare_dictation(app);

  // The tray.
  TRY_STATUS(create_tray(app));
  return Status::ok();
}

}  // namespace tavrel

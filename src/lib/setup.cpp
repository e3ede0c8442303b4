#include "src/lib/setup.h"

#include <cstdio>

#include "src/lib/keep_awake.h"
#include "src/lib/main_window.h"
#include "src/lib/server_launch.h"
#include "src/lib/state_dir.h"

namespace tavrel {

Status setup_app(AppHandle& app, const SetupValues& values) {
  // 1-5: find, describe and start the local server.
  std::filesystem::path program =
      find_server_executable(app.desktop.resource_dir(), os::executable_path());
  auto child = launch_server({program, values.port, values.token}, state_dir());
  auto server = std::make_shared<ServerProcess>();
  if (child.is_ok())
    server->child = std::move(child.value());
  else
    std::fprintf(stderr, "[fernwick] failed to start server sidecar: %s\n", child.error().c_str());
  // 6: the server's handle, for the exit.
  app.states.manage(server);

  // 7: keep-awake, restored from desktop.json.
  auto keep_awake = std::make_shared<KeepAwake>();
  app.states.manage(keep_awake);
  restore_keep_awake(*keep_awake, state_dir());

  // 8: dictation.
  prepare_dictation(app);

  // 9, 10: the main window, its handler, and the tray.
  TRY_STATUS(create_main_window(app, values.init_script));
  TRY_STATUS(create_tray(app));
  return Status::ok();
}

}  // namespace tavrel

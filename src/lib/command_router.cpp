#include "src/lib/command_router.h"

#include "src/lib/plugin_commands.h"

namespace tavrel {

bool invoke_handler(AppHandle&, desktop::CommandRequest&) {
  // The table of the program's own commands joins here; until then every
  // name is unknown.
  return false;
}

void route_command(AppHandle& app, desktop::CommandRequest request) {
  bool taken = request.command.starts_with("plugin:") ? handle_plugin_command(app, request)
                                                      : invoke_handler(app, request);
  if (!taken)
    request.responder.reject_text("Command " + request.command + " not found");
}

}  // namespace tavrel

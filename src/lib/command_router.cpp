#include "src/lib/command_router.h"

#include "context/app_config.h"
#include "platform/bridge.h"
#include "src/lib/plugin_commands.h"

namespace tavrel {

bool command_is_permitted(const AppHandle& app, const desktop::CommandRequest& request) {
  // Only pages of the asset store count as local. The bridge already refuses
  // messages from other origins; this holds for any window the program may
  // open on another page (the studio shows the local server's), so such a
  // page can call no command at all, the program's own included.
  if (!desktop::is_app_origin(request.page_url, context::app_origins()))
    return false;
  if (!request.command.starts_with("plugin:"))
    return true;
  return app.context.permissions.allows(request.command, request.window_label,
                                        context::OriginKind::Local);
}

void route_command(AppHandle& app, desktop::CommandRequest request) {
  if (!command_is_permitted(app, request)) {
    request.responder.reject_text("Command " + request.command + " not allowed by ACL");
    return;
  }
  bool taken = request.command.starts_with("plugin:") ? handle_plugin_command(app, request)
                                                      : invoke_handler(app, request);
  if (!taken)
    request.responder.reject_text("Command " + request.command + " not found");
}

}  // namespace tavrel

#include "src/lib/command_router.h"

#include <cstdio>
#include <exception>
#include <string>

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
  // A handler moves the request when it takes it; the name and a copy of
  // the responder stay here, so that a failure that escapes a handler still
  // answers the page instead of crossing into the event loop.
  const std::string name = request.command;
  const desktop::Responder responder = request.responder;
  try {
    bool taken = name.starts_with("plugin:") ? handle_plugin_command(app, request)
                                             : invoke_handler(app, request);
    if (!taken)
      responder.reject_text("Command " + name + " not found");
  } catch (const std::exception& error) {
    // A library's own text ("[json.exception...]") means nothing to the
    // page's user; it goes to standard error, the page gets ours.
    std::fprintf(stderr, "[fernwick] command %s failed: %s\n", name.c_str(), error.what());
    responder.reject_text("Command " + name + " failed.");
  } catch (...) {
    responder.reject_text("Command " + name + " failed.");
  }
}

}  // namespace tavrel

#pragma once

// Where the page's commands go once the bridge has accepted them.
//
//   page -> bridge (origin and secret checked, platform/) -> route_command
//        -> "plugin:<module>|<command>"  -> handle_plugin_command (plugin_commands.h)
//        -> any other name               -> invoke_handler (the program's own commands)
//        -> nobody took it               -> "Command <name> not found"
//
// The command permission set belongs between the bridge and this router:
// route_command is the one place every request passes, on the event loop
// thread, before any handler runs.

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

// The program's own commands. Returns true when the name is one of them: the
// request has then been taken (moved from) and is answered, now or by a task
// later. Returns false, leaving the request untouched, for any other name.
bool invoke_handler(AppHandle& app, desktop::CommandRequest& request);

void route_command(AppHandle& app, desktop::CommandRequest request);

}  // namespace tavrel

#pragma once

// Where the page's commands go once the bridge has accepted them.
//
//   page -> bridge (origin and secret checked, platform/) -> route_command
//        -> permission set: a page that is not the asset store's calls
//           nothing; "plugin:" names need a grant for the calling window
//                                        -> "Command <name> not allowed by ACL"
//        -> "plugin:<module>|<command>"  -> handle_plugin_command (plugin_commands.h)
//        -> any other name               -> invoke_handler (the program's own commands)
//        -> nobody took it               -> "Command <name> not found"
//
// route_command is the one place every request passes, on the event loop
// thread, before any handler runs.

#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

// The program's own commands. Returns true when the name is one of them: the
// request has then been taken (moved from) and is answered, now or by a task
// later. Returns false, leaving the request untouched, for any other name.
bool invoke_handler(AppHandle& app, desktop::CommandRequest& request);

// The names invoke_handler takes, in no particular order.
std::vector<std::string_view> program_command_names();

// Whether the permission set lets the request through; the refusal text is
// "Command <name> not allowed by ACL".
bool command_is_permitted(const AppHandle& app, const desktop::CommandRequest& request);

void route_command(AppHandle& app, desktop::CommandRequest request);

}  // namespace tavrel

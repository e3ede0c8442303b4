#pragma once

// The desktop framework's own commands that the page's script API calls:
// "plugin:window|..." on the calling window, "plugin:opener|open_url" within
// the opener's address scope, "plugin:dialog|message" and "plugin:dialog|open",
// "plugin:event|listen", "|unlisten" and "|emit", and "plugin:autostart|enable",
// "|disable" and "|is_enabled". Whether the caller may use them at all is the
// permission set's to say, before these run.

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

// True when the name is one of these commands; the request is then taken.
bool handle_plugin_command(AppHandle& app, desktop::CommandRequest& request);

}  // namespace tavrel

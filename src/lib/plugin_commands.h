#pragma once

// The desktop framework's own commands that the page's script API calls:
// "plugin:window|...", "plugin:opener|open_url", "plugin:dialog|message" and
// "plugin:dialog|open". Start at login ("plugin:autostart|...") is not here
// yet and answers as an unknown command.

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

// True when the name is one of these commands; the request is then taken.
bool handle_plugin_command(AppHandle& app, desktop::CommandRequest& request);

// Whether the opener may open an address: "mailto:*", "tel:*", "http://*"
// and "https://*", nothing else (no file:, no custom schemes).
bool opener_allows(const std::string& url);

}  // namespace tavrel

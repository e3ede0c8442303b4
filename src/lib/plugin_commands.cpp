/*
 * Answers the page's "plugin:" commands for windows, events, start at login, links and dialogs.
 * The entry point at the end matches the prefix or the whole name and hands the request to one
 * handler. A handler that does not know the name returns false without touching the responder, and
 * that false goes back to the caller. True means the request is taken: it has been answered, or a
 * dialog's callback holds the responder and will answer.
 */
#include "src/lib/plugin_commands.h"

#include <atomic>
#include <map>

#include "src/lib/command_arguments.h"
#include "src/lib/start_at_login.h"

namespace tavrel {

namespace {

using desktop::CommandRequest;
using desktop::Json;

// A missing key and a value that is not a string both give nullopt, so callers pick the default
// with value_or(): a "title" of 5 is treated like no title.
std::optional<std::string> optional_text(const Json& arguments, const std::string& key) {
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

// The name is checked before the window is looked up, so an unknown name returns false even when
// the window is gone, while a known name without its window is rejected and counts as handled.
bool handle_window_command(AppHandle& app, CommandRequest& request, const std::string& name) {
  using W = desktop::Window;
  // Member function pointers keyed by command name. Actions return a Status, which is settled; the
  // queries below return a bool, which is resolved. A new command of either shape needs only a row
  // here.
  static const std::map<std::string, Status (W::*)()> kActions = {
      {"minimize", &W::minimize},
      {"unminimize", &W::unminimize},
      {"toggle_maximize", &W::toggle_maximize},
      {"internal_toggle_maximize", &W::toggle_maximize},
      {"close", &W::request_close},
      {"hide", &W::hide},
      {"show", &W::show},
      {"set_focus", &W::set_focus},
  };
  static const std::map<std::string, bool (W::*)() const> kQueries = {
      {"is_visible", &W::is_visible},
      {"is_minimized", &W::is_minimized},
      {"is_maximized", &W::is_maximized},
      {"is_focused", &W::is_focused},
  };
  auto action = kActions.find(name);
  auto query = kQueries.find(name);
  if (action == kActions.end() && query == kQueries.end() && name != "title")
    return false;
  // The window acted on is the one whose label the request carries, not necessarily the main
  // window.
  W* window = app.desktop.find_window(request.window_label);
  if (!window) {
    request.responder.reject_text("window not found");
    return true;
  }
  if (action != kActions.end()) {
    request.responder.settle((window->*action->second)());
  } else if (query != kQueries.end()) {
    request.responder.resolve((window->*query->second)());
  } else {
    request.responder.resolve(window->title());
  }
  return true;
}

void open_url(AppHandle& app, CommandRequest& request) {
  auto taken = take_text_argument(request.arguments, request.command, "url");
  if (taken.is_error()) {
    request.responder.reject_text(taken.error());
    return;
  }
  std::string url = std::move(taken).value();
  // The scope check comes before the desktop sees the address; a refused one is rejected with its
  // text and nothing is opened.
  if (!app.context.permissions.scope_allows_url("opener", url)) {
    request.responder.reject_text("Not allowed to open url " + url);
    return;
  }
  request.responder.settle(app.desktop.open_url(url));
}

void message_dialog(AppHandle& app, CommandRequest& request) {
  auto message = take_text_argument(request.arguments, request.command, "message");
  if (message.is_error()) {
    request.responder.reject_text(message.error());
    return;
  }
  desktop::MessageDialogOptions options;
  options.message = message.value();
  options.title = optional_text(request.arguments, "title").value_or("");
  auto kind = optional_text(request.arguments, "kind").value_or("info");
  // An unknown kind falls through to Info, and an unknown button set below to Ok, so neither
  // rejects the call.
  options.kind = kind == "error"     ? desktop::MessageKind::Error
                 : kind == "warning" ? desktop::MessageKind::Warning
                                     : desktop::MessageKind::Info;
  auto buttons = optional_text(request.arguments, "buttons").value_or("Ok");
  options.buttons = buttons == "YesNo"      ? desktop::MessageButtons::YesNo
                    : buttons == "OkCancel" ? desktop::MessageButtons::OkCancel
                                            : desktop::MessageButtons::Ok;
  // Copied because the callback may run after this function has returned, when the caller's
  // request need no longer exist.
  auto responder = request.responder;
  app.desktop.show_message_dialog(options,
                                  [responder](bool accepted) { responder.resolve(accepted); });
}

void file_dialog(AppHandle& app, CommandRequest& request) {
  // Missing options, or options that are not an object (null, for example), become an empty
  // object. Every default then applies: a single file, no title and no starting path.
  Json options = request.arguments.value("options", Json::object());
  if (!options.is_object())
    options = Json::object();
  desktop::FileDialogOptions dialog;
  dialog.title = options.value("title", "");
  bool folder = options.value("directory", false);
  bool many = options.value("multiple", false);
  dialog.target = folder ? desktop::FileDialogTarget::Folder : desktop::FileDialogTarget::Files;
  dialog.selection = many ? desktop::FileDialogSelection::Many : desktop::FileDialogSelection::One;
  dialog.default_path = options.value("defaultPath", "");
  auto responder = request.responder;
  app.desktop.show_file_dialog(dialog,
                               [responder, many](std::optional<std::vector<std::string>> chosen) {
                                 // No choice and an empty choice both answer null. Otherwise
                                 // `many`, not the number of paths, decides the shape: one chosen
                                 // path "/a" answers ["/a"] with "multiple" set and "/a" without
                                 // it.
                                 if (!chosen || chosen->empty())
                                   responder.resolve(nullptr);
                                 else if (many)
                                   responder.resolve(Json(*chosen));
                                 else
                                   responder.resolve(Json(chosen->front()));
                               });
}

// Start at login, as the framework's autostart plugin offers it to the page.
bool handle_autostart_command(AppHandle& app, CommandRequest& request, std::string_view name) {
  if (name != "enable" && name != "disable" && name != "is_enabled")
    return false;
  auto manager = app.states.get<AutostartManager>();
  // Both the manager and its entry are needed, since the calls below go through the entry.
  if (!manager || !manager->entry) {
    request.responder.reject_text("state not managed for command `" + request.command + "`");
    return true;
  }
  if (name == "is_enabled") {
    request.responder.settle(manager->entry->is_enabled());
    return true;
  }
  request.responder.settle(name == "enable" ? manager->entry->enable() : manager->entry->disable());
  return true;
}

// Events. The page's bridge keeps its listeners itself and the host delivers
// its events to the main window only, so listening only hands out an id; an event
// the page emits goes to the main window's listeners like a host event.
bool is_valid_event_name(std::string_view name) {
  if (name.empty())
    return false;
  // Plain ASCII ranges keep the test independent of the locale. "app:ready-1" passes, "app ready"
  // fails at the space.
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
    if (!allowed)
      return false;
  }
  return true;
}

bool handle_event_command(AppHandle& app, CommandRequest& request, std::string_view name) {
  if (name != "listen" && name != "unlisten" && name != "emit" && name != "emit_to")
    return false;
  // Answered before "event" is taken, because no listener is recorded here and there is nothing to
  // look up or remove.
  if (name == "unlisten") {
    request.responder.resolve(nullptr);
    return true;
  }
  auto event = take_text_argument(request.arguments, request.command, "event");
  if (event.is_error()) {
    request.responder.reject_text(event.error());
    return true;
  }
  if (!is_valid_event_name(event.value())) {
    request.responder.reject_text(argument_failure(
        request.command, "event",
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    return true;
  }
  if (name == "listen") {
    static std::atomic<uint64_t> last_listener{0};
    // fetch_add() returns the value before the addition, so the first id is 1 and the next 2. The
    // counter is shared by all calls, whatever the event or window.
    request.responder.resolve(last_listener.fetch_add(1) + 1);
    return true;
  }
  auto payload = request.arguments.find("payload");
  // Reached by both "emit" and "emit_to", which are handled alike. A missing payload is delivered
  // as null.
  app.desktop.emit(event.value(), payload == request.arguments.end() ? Json(nullptr) : *payload);
  request.responder.resolve(nullptr);
  return true;
}

}  // namespace

bool handle_plugin_command(AppHandle& app, CommandRequest& request) {
  const std::string& name = request.command;
  static constexpr std::string_view kWindow = "plugin:window|";
  // The prefix ends in "|", so "plugin:window|hide" passes on "hide". This handler gets a
  // std::string of its own, the key type of its maps; the event and autostart handlers get views
  // into `request.command`, which must stay unchanged while they run.
  if (name.starts_with(kWindow))
    return handle_window_command(app, request, name.substr(kWindow.size()));
  static constexpr std::string_view kEvent = "plugin:event|";
  if (name.starts_with(kEvent))
    return handle_event_command(app, request, std::string_view(name).substr(kEvent.size()));
  static constexpr std::string_view kAutostart = "plugin:autostart|";
  if (name.starts_with(kAutostart))
    return handle_autostart_command(app, request, std::string_view(name).substr(kAutostart.size()));
  // From here on the whole name has to match, so another command of the opener or dialog plugin
  // ends at the final false.
  if (name == "plugin:opener|open_url") {
    open_url(app, request);
    return true;
  }
  if (name == "plugin:dialog|message") {
    message_dialog(app, request);
    return true;
  }
  if (name == "plugin:dialog|open") {
    file_dialog(app, request);
    return true;
  }
  return false;
}

}  // namespace tavrel

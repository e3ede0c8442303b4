#include "src/lib/plugin_commands.h"

#include <map>

namespace tavrel {

namespace {

using desktop::CommandRequest;
using desktop::Json;

// The shared texts of argument failures.
std::string missing_key(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key;
}

std::string wrong_type(const std::string& command, const std::string& key, const Json& value,
                       const std::string& expected) {
  return "invalid args `" + key + "` for command `" + command +
         "`: invalid type: " + value.type_name() + ", expected " + expected;
}

std::optional<std::string> optional_text(const Json& arguments, const std::string& key) {
  auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

bool handle_window_command(AppHandle& app, CommandRequest& request, const std::string& name) {
  using W = desktop::Window;
  static const std::map<std::string, Status (W::*)()> kActions = {
      {"minimize", &W::minimize},
      {"unminimize", &W::unminimize},
      {"toggle_maximize", &W::toggle_maximize},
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
  W* window = app.desktop.find_window(request.window_label);
  if (!window) {
    request.responder.reject_text("window not found");
    return true;
  }
  if (action != kActions.end()) {
    auto status = (window->*action->second)();
    if (status.is_error())
      request.responder.reject_text(status.error());
    else
      request.responder.resolve(nullptr);
  } else if (query != kQueries.end()) {
    request.responder.resolve((window->*query->second)());
  } else {
    request.responder.resolve(window->title());
  }
  return true;
}

void open_url(AppHandle& app, CommandRequest& request) {
  auto it = request.arguments.find("url");
  if (it == request.arguments.end()) {
    request.responder.reject_text(missing_key(request.command, "url"));
    return;
  }
  if (!it->is_string()) {
    request.responder.reject_text(wrong_type(request.command, "url", *it, "a string"));
    return;
  }
  std::string url = it->get<std::string>();
  if (!opener_allows(url)) {
    request.responder.reject_text("Not allowed to open url " + url);
    return;
  }
  auto status = app.desktop.open_url(url);
  if (status.is_error())
    request.responder.reject_text(status.error());
  else
    request.responder.resolve(nullptr);
}

void message_dialog(AppHandle& app, CommandRequest& request) {
  auto message = optional_text(request.arguments, "message");
  if (!message) {
    request.responder.reject_text(missing_key(request.command, "message"));
    return;
  }
  desktop::MessageDialogOptions options;
  options.message = *message;
  options.title = optional_text(request.arguments, "title").value_or("");
  auto kind = optional_text(request.arguments, "kind").value_or("info");
  options.kind = kind == "error"     ? desktop::MessageKind::Error
                 : kind == "warning" ? desktop::MessageKind::Warning
                                     : desktop::MessageKind::Info;
  auto buttons = optional_text(request.arguments, "buttons").value_or("Ok");
  options.buttons = buttons == "YesNo"      ? desktop::MessageButtons::YesNo
                    : buttons == "OkCancel" ? desktop::MessageButtons::OkCancel
                                            : desktop::MessageButtons::Ok;
  auto responder = request.responder;
  app.desktop.show_message_dialog(options,
                                  [responder](bool accepted) { responder.resolve(accepted); });
}

void file_dialog(AppHandle& app, CommandRequest& request) {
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
                                 if (!chosen || chosen->empty())
                                   responder.resolve(nullptr);
                                 else if (many)
                                   responder.resolve(Json(*chosen));
                                 else
                                   responder.resolve(Json(chosen->front()));
                               });
}

}  // namespace

bool opener_allows(const std::string& url) {
  for (const char* prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(prefix))
      return true;
  }
  return false;
}

bool handle_plugin_command(AppHandle& app, CommandRequest& request) {
  const std::string& name = request.command;
  static constexpr std::string_view kWindow = "plugin:window|";
  if (name.starts_with(kWindow))
    return handle_window_command(app, request, name.substr(kWindow.size()));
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

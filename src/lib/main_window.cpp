/*
 * Builds the options for the main window and the tray, creates both, and reacts to what the user
 * does with them. A close request hides the window instead of ending it, so the tray menu and a
 * second start can find the same window by its label and bring it forward. The way out handled
 * here is the tray's "quit", which asks the desktop to exit with code 0.
 */
#include "src/lib/main_window.h"

#include "context/icons.h"
#include "src/lib/access_token.h"

namespace tavrel {

desktop::WindowOptions main_window_options(const std::string& init_script) {
  desktop::WindowOptions options;
  options.label = kMainWindowLabel;
  options.title = "Tavrel Dazaze";
  options.url = context::app_start_url();
  options.width = 1360;
  options.height = 900;
  options.min_width = 980;
  options.min_height = 640;
  options.icon = context::render_program_icon(32);
  // Must be set before the next statement, which reads these origins to guard the script.
  options.app_origins = context::app_origins();
  // The page's globals hold the token: they are set only for the app's own
  // documents, never for a page of another origin.
  options.init_scripts = {guard_script_to_origins(init_script, options.app_origins)};
  options.bridge = desktop::BridgeAccess::On;
  return options;
}

desktop::TrayOptions tray_options(AppHandle& app) {
  desktop::TrayOptions options;
  options.id = "tavrel-office";
  options.tooltip = "Tavrel Dazaze";
  options.icon = context::render_program_icon(44);
  options.items = {{"open", "Open Tavrel Dazaze"}, {"settings", "Settings"}, {"quit", "Quit"}};
  // The callback keeps a reference to `app`, so `app` has to outlive the tray.
  options.on_menu_item = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  return options;
}

Status create_main_window(AppHandle& app, const std::string& init_script) {
  TRY_ASSIGN(auto window, app.desktop.create_window(main_window_options(init_script)));
  window->set_event_handler(
      [window](desktop::WindowEvent event) { return on_main_window_event(*window, event); });
  return Status::ok();
}

Status create_tray(AppHandle& app) {
  return app.desktop.create_tray(tray_options(app));
}

desktop::CloseDecision on_main_window_event(desktop::Window& window, desktop::WindowEvent event) {
  if (event != desktop::WindowEvent::CloseRequested)
    return desktop::CloseDecision::Allow;
  (void)window.hide();
  // The veto does not depend on hide() succeeding: the window survives the close request either
  // way.
  return desktop::CloseDecision::Veto;
}

void show_main_window(AppHandle& app) {
  desktop::Window* window = app.desktop.find_window(kMainWindowLabel);
  if (!window)
    return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

void on_tray_menu_event(AppHandle& app, const std::string& item_id) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "settings") {
    show_main_window(app);
    // Looked up again because show_main_window() reports nothing, not even that there was no
    // window to show.
    if (auto* window = app.desktop.find_window(kMainWindowLabel))
      (void)window->evaluate_script(kOpenSettingsScript);
  } else if (item_id == "quit") {
    app.desktop.request_exit(0);
  }
}

void on_second_instance(AppHandle& app, const std::vector<std::string>&, const std::string&) {
  show_main_window(app);
}

}  // namespace tavrel

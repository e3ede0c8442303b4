#pragma once

// The main window, its close behaviour, the tray and the second start.
// Every function here runs on the event loop thread.

#include <string>
#include <vector>

#include "platform/desktop.h"
#include "src/lib/app_state.h"

namespace tavrel {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kOpenSettingsScript =
    "window.dispatchEvent(new CustomEvent('fernwick:open-settings'))";

// The window "main" as setup creates it, with the initialization script.
desktop::WindowOptions main_window_options(const std::string& init_script);
desktop::TrayOptions tray_options(AppHandle& app);

Status create_main_window(AppHandle& app, const std::string& init_script);
Status create_tray(AppHandle& app);

// A close request only hides the window: the program lives on in the tray.
desktop::CloseDecision on_main_window_event(desktop::Window& window, desktop::WindowEvent event);

// Unminimize, show and focus the main window, each regardless of the others.
void show_main_window(AppHandle& app);

// "open", "settings" and "quit"; other ids do nothing.
void on_tray_menu_event(AppHandle& app, const std::string& item_id);

// A later start of the program: bring the window forward. Its arguments and
// working folder are not used.
void on_second_instance(AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string& working_folder);

}  // namespace tavrel

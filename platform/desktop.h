#pragma once

// The desktop layer: the event loop, windows with their webview, the custom
// scheme that serves the page, the command bridge from the page, the tray,
// a single running instance, native dialogs and the system opener.
//
// This header is the whole promise. platform/linux/desktop_gtk.cpp keeps it
// with GTK 3 and WebKitGTK 4.1, platform/windows/desktop_win32.cpp with Win32
// and WebView2. Nothing in it names a toolkit type, so the host's own code
// (src/, context/) can be driven by a fake Desktop in tests with no window.
//
// Threads: every method of Desktop and Window must be called on the event
// loop thread, except Desktop::post and Responder's methods, which may be
// called from any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace tavrel::desktop {

// Objects keep their members in the order they were written: a record that
// the host answers reaches the page with its members in declared order.
using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------
// Command bridge
//
// A page calls `window.__FERNWICK_NATIVE__.invoke(name, args)`. The desktop
// layer checks that the message comes from the window's own page (the view
// shows an app origin, and the message carries the per-run secret that only
// the top frame's bridge script knows), then hands the host one
// CommandRequest. The host answers it exactly once through its Responder;
// the page's promise then resolves with the value or rejects with the error
// value (a JSON string for every error the host makes).

// One answer to the page: a success carrying a value, or a failure carrying
// an error value.
struct CommandAnswer {
  bool ok = true;
  Json value;

  static CommandAnswer success(Json value) { return {true, std::move(value)}; }
  static CommandAnswer failure(Json error) { return {false, std::move(error)}; }
  static CommandAnswer failure_text(std::string text) { return {false, Json(std::move(text))}; }
};

// The one-shot channel back to a pending call of the page.
//
// - It may be completed from any thread: the answer is posted to the event
//   loop thread, which alone talks to the webview.
// - Only the first completion counts; later ones are ignored.
// - Copies share one channel, so a responder can be captured by a
//   std::function and moved into a worker task.
// - When the last copy goes away unanswered, the page receives the failure
//   "The command ended without an answer." so that no call of the page ever
//   hangs.
class Responder {
 public:
  // Hands a closure to the event loop thread; must be callable from any thread.
  using Post = std::function<void(std::function<void()>)>;
  // Delivers the answer to the page; always called on the event loop thread.
  using Deliver = std::function<void(CommandAnswer)>;

  Responder(Post post, Deliver deliver);

  void resolve(Json value) const { answer(CommandAnswer::success(std::move(value))); }
  void reject(Json error) const { answer(CommandAnswer::failure(std::move(error))); }
  void reject_text(std::string text) const { answer(CommandAnswer::failure_text(std::move(text))); }
  void answer(CommandAnswer answer) const;
  // Resolves with the value of a successful result, or rejects with the
  // result's error text.
  template <typename T>
  void settle(Result<T> result) const {
    if (result.is_ok())
      resolve(Json(std::move(result).value()));
    else
      reject_text(result.error());
  }
  // Resolves with null when the operation succeeded, or rejects with its
  // error text.
  void settle(const Status& status) const {
    if (status.is_ok())
      resolve(nullptr);
    else
      reject_text(status.error());
  }
  bool is_answered() const;

 private:
  struct Channel;
  std::shared_ptr<Channel> m_channel;
};

// One command from a page, as the host's dispatcher receives it.
struct CommandRequest {
  std::string command;       // The name as the page sent it, unchanged.
  Json arguments;            // A JSON object; an empty object when the page sent none.
  std::string window_label;  // The label of the calling window ("main").
  std::string page_url;      // The address the calling view showed when the call came.
  Responder responder;       // Must be completed exactly once.
};

// Receives every accepted command request, on the event loop thread. It owns
// the request from then on; it may answer at once or move the request (with
// its responder) into a task that answers later from another thread.
using CommandHandler = std::function<void(CommandRequest)>;

// ---------------------------------------------------------------------------
// Custom scheme

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers a request of the page's origin; receives the full address
// ("tavrel://localhost/assets/index.js?v=1"). Called on the event loop thread.
using SchemeHandler = std::function<HttpResponse(const std::string& address)>;

// ---------------------------------------------------------------------------
// Windows

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes: red, green, blue, alpha.
};

enum class WindowEvent { CloseRequested, Destroyed };
enum class CloseDecision { Allow, Veto };
using WindowEventHandler = std::function<CloseDecision(WindowEvent)>;

enum class BridgeAccess { Off, On };

// Decides whether a window may load `address`: true lets the navigation go
// on, false cancels it. Called on the event loop thread.
using NavigationGuard = std::function<bool(const std::string& address)>;

struct WindowOptions {
  std::string label;
  std::string title;
  std::string url;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  RgbaImage icon;
  // Scripts run at the start of every document of the top frame, before the
  // document's own scripts, in this order. Inner frames never run them.
  std::vector<std::string> init_scripts;
  // Origins ("scheme://host[:port]") that the window may show. A navigation
  // of the top frame elsewhere is refused; http(s), mailto and tel addresses
  // go to the system opener instead, and so do all new-window requests.
  std::vector<std::string> app_origins;
  // When set, this guard alone decides every navigation of the window's
  // frames (the app_origins rule above does not apply): an address it
  // refuses is not loaded, the window stays on its current page, and the
  // address goes nowhere else, not even to the system opener. New-window
  // requests never open a window; only an http(s) address that the user
  // clicked and that the guard refuses goes to the system opener.
  NavigationGuard navigation_guard;
  // Whether the page may send commands. Only one window should have it.
  BridgeAccess bridge = BridgeAccess::Off;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Status set_focus() = 0;
  // Asks the window to close, as its close button does: the event handler
  // may veto it.
  virtual Status request_close() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual std::string title() const = 0;

  // Starts a system move of the window that follows the pointer until the
  // primary button is released, as a press on its title bar does. What the
  // window system then does with it is the system's.
  virtual Status start_move_drag() = 0;

  // Runs a script in the top frame of the window's current page.
  virtual Status evaluate_script(const std::string& script) = 0;
  virtual std::string current_url() const = 0;

  virtual void set_event_handler(WindowEventHandler handler) = 0;
};

// ---------------------------------------------------------------------------
// Tray, dialogs, run events

struct TrayItem {
  std::string id;
  std::string text;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  RgbaImage icon;
  std::vector<TrayItem> items;
  std::function<void(const std::string& item_id)> on_menu_item;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageDialogOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
};

enum class FileDialogTarget { Files, Folder };
enum class FileDialogSelection { One, Many };

struct FileDialogOptions {
  std::string title;
  FileDialogTarget target = FileDialogTarget::Files;
  FileDialogSelection selection = FileDialogSelection::One;
  std::string default_path;
};

enum class RunEvent { ExitRequested, Exit };

// ---------------------------------------------------------------------------
// The desktop

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Hands a closure to the event loop thread. Safe from any thread.
  virtual void post(std::function<void()> closure) = 0;
  virtual bool is_event_loop_thread() const = 0;

  // Runs the event loop on the calling thread until an exit is requested.
  // `on_run_event` sees ExitRequested, then Exit. Returns the exit code.
  virtual int run(std::function<void()> on_ready, std::function<void(RunEvent)> on_run_event) = 0;
  virtual void request_exit(int exit_code) = 0;

  // Serves the page's origin. Must be called before the first window exists.
  virtual Status register_scheme(const std::string& scheme, SchemeHandler handler) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;

  // Fails when a window with the same label exists. A window lives until it
  // is destroyed (a close that its handler allowed); from its Destroyed
  // event on, find_window no longer answers it, its label is free for a new
  // window, and the Window pointer must not be used any more.
  virtual Result<Window*> create_window(const WindowOptions& options) = 0;
  virtual Window* find_window(const std::string& label) = 0;

  // Delivers a host event to the listeners of the page of the window that
  // has the command bridge (the main window); no other window hears it.
  virtual void emit(const std::string& event, const Json& payload) = 0;

  virtual Status create_tray(const TrayOptions& options) = 0;

  // Dialogs are asynchronous: `done` runs on the event loop thread once the
  // user has answered. `done` of a message dialog gets whether the user
  // accepted (Ok or Yes); that of a file dialog gets the chosen paths, or
  // nothing when the dialog was cancelled or failed.
  virtual void show_message_dialog(const MessageDialogOptions& options,
                                   std::function<void(bool)> done) = 0;
  virtual void show_file_dialog(
      const FileDialogOptions& options,
      std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

  // Opens an address with the system's default handler.
  virtual Status open_url(const std::string& url) = 0;

  // The application's resource folder, when the installation has one.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;
};

// Whether WebDriver may drive the main window. Only builds made for tests
// ever pass Allowed; release builds keep it off whatever the command line says.
enum class Automation { Off, Allowed };

struct DesktopOptions {
  std::string application_id;  // Reverse-domain identifier; names the instance lock.
  // The folder whose programs must never run twice at once: one instance
  // runs per folder (the state directory), whatever else differs between
  // two starts. Empty: one instance per user.
  std::filesystem::path instance_folder;
  std::string program_name;  // Names the program to the toolkit and its data folders.
  std::string product_name;  // Shown to WebDriver sessions and the like.
  Automation automation = Automation::Off;
  // Called on the event loop thread of the first instance with the
  // arguments and working folder of every later start.
  std::function<void(std::vector<std::string> arguments, std::string working_folder)>
      on_second_instance;
  std::vector<std::string> arguments;  // This start's arguments, handed over when it is the second.
  // Where the webview keeps its profile (Windows: the WebView2 user data
  // folder); empty leaves it to the toolkit.
  std::filesystem::path web_data_folder;
};

// Builds the desktop. When another instance of the same application id is
// running, this start hands it its arguments and working folder and ends
// the process with exit code 0 inside this call.
Result<std::unique_ptr<Desktop>> create_desktop(const DesktopOptions& options);

}  // namespace tavrel::desktop

#pragma once

// The creation-studio window: the decisions behind `open_creation_studio`
// and `close_creation_studio`, written against a small interface to the
// window system (StudioWindowHost) so that they hold no toolkit code and can
// be tested with a recording fake.
//
// How the dispatcher calls them
// -----------------------------
// open_creation_studio (a task; argument `url`, a string, taken by the
//   dispatcher's argument rules before this runs):
//     Inside the task, call
//       open_creation_studio(request.window_label, url, host)
//     and answer null on success, the error text otherwise. It blocks its
//     thread while it waits for the event loop's replies and for an old
//     studio window to be destroyed, so it must not run on the event-loop
//     thread; a runtime worker (or the blocking pool) is right. It does no
//     file or network work of its own.
// close_creation_studio (sync, on the event-loop thread; no arguments):
//     close_creation_studio(request.window_label, host); answer null or the
//     error text. It never waits.
//
// What the real StudioWindowHost must do
// --------------------------------------
// Every method is one operation of the event-loop thread. Called from a task
// thread, the host posts it to the event loop (desktop::Desktop::post) and
// waits for its reply; called on the event-loop thread (close), it runs it
// there directly. The window it manages is the one with the label
// "creation-studio" (desktop::Desktop::find_window), created from
// StudioWindowSpec with:
//   - no initialisation scripts: the studio page gets none of the main
//     window's page globals (server addresses, access token, platform);
//   - no command access (desktop::BridgeAccess::Off), and no bridge script;
//   - a navigation guard for every top-frame navigation that calls
//     studio_navigation_guard(spec.origin, address) and, when it answers
//     false, cancels the navigation and leaves the window on its page; the
//     refused address is not loaded anywhere else;
//   - new-window requests of the page (target=_blank, window.open) never
//     open a webview: they are refused, or an http(s) address on another
//     origin is handed to the system opener as the main window does;
//   - no close handler: the user's close button really closes it.
// await_studio_window_destroyed() returns once find_window("creation-studio")
// answers nothing (the window's Destroyed event has run). It should give up
// after a few seconds: creating the new window then fails on the taken label
// and the page hears "Could not open the studio", which is the right answer
// for a window that would not go away.

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "src/studio/studio_address.h"

namespace tavrel::studio {

inline constexpr std::string_view kStudioWindowLabel = "creation-studio";
inline constexpr std::string_view kMainWindowLabel = "main";
// A middle dot (U+00B7) between blanks.
inline constexpr std::string_view kStudioWindowTitle = "Tavrel Dazaze \u00B7 Creation Studio";

// The failure texts, as the page receives them.
inline constexpr std::string_view kOpenFromMainWindow = "Open the studio from Tavrel Dazaze.";
inline constexpr std::string_view kCloseFromMainWindow = "Close the studio from Tavrel Dazaze.";
inline constexpr std::string_view kCouldNotShow = "Could not show the studio";
inline constexpr std::string_view kCouldNotFocus = "Could not focus the studio";
inline constexpr std::string_view kCouldNotReopen = "Could not reopen the studio";
inline constexpr std::string_view kCouldNotOpen = "Could not open the studio";
inline constexpr std::string_view kCouldNotClose = "Could not close the studio";

// What the studio window is made of.
struct StudioWindowSpec {
  std::string label{kStudioWindowLabel};
  std::string title{kStudioWindowTitle};
  std::string url;  // The accepted address, serialised; loaded from the local server.
  int width = 1180;
  int height = 800;
  int min_width = 760;
  int min_height = 560;
  web::Origin origin;  // What the navigation guard holds.
};

StudioWindowSpec make_studio_window_spec(const StudioAddress& address);

// A studio window that exists, with the address it shows now; the address is
// absent when the window could not tell it.
struct ExistingStudioWindow {
  std::optional<std::string> current_address;
};

// The window system as the studio commands need it. See the header comment
// for the thread each method runs on.
class StudioWindowHost {
 public:
  virtual ~StudioWindowHost() = default;

  // The window "creation-studio", when one exists.
  virtual std::optional<ExistingStudioWindow> find_studio_window() = 0;
  virtual Status show_studio_window() = 0;
  // Gives it the keyboard focus and brings it to the front.
  virtual Status focus_studio_window() = 0;
  // Starts its closing; an error when the request itself failed.
  virtual Status request_studio_window_close() = 0;
  // Waits, bounded, until the window closed above has been destroyed.
  virtual void await_studio_window_destroyed() = 0;
  // Fails when the window could not be made (the label still taken, say).
  virtual Status create_studio_window(const StudioWindowSpec& spec) = 0;
};

// Shows the studio at `url` for a request from the window `caller_label`.
// A studio window already on the same origin is shown and focused and keeps
// its page (a new token is not loaded); one on another origin, or one whose
// address cannot be read, is closed and replaced once it is gone.
Status open_creation_studio(std::string_view caller_label, std::string_view url,
                            StudioWindowHost& host);

// Closes the studio window, when there is one, for a request from the
// window `caller_label`.
Status close_creation_studio(std::string_view caller_label, StudioWindowHost& host);

}  // namespace tavrel::studio

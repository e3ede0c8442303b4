#pragma once

// The creation-studio window over the desktop layer: the StudioWindowHost
// that the studio commands use in the running program.
//
// Every operation belongs to the event loop thread. Called from a task
// thread (open_creation_studio), the host posts it there and waits for the
// reply; called on the event loop thread (close_creation_studio), it runs it
// at once.
//
// The window it makes shows a page of the local server, not of the asset
// store, so it gets none of the main window's privileges: no initialisation
// script (the page globals hold the access token and the server's
// addresses), no command bridge, and a navigation guard that keeps every
// frame on the studio's own origin. No close handler is set: the user's
// close button really closes it.

#include <chrono>

#include "platform/desktop.h"
#include "src/lib/event_loop_call.h"
#include "src/studio/studio_window.h"

namespace tavrel {

struct StudioHostLimits {
  // How long one operation may wait for the event loop.
  std::chrono::milliseconds event_loop_answer = kEventLoopAnswerLimit;
  // How long a replaced window may take to go away; after that the new one
  // is not made (its label is still taken).
  std::chrono::milliseconds window_destroyed{5000};
};

// The window options of the studio window described by `spec`.
desktop::WindowOptions studio_window_options(const studio::StudioWindowSpec& spec);

class DesktopStudioWindowHost final : public studio::StudioWindowHost {
 public:
  explicit DesktopStudioWindowHost(desktop::Desktop& desktop, StudioHostLimits limits = {})
      : m_desktop(desktop), m_limits(limits) {}

  std::optional<studio::ExistingStudioWindow> find_studio_window() override;
  Status show_studio_window() override;
  Status focus_studio_window() override;
  Status request_studio_window_close() override;
  void await_studio_window_destroyed() override;
  Status create_studio_window(const studio::StudioWindowSpec& spec) override;

 private:
  // Runs `operation` on the studio window, on the event loop; an error when
  // the window is gone or the loop did not answer.
  Status on_studio_window(std::function<Status(desktop::Window&)> operation);

  desktop::Desktop& m_desktop;
  StudioHostLimits m_limits;
};

}  // namespace tavrel

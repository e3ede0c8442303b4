#pragma once

// How a desktop ends its run, the same on every system. However many ways an
// exit is asked for (the tray's Quit, a signal, the session ending, a second
// request while the first is under way), the first request wins and its code
// is the one run() returns; the run's listener hears ExitRequested once, on
// that first request, and Exit once, when the loop has ended. Each back-end
// keeps only its own call that stops its event loop.

#include <functional>
#include <utility>

#include "platform/desktop.h"

namespace tavrel::desktop {

class ExitSequence {
 public:
  // The listener of the run that starts now (it may be empty).
  void start(std::function<void(RunEvent)> listener) { m_listener = std::move(listener); }

  // Whether this is the first request, which the back-end answers by stopping
  // its loop; a later one changes nothing.
  [[nodiscard]] bool request(int exit_code) {
    if (m_requested)
      return false;
    m_requested = true;
    m_exit_code = exit_code;
    if (m_listener)
      m_listener(RunEvent::ExitRequested);
    return true;
  }

  // The loop has ended, or is about to end with the process (a session that
  // ends on Windows gives no second chance): Exit is told once.
  void finish() {
    if (m_finished)
      return;
    m_finished = true;
    if (m_listener)
      m_listener(RunEvent::Exit);
  }

  int exit_code() const { return m_exit_code; }

 private:
  std::function<void(RunEvent)> m_listener;
  int m_exit_code = 0;
  bool m_requested = false;
  bool m_finished = false;
};

}  // namespace tavrel::desktop

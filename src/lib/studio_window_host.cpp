#include "src/lib/studio_window_host.h"

#include <string>
#include <thread>

#include "context/icons.h"

namespace tavrel {

namespace {

const std::string kLabel(studio::kStudioWindowLabel);

Error no_answer() {
  return make_error("the event loop did not answer");
}

}  // namespace

desktop::WindowOptions studio_window_options(const studio::StudioWindowSpec& spec) {
  desktop::WindowOptions options;
  options.label = spec.label;
  options.title = spec.title;
  options.url = spec.url;
  options.width = spec.width;
  options.height = spec.height;
  options.min_width = spec.min_width;
  options.min_height = spec.min_height;
  options.icon = context::render_program_icon(32);
  // Left empty on purpose: the guard below decides alone, and the studio's
  // documents get no script of ours and no way to send commands.
  options.init_scripts = {};
  options.app_origins = {};
  options.bridge = desktop::BridgeAccess::Off;
  options.navigation_guard = [origin = spec.origin](const std::string& address) {
    return studio::studio_navigation_guard(origin, address);
  };
  return options;
}

std::optional<studio::ExistingStudioWindow> DesktopStudioWindowHost::find_studio_window() {
  using Found = std::optional<studio::ExistingStudioWindow>;
  std::optional<Found> found = call_on_event_loop<Found>(
      m_desktop,
      [this]() -> Found {
        desktop::Window* window = m_desktop.find_window(kLabel);
        if (!window)
          return std::nullopt;
        studio::ExistingStudioWindow existing;
        std::string address = window->current_url();
        if (!address.empty())
          existing.current_address = std::move(address);
        return existing;
      },
      m_limits.event_loop_answer);
  // A loop that does not answer cannot show a window either; going on as if
  // there were none ends in a creation that fails on its own.
  return found ? *found : std::nullopt;
}

Status DesktopStudioWindowHost::on_studio_window(
    std::function<Status(desktop::Window&)> operation) {
  std::optional<Status> status = call_on_event_loop<Status>(
      m_desktop,
      [this, operation = std::move(operation)]() -> Status {
        desktop::Window* window = m_desktop.find_window(kLabel);
        if (!window)
          return make_error("the studio window is gone");
        return operation(*window);
      },
      m_limits.event_loop_answer);
  return status ? *status : Status(no_answer());
}

Status DesktopStudioWindowHost::show_studio_window() {
  return on_studio_window([](desktop::Window& window) {
    Status shown = window.show();
    if (shown.is_ok() && window.is_minimized())
      shown = window.unminimize();
    return shown;
  });
}

Status DesktopStudioWindowHost::focus_studio_window() {
  return on_studio_window([](desktop::Window& window) { return window.set_focus(); });
}

Status DesktopStudioWindowHost::request_studio_window_close() {
  return on_studio_window([](desktop::Window& window) { return window.request_close(); });
}

void DesktopStudioWindowHost::await_studio_window_destroyed() {
  // The desktop takes a window out of its table when its Destroyed event
  // runs; until then the label is taken. GTK destroys at once, WebView2
  // within a few messages, so the first look nearly always settles it.
  const auto deadline = std::chrono::steady_clock::now() + m_limits.window_destroyed;
  for (;;) {
    std::optional<bool> gone = call_on_event_loop<bool>(
        m_desktop, [this] { return m_desktop.find_window(kLabel) == nullptr; },
        m_limits.event_loop_answer);
    if (!gone || *gone || std::chrono::steady_clock::now() >= deadline)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Status DesktopStudioWindowHost::create_studio_window(const studio::StudioWindowSpec& spec) {
  desktop::WindowOptions options = studio_window_options(spec);
  std::optional<Status> created = call_on_event_loop<Status>(
      m_desktop,
      [this, options = std::move(options)]() -> Status {
        Result<desktop::Window*> window = m_desktop.create_window(options);
        if (window.is_error())
          return make_error(window.error());
        return Status::ok();
      },
      m_limits.event_loop_answer);
  return created ? *created : Status(no_answer());
}

}  // namespace tavrel

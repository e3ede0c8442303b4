#include "src/studio/studio_window.h"

namespace tavrel::studio {
namespace {

// Whether the window already shows a page of the studio's origin.
bool shows_studio_origin(const ExistingStudioWindow& window, const web::Origin& studio_origin) {
  if (!window.current_address)
    return false;
  Result<web::Url> current = web::parse_url(*window.current_address);
  return current.is_ok() && current.value().origin().is_same_origin(studio_origin);
}

}  // namespace

StudioWindowSpec make_studio_window_spec(const StudioAddress& address) {
  StudioWindowSpec spec;
  spec.url = address.url.href();
  spec.origin = address.origin;
  return spec;
}

Status open_creation_studio(std::string_view caller_label, std::string_view url,
                            StudioWindowHost& host) {
  if (caller_label != kMainWindowLabel)
    return make_error(kOpenFromMainWindow);
  Result<StudioAddress> address = validate_studio_address(url);
  if (address.is_error())
    return std::move(address).take_error();

  if (std::optional<ExistingStudioWindow> existing = host.find_studio_window()) {
    if (shows_studio_origin(*existing, address.value().origin)) {
      // The studio page keeps its state: a second open (even with a fresh
      // token on the same port) only brings the window back.
      if (host.show_studio_window().is_error())
        return make_error(kCouldNotShow);
      if (host.focus_studio_window().is_error())
        return make_error(kCouldNotFocus);
      return Status::ok();
    }
    // The server moved (a restart on another port): the old window can only
    // show a dead page, so it makes way for a new one under the same label.
    if (host.request_studio_window_close().is_error())
      return make_error(kCouldNotReopen);
    host.await_studio_window_destroyed();
  }

  if (host.create_studio_window(make_studio_window_spec(address.value())).is_error())
    return make_error(kCouldNotOpen);
  return Status::ok();
}

Status close_creation_studio(std::string_view caller_label, StudioWindowHost& host) {
  if (caller_label != kMainWindowLabel)
    return make_error(kCloseFromMainWindow);
  if (host.find_studio_window() && host.request_studio_window_close().is_error())
    return make_error(kCouldNotClose);
  return Status::ok();
}

}  // namespace tavrel::studio

#include "platform/linux/webview_drawing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavrel::desktop::linux_backend {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool any_render_node() {
  std::error_code error;
  std::filesystem::directory_iterator it("/dev/dri", error);
  if (error)
    return false;
  for (const auto& entry : it) {
    if (entry.path().filename().string().starts_with("renderD"))
      return true;
  }
  return false;
}

}  // namespace

DrawingEnvironment current_drawing_environment() {
  return DrawingEnvironment{any_render_node(), variable("LIBGL_ALWAYS_SOFTWARE"),
                            variable("WEBKIT_FORCE_COMPOSITING_MODE")};
}

bool keeps_accelerated_compositing(const DrawingEnvironment& environment) {
  // WebKit composites when the variable is set to anything but "0".
  if (!environment.force_compositing.empty() && environment.force_compositing != "0")
    return true;
  // Mesa reads its variable as a yes-or-no word; other values leave its
  // choice of driver alone.
  const std::string software = lower(environment.libgl_always_software);
  if (software == "1" || software == "true" || software == "yes" || software == "y")
    return false;
  return environment.has_render_node;
}

}  // namespace tavrel::desktop::linux_backend

#pragma once

// How the webview draws: with WebKit's accelerated compositing (its own
// policy) or without it. Without a graphics card the system's GL is Mesa's
// software rasteriser, and compositing through it costs the web process the
// compositor's and the painting threads' GL state and a tile store per layer
// while drawing each frame more slowly than WebKit's plain drawing does; so on
// such a machine the window draws without compositing. With a graphics card
// WebKit keeps its own policy.

#include <string>

namespace tavrel::desktop::linux_backend {

// What the choice depends on: whether the machine offers a GPU render node
// (/dev/dri/renderD*), and the values of Mesa's LIBGL_ALWAYS_SOFTWARE and of
// WebKit's WEBKIT_FORCE_COMPOSITING_MODE (empty when unset).
struct DrawingEnvironment {
  bool has_render_node = false;
  std::string libgl_always_software;
  std::string force_compositing;
};

// The machine's own, read now.
DrawingEnvironment current_drawing_environment();

// True when the webview keeps WebKit's compositing policy: a render node is
// there and Mesa is not told to draw in software, or WebKit is told to
// composite whatever the machine.
bool keeps_accelerated_compositing(const DrawingEnvironment& environment);

}  // namespace tavrel::desktop::linux_backend

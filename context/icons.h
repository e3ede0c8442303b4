#pragma once

// The program icon, drawn in code at the sizes the window and the tray ask
// for, so that it is compiled in as raw RGBA pixels with no image file.

#include "platform/desktop.h"

namespace tavrel::context {

desktop::RgbaImage render_program_icon(uint32_t size);

}  // namespace tavrel::context

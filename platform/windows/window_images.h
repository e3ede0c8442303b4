#pragma once

// What a window is drawn with: its icons from the program's RGBA images,
// and its outer size for an inner size in logical pixels on a monitor of a
// given DPI. Include after <windows.h>.

#include "platform/desktop.h"

namespace tavrel::windows {

// An icon of `size` by `size` pixels from raw RGBA pixels, scaled by the
// system when the image is of another size; null for an empty or short
// image. The caller destroys it.
HICON icon_from_image(const desktop::RgbaImage& image, int size);

// The outer size of an overlapped window whose client area is `width` by
// `height` logical pixels (at 96 DPI) on a monitor of `dpi`.
SIZE frame_size_for_client(int width, int height, UINT dpi);

}  // namespace tavrel::windows

/*
 * Builds icons by copying RGBA pixels into a GDI bitmap and handing it to the system, and works
 * out outer window sizes by scaling to the monitor's DPI before adding the frame. The two
 * functions share no state.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/window_images.h"

namespace tavrel::windows {

// An icon of `size` pixels from raw RGBA pixels (a 32-bit top-down DIB with
// alpha), scaled by the system when the image is of another size.
HICON icon_from_image(const desktop::RgbaImage& image, int size) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() < size_t{image.width} * image.height * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  // A negative height puts the top row first, matching the order in which the loop below copies
  // the pixels.
  header.bV5Height = -static_cast<LONG>(image.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) {
    if (color)
      DeleteObject(color);
    return nullptr;
  }
  auto* out = static_cast<uint8_t*>(bits);
  // Red and blue trade places: the masks above put blue in the lowest byte, so RGBA 10,20,30,255
  // is stored as 30,20,10,255.
  for (size_t i = 0; i + 3 < size_t{image.width} * image.height * 4; i += 4) {
    out[i] = image.pixels[i + 2];
    out[i + 1] = image.pixels[i + 1];
    out[i + 2] = image.pixels[i];
    out[i + 3] = image.pixels[i + 3];
  }
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                              nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  // The icon holds its own copies of both bitmaps, so they are deleted even when its creation
  // failed.
  DeleteObject(mask);
  DeleteObject(color);
  if (icon && (static_cast<int>(image.width) != size || static_cast<int>(image.height) != size)) {
    // The flag destroys the original once copied; if scaling fails, the unscaled icon is returned
    // instead.
    HICON scaled =
        static_cast<HICON>(CopyImage(icon, IMAGE_ICON, size, size, LR_COPYDELETEORG));
    if (scaled)
      icon = scaled;
  }
  return icon;
}

SIZE frame_size_for_client(int width, int height, UINT dpi) {
  // At 144 DPI, 800 by 600 becomes 1200 by 900 before the frame is added.
  RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), 96), MulDiv(height, static_cast<int>(dpi), 96)};
  AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace tavrel::windows

// The window's icons and its DPI-scaled size, under Wine.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/window_images.h"

namespace tavrel::windows {

namespace {

desktop::RgbaImage square(uint32_t side) {
  desktop::RgbaImage image;
  image.width = image.height = side;
  image.pixels.resize(size_t{side} * side * 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 0xE0;      // red
    image.pixels[i + 3] = 0xFF;  // opaque
  }
  return image;
}

SIZE icon_size(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info))
    return {0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor)
    DeleteObject(info.hbmColor);
  if (info.hbmMask)
    DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

}  // namespace

TEST(WindowImages, IconsComeInTheSizeAskedFor) {
  struct Case {
    uint32_t image_side;
    int size;
  };
  // The taskbar's 32x32 icon and the title bar's 16x16 one, from a larger
  // and a smaller image and from one of the exact size.
  for (const Case& c : {Case{64, 32}, Case{16, 32}, Case{32, 32}, Case{64, 16}}) {
    SCOPED_TRACE(std::to_string(c.image_side) + " -> " + std::to_string(c.size));
    HICON icon = icon_from_image(square(c.image_side), c.size);
    ASSERT_TRUE(icon);
    SIZE size = icon_size(icon);
    EXPECT_EQ(size.cx, c.size);
    EXPECT_EQ(size.cy, c.size);
    DestroyIcon(icon);
  }
}

TEST(WindowImages, AnEmptyOrShortImageGivesNoIcon) {
  EXPECT_FALSE(icon_from_image({}, 32));
  desktop::RgbaImage short_image = square(32);
  short_image.pixels.resize(100);
  EXPECT_FALSE(icon_from_image(short_image, 32));
}

TEST(WindowImages, TheInnerSizeIsScaledByTheMonitorsDpi) {
  const SIZE at_96 = frame_size_for_client(1200, 800, 96);
  const SIZE at_144 = frame_size_for_client(1200, 800, 144);
  const SIZE at_192 = frame_size_for_client(1200, 800, 192);
  // The frame adds the borders and the caption around the inner size.
  EXPECT_GE(at_96.cx, 1200);
  EXPECT_GT(at_96.cy, 800);
  EXPECT_GE(at_144.cx, 1800);
  EXPECT_GT(at_144.cy, 1200);
  EXPECT_GE(at_192.cx, 2400);
  EXPECT_GT(at_192.cy, 1600);
  EXPECT_LT(at_192.cx, 2400 + 200) << "only the frame comes on top";
}

}  // namespace tavrel::windows

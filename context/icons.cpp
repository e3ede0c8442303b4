/*
 * Draws the program icon in memory at the requested size by testing sample points against two
 * shapes, a rounded square and a ring, and turning the counts into straight RGBA bytes. A size of
 * 0 gives an image with no pixels.
 */
#include "context/icons.h"

#include <algorithm>
#include <cmath>

namespace tavrel::context {

desktop::RgbaImage render_program_icon(uint32_t size) {
  // A rounded square in the product's blue with a white ring: legible from
  // 16 to 256 pixels. Each pixel is sampled 4x4 times for smooth edges.
  desktop::RgbaImage image{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  const double s = size;
  const double radius = s * 0.22;
  // Distance to the square shrunk by the radius: dx and dy are 0 between the corners, so only a
  // corner can round off. At size 16 the radius is 3.52, and (0.1, 0.1) falls outside.
  auto inside_square = [&](double x, double y) {
    double dx = std::max({radius - x, 0.0, x - (s - radius)});
    double dy = std::max({radius - y, 0.0, y - (s - radius)});
    return dx * dx + dy * dy <= radius * radius;
  };
  auto inside_ring = [&](double x, double y) {
    double d = std::hypot(x - s / 2, y - s / 2);
    return d >= s * 0.20 && d <= s * 0.32;
  };
  for (uint32_t py = 0; py < size; ++py) {
    for (uint32_t px = 0; px < size; ++px) {
      int square = 0, ring = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
          if (inside_square(x, y)) {
            ++square;
            if (inside_ring(x, y))
              ++ring;
          }
        }
      }
      // White is the ring's share of the covered samples, not of all 16, so edge pixels keep full
      // colour and only alpha fades. The test also avoids dividing by 0.
      double coverage = square / 16.0, white = square ? static_cast<double>(ring) / square : 0;
      double shade = 1.0 - 0.25 * (static_cast<double>(py) / s);
      uint8_t* p = &image.pixels[(static_cast<size_t>(py) * size + px) * 4];
      p[0] = static_cast<uint8_t>(std::lround((1 - white) * 0x1f * shade + white * 255));
      p[1] = static_cast<uint8_t>(std::lround((1 - white) * 0x6f * shade + white * 255));
      p[2] = static_cast<uint8_t>(std::lround((1 - white) * 0xeb * shade + white * 255));
      p[3] = static_cast<uint8_t>(std::lround(coverage * 255));
    }
  }
  return image;
}

}  // namespace tavrel::context

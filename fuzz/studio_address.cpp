// Any text as the studio's address, and any address the studio window is
// asked to load: checked without a fault, and an accepted address is always
// a loopback http address with a port.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/studio/studio_address.h"
#include "src/studio/studio_window.h"

using namespace tavrel::studio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto address = validate_studio_address(input);
  if (address.is_ok()) {
    const auto& origin = address.value().origin;
    if (origin.opaque || origin.scheme != "http" || origin.host != "127.0.0.1" || !origin.port)
      std::abort();
    auto spec = make_studio_window_spec(address.value());
    if (!studio_navigation_guard(origin, spec.url))
      std::abort();  // The window must be able to load its own page.
  }
  auto studio = validate_studio_address("http://127.0.0.1:8765/?token=studio-token-aaaaaaaaaaaa");
  if (studio.is_error())
    std::abort();
  (void)studio_navigation_guard(studio.value().origin, input);
  return 0;
}

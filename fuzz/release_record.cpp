// Any body from the release service: read without a fault, and a release
// it accepts always meets the link rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/updates/release_record.h"
#include "src/updates/release_version.h"

using namespace tavrel::updates;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)parse_release_version(input);
  auto document = read_release_document(input);
  if (document.is_error())
    return 0;
  auto release = parse_release(document.value(), "1.0.6");
  if (release.is_ok() && release.value()) {
    const UpdateInfo& info = *release.value();
    if (info.notes.size() > 16000 || !info.url.starts_with("https://"))
      std::abort();
    auto version = parse_release_version(info.version);
    auto current = parse_release_version("1.0.6");
    if (version.is_error() || !(current.value() < version.value()))
      std::abort();
  }
  return 0;
}

// Any body from the release service: read without a fault, and a release
// it accepts always meets the link rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/web_url.h"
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
    // The link is kept as the service sent it (the scheme and host in any
    // case, an explicit default port), so the rules are checked on the
    // address as a browser reads it.
    auto link = tavrel::web::parse_url(info.url);
    if (info.notes.size() > 16000 || link.is_error() || link.value().scheme != "https" ||
        link.value().has_credentials() || link.value().port)
      std::abort();
    auto version = parse_release_version(info.version);
    auto current = parse_release_version("1.0.6");
    if (version.is_error() || !(current.value() < version.value()))
      std::abort();
  }
  return 0;
}

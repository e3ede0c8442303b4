#pragma once

// The address rules of the creation studio: which address the studio window
// may be opened at, and which addresses it may navigate to afterwards.
//
// The local server serves its studio on loopback behind an access token, so
// the host accepts exactly one shape of address and nothing near it:
//
//   http://127.0.0.1:<port>/?token=<20 to 256 of A-Z a-z 0-9 - _>
//
// The address is parsed by the browser rules first (web_url.h), so "127.1"
// counts as 127.0.0.1 and ":80" counts as no port at all. Both functions are
// pure and may run on any thread.

#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/web_url.h"

namespace tavrel::studio {

inline constexpr std::string_view kInvalidStudioAddress = "Invalid studio address";

// Bounds of the studio's access token, in bytes, after form decoding.
inline constexpr size_t kStudioTokenMinBytes = 20;
inline constexpr size_t kStudioTokenMaxBytes = 256;

struct StudioAddress {
  web::Url url;
  web::Origin origin;  // http, 127.0.0.1 and the explicit port.
};

// The parsed address, or "Invalid studio address" when any rule is broken:
// the scheme is not http, the host is not 127.0.0.1, no port (or port 80) is
// given, a user name or password is present, the path is not "/", a fragment
// is present (even an empty one), or the query does not decode to exactly
// one pair "token" with a well-formed value.
Result<StudioAddress> validate_studio_address(std::string_view text);

// Whether the studio window may load `address`: true exactly when its origin
// equals `studio_origin` (scheme, host and port; path, query and fragment are
// not compared). Addresses with an opaque origin (about:, data:, file:) and
// addresses that do not parse are refused.
bool studio_navigation_guard(const web::Origin& studio_origin, std::string_view address);

}  // namespace tavrel::studio

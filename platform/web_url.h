#pragma once

// A parser for absolute web addresses that follows the browser rules
// (scheme, authority, host, port, path, query and fragment), so that the
// host judges an address exactly as the webview and the system browser
// will: host names are lower-cased, IPv4 addresses in any of their short or
// hexadecimal forms are normalised ("127.1" is 127.0.0.1), IPv6 addresses
// are compressed, the scheme's default port is dropped, backslashes count as
// slashes in http(s) addresses, dot segments are resolved and the characters
// that must be escaped are percent-encoded.
//
// What it leaves out: relative addresses (there is never a base), and
// international domain names; a host with a non-ASCII character is refused
// rather than converted, which only ever makes the host's checks stricter.
//
// Used by the command bridge's origin check, the studio's address rules and
// navigation guard and the release check's link rules. Pure code: no thread
// or library state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace tavrel::web {

// The origin of an address: scheme, host and port for the http(s), ws(s)
// and ftp schemes, and an opaque origin for every other address (data:,
// about:, file: and the like).
struct Origin {
  bool opaque = true;
  std::string scheme;
  std::string host;
  std::optional<uint16_t> port;  // Absent when the address used the scheme's default.

  // True only for two tuple origins with the same scheme, host and port; an
  // opaque origin equals no other origin, not even itself.
  bool is_same_origin(const Origin& other) const;
  // "scheme://host[:port]", or "null" for an opaque origin.
  std::string serialize() const;
};

struct Url {
  std::string scheme;
  std::string username;             // Percent-encoded; empty when none.
  std::string password;             // Percent-encoded; empty when none.
  std::optional<std::string> host;  // Serialised: lower case, IPv4 dotted, IPv6 in brackets.
  std::optional<uint16_t> port;     // Absent when not given or equal to the scheme's default.
  bool has_opaque_path = false;     // "mailto:x", "about:blank" and the like.
  std::string opaque_path;
  std::vector<std::string> path_segments;
  std::optional<std::string> query;     // Without the "?"; present but empty for a bare "?".
  std::optional<std::string> fragment;  // Without the "#"; present but empty for a bare "#".

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }
  // The serialised path: "/" joined segments, or the opaque path.
  std::string path() const;
  // The whole serialised address.
  std::string href() const;
  Origin origin() const;
};

// Parses an absolute address. The error text says only that the address
// does not parse; callers answer with their own sentence.
Result<Url> parse_url(std::string_view input);

// The bytes of `text` with every "%" followed by two hexadecimal digits
// replaced by the byte they name; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// Splits a query by the form-encoding rules: pieces between "&" signs, empty
// pieces skipped, each piece split at its first "=", "+" read as a blank and
// percent escapes decoded. The names and values are bytes, not checked for
// UTF-8.
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query);

}  // namespace tavrel::web

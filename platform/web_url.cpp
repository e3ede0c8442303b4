/*
 * Turns the text of an absolute address into a Url record and back, much as browsers read
 * addresses, but with international host names refused. parse_url cleans the input, reads the
 * scheme and picks one of four routes: file, the other special schemes, a path that starts with a
 * slash (with or without an authority before it), or an opaque path. Each route cuts its parts off
 * the front of one shrinking view and ends with the query and fragment. Parts are percent-encoded
 * as they are stored, so href only joins them. Failures share one fixed message, and no state
 * outlives a call.
 */
#include "platform/web_url.h"

#include <array>
#include <cstddef>

namespace tavrel::web {
namespace {

constexpr std::string_view kParseFailure = "The address does not parse.";

Error parse_failure() {
  return make_error(kParseFailure);
}

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  if (is_ascii_digit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}
char to_lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

// Special schemes need a host (except file), treat a backslash as a slash and have their host
// names decoded and lowercased. The scheme must already be in lower case, as parse_url makes it.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The percent-encode sets, from the narrowest to the widest. Every byte
// outside printable ASCII is in all of them.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The percent sign is in none of the sets, so an escape already in the input passes through as it
// is: %20 stays %20 and does not become %2520.
bool is_in_encode_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E)
    return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery:
      return is_in_encode_set(b, EncodeSet::Query) || b == '\'';
    case EncodeSet::Path:
      return is_in_encode_set(b, EncodeSet::Query) || b == '?' || b == '^' || b == '`' ||
             b == '{' || b == '}';
    case EncodeSet::Userinfo:
      return is_in_encode_set(b, EncodeSet::Path) || b == '/' || b == ':' || b == ';' || b == '=' ||
             b == '@' || b == '[' || b == '\\' || b == ']' || b == '|';
  }
  return true;
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (is_in_encode_set(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
}

// The result has at least one part, even for empty text, which is why callers may use back()
// unchecked. Empty parts are kept: "a..b" gives "a", "" and "b". The views point into the text
// passed in.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// ---------------------------------------------------------------------------
// Hosts

// One part of an IPv4 address: decimal, octal with a leading "0" or
// hexadecimal with "0x". Values too large for any address saturate, which
// the caller then refuses.
std::optional<uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  if (text.empty())
    return 0;
  // 2^40 lies above the largest limit parse_ipv4 applies, 2^32, and is small enough that one more
  // multiplication by 16 stays well inside 64 bits.
  constexpr uint64_t kSaturated = uint64_t{1} << 40;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c))
      digit = hex_value(c);
    else if ((radix == 10 && is_ascii_digit(c)) || (radix == 8 && c >= '0' && c <= '7'))
      digit = c - '0';
    else
      return std::nullopt;
    value = value * radix + digit;
    if (value > kSaturated)
      value = kSaturated;
  }
  return value;
}

// Whether a domain's last label is a number, in which case the whole host
// must parse as an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last)
      all_digits = all_digits && is_ascii_digit(c);
    // Digits alone decide before the number parser is asked, so "09" counts as a number although
    // it is not valid octal; parse_ipv4 then refuses the host instead of letting it through as a
    // name.
    if (all_digits)
      return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split(text, '.');
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return parse_failure();
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> number = parse_ipv4_number(part);
    if (!number)
      return parse_failure();
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255)
      return parse_failure();
  }
  // With n parts the last may use 5 - n bytes: one part gives a limit of 2^32, two give 2^24 and
  // four give 256.
  uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit)
    return parse_failure();
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty())
      out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Takes the text between the brackets. The pieces go into the array from the left, a "::" is
// remembered as a position, and its zeros are put in place at the end. The result has its brackets
// back, with lower-case digits and no leading zeros, so equal addresses give equal text.
Result<std::string> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  auto at = [&](size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
  auto at_end = [&](size_t i) { return i >= input.size(); };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':')
      return parse_failure();
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (!at_end(pointer)) {
    if (piece_index == 8)
      return parse_failure();
    if (at(pointer) == ':') {
      // The colon after a piece was consumed with that piece, so a colon here is the second of a
      // "::". Two of those would leave open how many zeros each stands for.
      if (compress)
        return parse_failure();
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && !at_end(pointer) && is_ascii_hex_digit(at(pointer))) {
      value = value * 16 + hex_value(at(pointer));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.' && !at_end(pointer)) {
      // An IPv4 address in the last two pieces.
      if (length == 0)
        return parse_failure();
      // The digits were read as hexadecimal, so the pointer goes back to read them again as
      // decimal.
      pointer -= length;
      if (piece_index > 6)
        return parse_failure();
      int numbers_seen = 0;
      while (!at_end(pointer)) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4)
            ++pointer;
          else
            return parse_failure();
        }
        if (at_end(pointer) || !is_ascii_digit(at(pointer)))
          return parse_failure();
        while (!at_end(pointer) && is_ascii_digit(at(pointer))) {
          int number = at(pointer) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return parse_failure();
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255)
            return parse_failure();
          ++pointer;
        }
        // Two decimal numbers share one 16-bit piece: 192.168 becomes 192 * 256 + 168 = 0xC0A8.
        // The index moves on after the second and the fourth number.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece_index;
      }
      if (numbers_seen != 4)
        return parse_failure();
      break;
    }
    if (!at_end(pointer) && at(pointer) == ':') {
      ++pointer;
      if (at_end(pointer))
        return parse_failure();
    } else if (!at_end(pointer)) {
      return parse_failure();
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // The pieces read after the "::" move to the right end, last one first. For "1::2" piece_index
    // is 3 and compress is 2, so the 2 moves from index 2 to index 7 and a zero takes its place.
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return parse_failure();
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  size_t best_start = 8, best_length = 0;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    // The strict comparison keeps the first of two equally long runs. Without a run best_start
    // stays 8, which no index in the output loop matches.
    if (j - i > best_length && j - i >= 2) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0)
      continue;
    ignore_zero = false;
    if (i == best_start) {
      // The piece before the run has already written its colon, so only a run at the start needs
      // both: 1:0:0:0:0:0:0:2 gives "1:", ":" and "2".
      out += (i == 0) ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    uint16_t v = address[i];
    do {
      piece.insert(piece.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += piece;
    if (i != 7)
      out += ':';
  }
  out += ']';
  return out;
}

bool is_forbidden_host_code_point(unsigned char b) {
  switch (b) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char b) {
  return is_forbidden_host_code_point(b) || b < 0x20 || b == '%' || b == 0x7F;
}

// Picks the form of the host. Brackets mean IPv6 for every scheme. Otherwise a non-special host
// keeps its case and is only encoded, while a special one is decoded, lowercased and checked for
// IPv4, so that "EX%41MPLE.com" and "example.com" give the same host.
Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return parse_failure();
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
        return parse_failure();
    }
    std::string out;
    append_percent_encoded(out, input, EncodeSet::C0Control);
    return out;
  }
  // Decoding comes before the checks, so that a delimiter written as an escape is refused too:
  // "a%2Fb" becomes "a/b" and fails on the slash.
  std::string domain = percent_decode(input);
  if (domain.empty())
    return parse_failure();
  for (char& c : domain) {
    auto b = static_cast<unsigned char>(c);
    // International names would need IDNA processing; refusing them keeps
    // every check that compares host names exact.
    if (b >= 0x80 || is_forbidden_domain_code_point(b))
      return parse_failure();
    c = to_lower_ascii(c);
  }
  if (ends_in_a_number(domain))
    return parse_ipv4(domain);
  return domain;
}

// ---------------------------------------------------------------------------
// Paths

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (to_lower_ascii(a[i]) != to_lower_ascii(b[i]))
      return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Reads a hierarchical path that starts at `text` (already past the path's
// first slash when the caller consumed one) and stops at "?", "#" or the
// end; returns the number of bytes read.
size_t parse_path(std::string_view text, bool special, std::vector<std::string>& segments) {
  std::string buffer;
  size_t pointer = 0;
  while (true) {
    bool at_end = pointer >= text.size();
    char c = at_end ? '\0' : text[pointer];
    bool is_slash = !at_end && (c == '/' || (special && c == '\\'));
    if (at_end || is_slash || c == '?' || c == '#') {
      // A ".." drops the segment before it and stops at the root: "a/../../b" gives just "b".
      if (is_double_dot_segment(buffer)) {
        if (!segments.empty())
          segments.pop_back();
        // A final dot segment leaves an empty one behind, which keeps the trailing slash: "a/b/.."
        // and "a/." both read back as "/a/".
        if (!is_slash)
          segments.emplace_back();
      } else if (is_single_dot_segment(buffer) && !is_slash) {
        segments.emplace_back();
      } else if (!is_single_dot_segment(buffer)) {
        segments.push_back(buffer);
      }
      buffer.clear();
      if (!is_slash)
        return pointer;
    } else {
      append_percent_encoded(buffer, std::string_view(&c, 1), EncodeSet::Path);
    }
    ++pointer;
  }
}

// Reads "user:password@host:port" up to the end of the authority and fills
// the address's credentials, host and port.
Status parse_authority(std::string_view authority, bool special, Url& url) {
  std::string_view host_and_port = authority;
  // The last "@" ends the credentials, and earlier ones belong to them and are encoded: in "a@b@c"
  // the user name is "a%40b" and the host is "c".
  size_t last_at = authority.rfind('@');
  if (last_at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, last_at);
    size_t colon = userinfo.find(':');
    append_percent_encoded(url.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
    if (colon != std::string_view::npos)
      append_percent_encoded(url.password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
    host_and_port = authority.substr(last_at + 1);
    if (host_and_port.empty())
      return parse_failure();
  }

  // Colons inside brackets belong to an IPv6 address, and the first one outside starts the port:
  // "[::1]:8080" splits at index 5.
  bool inside_brackets = false;
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < host_and_port.size(); ++i) {
    char c = host_and_port[i];
    if (c == '[')
      inside_brackets = true;
    else if (c == ']')
      inside_brackets = false;
    else if (c == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host_text = host_and_port.substr(0, colon);
  if (colon != std::string_view::npos && host_text.empty())
    return parse_failure();
  if (special && host_text.empty())
    return parse_failure();
  // Only non-special schemes get here with an empty host. It is stored as an empty string, not
  // left unset, so that href still writes the two slashes.
  if (host_text.empty()) {
    url.host = std::string();
  } else {
    Result<std::string> host = parse_host(host_text, special);
    if (host.is_error())
      return std::move(host).take_error();
    url.host = std::move(host).value();
  }

  if (colon != std::string_view::npos) {
    std::string_view port_text = host_and_port.substr(colon + 1);
    uint32_t port = 0;
    for (char c : port_text) {
      if (!is_ascii_digit(c))
        return parse_failure();
      port = port * 10 + static_cast<uint32_t>(c - '0');
      // Checked at each digit, so that a long run of digits cannot overflow the 32-bit value.
      // Leading zeros do not count: "0080" is 80.
      if (port > 65535)
        return parse_failure();
    }
    if (!port_text.empty() && default_port(url.scheme) != port)
      url.port = static_cast<uint16_t>(port);
  }
  return Status::ok();
}

// Reads what follows the path: the query up to "#", then the fragment.
void parse_query_and_fragment(std::string_view rest, bool special, Url& url) {
  if (!rest.empty() && rest.front() == '?') {
    size_t hash = rest.find('#');
    std::string query;
    append_percent_encoded(query,
                           rest.substr(1, hash == std::string_view::npos ? rest.npos : hash - 1),
                           special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    // A bare "?" gives an empty query, not a missing one, so href writes the "?" again. The "#"
    // stays at the front of the rest for the next step.
    url.query = std::move(query);
    rest = hash == std::string_view::npos ? std::string_view() : rest.substr(hash);
  }
  if (!rest.empty() && rest.front() == '#') {
    std::string fragment;
    append_percent_encoded(fragment, rest.substr(1), EncodeSet::Fragment);
    url.fragment = std::move(fragment);
  }
}

// The backslash counts only for special schemes, as in parse_path, so both agree on where the host
// ends and the path begins.
size_t find_authority_end(std::string_view text, bool special) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\'))
      return i;
  }
  return text.size();
}

}  // namespace

// An opaque origin equals nothing, so even comparing one with its own copy gives false.
bool Origin::is_same_origin(const Origin& other) const {
  if (opaque || other.opaque)
    return false;
  return scheme == other.scheme && host == other.host && port == other.port;
}

std::string Origin::serialize() const {
  if (opaque)
    return "null";
  std::string out = scheme + "://" + host;
  if (port)
    out += ":" + std::to_string(*port);
  return out;
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

std::string Url::path() const {
  if (has_opaque_path)
    return opaque_path;
  std::string out;
  for (const std::string& segment : path_segments)
    out += "/" + segment;
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty())
        out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port)
      out += ":" + std::to_string(*port);
  } else if (!has_opaque_path && path_segments.size() > 1 && path_segments.front().empty()) {
    // Keeps "web+x:/.//p" from reading back as an address with a host.
    out += "/.";
  }
  out += path();
  if (query)
    out += "?" + *query;
  if (fragment)
    out += "#" + *fragment;
  return out;
}

// Only the schemes listed give an origin of scheme, host and port. The rest return an Origin with
// its defaults, which parse_url counts on being opaque for file.
Origin Url::origin() const {
  Origin origin;
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    origin.opaque = false;
    origin.scheme = scheme;
    origin.host = host.value_or("");
    origin.port = port;
  }
  return origin;
}

Result<Url> parse_url(std::string_view raw) {
  // Leading and trailing controls and blanks are dropped, and tabs and line
  // breaks anywhere are removed, as browsers do with pasted addresses.
  size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20)
    --end;
  // Tabs and line breaks must go before any part is cut, because one may stand inside the scheme
  // or the host.
  std::string input;
  for (char c : raw.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r')
      input += c;
  }

  Url url;
  size_t i = 0;
  if (input.empty() || !is_ascii_alpha(input[0]))
    return parse_failure();
  while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) ||
                              input[i] == '+' || input[i] == '-' || input[i] == '.'))
    ++i;
  if (i == input.size() || input[i] != ':')
    return parse_failure();
  for (size_t k = 0; k < i; ++k)
    url.scheme += to_lower_ascii(input[k]);
  std::string_view rest = std::string_view(input).substr(i + 1);
  bool special = url.is_special();

  if (url.scheme == "file") {
    // Local files: the host (if any) after two slashes, then the path. Their
    // origin is opaque, so nothing here depends on the finer file rules.
    if (rest.size() >= 2 && (rest[0] == '/' || rest[0] == '\\') &&
        (rest[1] == '/' || rest[1] == '\\')) {
      rest.remove_prefix(2);
      size_t host_end = find_authority_end(rest, true);
      std::string_view host_text = rest.substr(0, host_end);
      if (host_text.empty()) {
        url.host = std::string();
      } else {
        Result<std::string> host = parse_host(host_text, true);
        if (host.is_error())
          return std::move(host).take_error();
        url.host = host.value() == "localhost" ? std::string() : std::move(host).value();
      }
      rest.remove_prefix(host_end);
    } else {
      url.host = std::string();
    }
    // parse_path expects the first slash to be gone. Left in, it would add an empty segment, and
    // "/a" would read back as "//a".
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
      rest.remove_prefix(1);
    rest.remove_prefix(parse_path(rest, true, url.path_segments));
    parse_query_and_fragment(rest, true, url);
    return url;
  }

  if (special) {
    // Any run of slashes or backslashes introduces the authority.
    while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
      rest.remove_prefix(1);
    size_t authority_end = find_authority_end(rest, true);
    TRY_STATUS(parse_authority(rest.substr(0, authority_end), true, url));
    rest.remove_prefix(authority_end);
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
      rest.remove_prefix(1);
    rest.remove_prefix(parse_path(rest, true, url.path_segments));
    parse_query_and_fragment(rest, true, url);
    return url;
  }

  if (!rest.empty() && rest[0] == '/') {
    if (rest.size() >= 2 && rest[1] == '/') {
      rest.remove_prefix(2);
      size_t authority_end = find_authority_end(rest, false);
      TRY_STATUS(parse_authority(rest.substr(0, authority_end), false, url));
      rest.remove_prefix(authority_end);
    }
    if (!rest.empty() && rest[0] == '/') {
      rest.remove_prefix(1);
      rest.remove_prefix(parse_path(rest, false, url.path_segments));
    }
    parse_query_and_fragment(rest, false, url);
    return url;
  }

  // No slash follows the scheme, as in "mailto:a@b". The text up to "?" or "#" is kept in one
  // piece, without segments or dot handling.
  url.has_opaque_path = true;
  size_t path_end = rest.find_first_of("?#");
  append_percent_encoded(url.opaque_path, rest.substr(0, path_end), EncodeSet::C0Control);
  rest = path_end == std::string_view::npos ? std::string_view() : rest.substr(path_end);
  parse_query_and_fragment(rest, false, url);
  return url;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". A percent sign without two hexadecimal
// digits after it stays as it is. The result may hold any byte, including NUL, and need not be
// valid UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Reads "a=1&b" as "a" with "1" and "b" with an empty value. Order and repeated names are kept,
// and only the first "=" splits a piece, so "a=b=c" has the value "b=c".
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::string_view piece : split(query, '&')) {
    if (piece.empty())
      continue;
    size_t equals = piece.find('=');
    std::string name(piece.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view()
                                                       : piece.substr(equals + 1));
    // Plus signs become spaces before decoding, so that an escaped plus, %2B, still comes out as a
    // plus.
    for (char& c : name)
      c = c == '+' ? ' ' : c;
    for (char& c : value)
      c = c == '+' ? ' ' : c;
    pairs.emplace_back(percent_decode(name), percent_decode(value));
  }
  return pairs;
}

}  // namespace tavrel::web

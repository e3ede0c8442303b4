/*
 * Decodes UTF-8 by hand and builds validation, repair and trimming on one decoder, with a separate
 * parser for decimal numbers. The decoder takes one sequence at a byte offset, and its callers
 * move on by the length it returns. Nothing is kept between calls. Trimming returns a view into
 * the caller's text, which must outlive it.
 */
#include "platform/text.h"

#include <cstdint>
#include <optional>

namespace tavrel::text {

namespace {

// Decodes one UTF-8 sequence at `at`. Returns the code point and its length,
// or nothing for an invalid, overlong or surrogate sequence.
struct Decoded {
  char32_t code_point;
  size_t length;
};

// The offset must lie inside the bytes, because the lead byte is read before any length check.
std::optional<Decoded> decode_one(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80)
    return Decoded{lead, 1};
  size_t length;
  char32_t cp;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > bytes.size())
    return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC, the
    // euro sign.
    cp = (cp << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms such as C0 80, which decodes to 0 where two bytes need at
  // least 0x80. The upper bound is needed because a lead of F5 passes the mask above.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  return Decoded{cp, length};
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    auto decoded = decode_one(bytes, at);
    if (!decoded)
      return false;
    at += decoded->length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    if (auto decoded = decode_one(bytes, at)) {
      out.append(bytes.substr(at, decoded->length));
      at += decoded->length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only one byte is skipped, so that a valid character after a broken lead survives: C3 41
      // gives U+FFFD and then "A".
      ++at;
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // Leading: decode forward.
  size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_one(text, begin);
    if (!decoded || !is_white_space(decoded->code_point))
      break;
    begin += decoded->length;
  }
  // Trailing: step back to the start of each sequence.
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80)
      --start;
    auto decoded = decode_one(text, start);
    // The sequence must reach exactly to the end: in 41 20 80 the space decodes with length 1 and
    // leaves the stray 80 over, so nothing is trimmed here.
    if (!decoded || start + decoded->length != end || !is_white_space(decoded->code_point))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<uint64_t> parse_unsigned_decimal(std::string_view text, uint64_t maximum) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Checked before it is added, so that no value wraps past the maximum.
    if (value > (maximum - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace tavrel::text

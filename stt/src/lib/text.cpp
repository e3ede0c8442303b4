#include "text.h"

#include <cstdint>

namespace tavrel::stt {

namespace {

// The number of bytes a sequence starting with `lead` has, or 0 when the
// byte cannot start one.
size_t sequence_length(uint8_t lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// The allowed range of the byte right after a lead byte; tighter than the
// plain continuation range for leads that could otherwise encode overlong
// forms, surrogates or values past U+10FFFF.
bool is_valid_second_byte(uint8_t lead, uint8_t byte) {
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

bool is_continuation(uint8_t byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// Decodes one code point of valid UTF-8 at `text[at]`; returns its length.
size_t decode_at(std::string_view text, size_t at, uint32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const size_t length = sequence_length(byte(0));
  switch (length) {
    case 1:
      code_point = byte(0);
      break;
    case 2:
      code_point = ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
      break;
    case 3:
      code_point = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
      break;
    default:
      code_point = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                   ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
      break;
  }
  return length;
}

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::optional<Utf8Error> validate_utf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = sequence_length(lead);
    if (length == 0)
      return Utf8Error{at, 1};
    for (size_t i = 1; i < length; ++i) {
      if (at + i >= text.size())
        return Utf8Error{at, std::nullopt};
      const auto next = static_cast<uint8_t>(text[at + i]);
      const bool valid = i == 1 ? is_valid_second_byte(lead, next) : is_continuation(next);
      if (!valid)
        return Utf8Error{at, i};
    }
    at += length;
  }
  return std::nullopt;
}

std::string describe_whisper_utf8_error(const Utf8Error& error) {
  std::string text = "Invalid UTF-8 detected in a string from Whisper. Index: " +
                     std::to_string(error.valid_up_to);
  if (error.error_length)
    text += ", Length: " + std::to_string(*error.error_length);
  return text + ".";
}

std::string trim_unicode_whitespace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  // Leading white space.
  while (begin < end) {
    uint32_t code_point = 0;
    const size_t length = decode_at(text, begin, code_point);
    if (length == 0 || begin + length > end || !is_white_space(code_point))
      break;
    begin += length;
  }
  // Trailing white space: step back to the start of the last code point.
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<uint8_t>(text[start])))
      --start;
    uint32_t code_point = 0;
    const size_t length = decode_at(text, start, code_point);
    if (length == 0 || start + length != end || !is_white_space(code_point))
      break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace tavrel::stt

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

}  // namespace tavrel::stt

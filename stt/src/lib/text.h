#pragma once

// Text checks on what the recogniser hands back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::stt {

struct Utf8Error {
  // Byte offset of the first invalid byte; everything before it is valid.
  size_t valid_up_to = 0;
  // Length of the invalid sequence, or nothing when the text ends inside an
  // incomplete sequence.
  std::optional<size_t> error_length;
};

// Nothing when `text` is valid UTF-8. The invalid sequence's length follows
// the usual "maximal subpart" rule: a lead byte and the continuation bytes
// that could still belong to it.
std::optional<Utf8Error> validate_utf8(std::string_view text);

// "Invalid UTF-8 detected in a string from Whisper. Index: …, Length: …."
std::string describe_whisper_utf8_error(const Utf8Error& error);

// Trimming white space is the shared text helpers' (platform/text.h).

}  // namespace tavrel::stt

#pragma once

// Small text helpers shared by every layer: UTF-8 validity, lossy decoding,
// Unicode-aware trimming and unsigned decimal numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::text {

bool is_valid_utf8(std::string_view bytes);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

// The value of a whole text of ASCII decimal digits, with one optional "+"
// before them, when it is at most `maximum`; nothing for anything else (an
// empty text, another sign, white space, a larger value).
std::optional<uint64_t> parse_unsigned_decimal(std::string_view text, uint64_t maximum);

}  // namespace tavrel::text

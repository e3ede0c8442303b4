#pragma once

// Small text helpers shared by every layer: UTF-8 validity, lossy decoding
// and Unicode-aware trimming.

#include <string>
#include <string_view>

namespace tavrel::text {

bool is_valid_utf8(std::string_view bytes);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace tavrel::text

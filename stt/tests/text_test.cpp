/*
 * Checks where UTF-8 validation stops and how the fault is worded, using valid text, stray bytes,
 * cut-off sequences and forbidden encodings.
 */
#include <gtest/gtest.h>

#include "stt/src/lib/text.h"

namespace tavrel::stt {
namespace {

TEST(Utf8, ErrorsCarryOffsetAndLength) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  // Length counts the bytes that formed a valid start: E2 82 before "Z" gives 2. At the end of the
  // text the same bytes are merely incomplete, so no length is given. E0 80, ED A0 and F4 90 fail
  // at their second byte (overlong, surrogate, above U+10FFFF), which leaves a length of 1.
  const Case cases[] = {
      {"plain text", std::nullopt},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4", std::nullopt},
      {"\xff", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
      {"ab\x80", "Invalid UTF-8 detected in a string from Whisper. Index: 2, Length: 1."},
      {"ab\xe2\x82", "Invalid UTF-8 detected in a string from Whisper. Index: 2."},
      {"ab\xe2\x82Z", "Invalid UTF-8 detected in a string from Whisper. Index: 2, Length: 2."},
      {"\xf0\x9f\x8eZ", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 3."},
      {"\xe0\x80\x80", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
      {"\xed\xa0\x80", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
      {"\xf4\x90\x80\x80", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
      {"\xc0\xaf", "Invalid UTF-8 detected in a string from Whisper. Index: 0, Length: 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Utf8Error> error = validate_utf8(c.text);
    ASSERT_EQ(error.has_value(), c.error.has_value());
    if (error) {
      EXPECT_EQ(describe_whisper_utf8_error(*error), *c.error);
    }
  }
}

}  // namespace
}  // namespace tavrel::stt

#include "platform/text.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tavrel::text {

TEST(Text, ValidUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x80\x83", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xFF", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Text, LossyDecodingReplacesEachBadByte) {
  EXPECT_EQ(to_utf8_lossy("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(to_utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Text, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  intranet  ", "intranet"},
      {"\t\nx\r", "x"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},  // no-break space, ideographic space
      {"\xE2\x80\x83 a b \xE2\x80\xA8", "a b"},
      {"   ", ""},
      {"", ""},
      {"\xC3\xA9", "\xC3\xA9"},
      // A transcript from the recogniser: spaces around it, the next-line
      // mark and no-break spaces, white space inside it kept, and a zero
      // width space that is no white space.
      {"  Hello world.  ", "Hello world."},
      {"\t\n\r Hello\n", "Hello"},
      {"\xC2\x85\xC2\xA0Hi\xE3\x80\x80", "Hi"},
      {"\xE2\x80\x83 inner \xE2\x80\xA8 kept \xE2\x80\xAF", "inner \xE2\x80\xA8 kept"},
      {"\xE2\x80\x8B zero width is not white space", "\xE2\x80\x8B zero width is not white space"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << c.in;
}

TEST(Text, UnsignedDecimalsUpToAMaximum) {
  struct Case {
    std::string text;
    uint64_t maximum;
    std::optional<uint64_t> value;
  };
  const Case cases[] = {
      {"0", 10, 0},
      {"+7", 10, 7},
      {"0080", 100, 80},
      {"65535", 65535, 65535},
      {"65536", 65535, std::nullopt},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967295u, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999999", UINT64_MAX, std::nullopt},
      {"", 10, std::nullopt},
      {"+", 10, std::nullopt},
      {"-1", 10, std::nullopt},
      {"++1", 10, std::nullopt},
      {" 1", 10, std::nullopt},
      {"1 ", 10, std::nullopt},
      {"1e3", 10000, std::nullopt},
      {"\xD9\xA3", 10, std::nullopt},  // an Arabic-Indic three is no ASCII digit
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_unsigned_decimal(c.text, c.maximum), c.value) << "'" << c.text << "'";
}

}  // namespace tavrel::text

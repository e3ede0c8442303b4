/*
 * Checks SHA-256 hashing and version-4 UUID formatting against fixed strings. The one-shot hash is
 * compared with literal digests, and the incremental hasher is then compared with the one-shot
 * hash, so the second test relies on the first. The UUID test feeds chosen bytes rather than
 * random ones, which makes the forced digits predictable.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace tavrel::crypto {

TEST(Sha256, KnownDigests) {
  struct Case {
    // A std::string rather than a C string, because the last input begins with a NUL byte and
    // needs its explicit length of 3.
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff\x80", 3), "f742b965f156c10374bc23aea96e3a8aff8facd6fc079defeaa30219ad86f211"},
  };
  for (const Case& c : cases) {
    // Two inputs are three bytes long and share this trace; the expected hex in the failure tells
    // them apart.
    SCOPED_TRACE(c.input.size());
    auto digest = sha256_hex(c.input);
    ASSERT_TRUE(digest.is_ok()) << digest.error();
    EXPECT_EQ(digest.value(), c.hex);
  }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string text(70000, 'x');
  Sha256 pieces;
  ASSERT_TRUE(pieces.ready());
  // 4093 is no multiple of the 64-byte SHA-256 block, so pieces straddle block boundaries.
  // Seventeen full pieces cover 69581 bytes, and substr clamps the last to 419.
  for (size_t at = 0; at < text.size(); at += 4093)
    pieces.update(std::string_view(text).substr(at, 4093));
  auto raw = pieces.finish();
  ASSERT_TRUE(raw.is_ok());
  EXPECT_EQ(raw.value().size(), 32u);
  EXPECT_EQ(to_lower_hex(raw.value()), sha256_hex(text).value());
  // A finished digest takes nothing more and says so.
  EXPECT_FALSE(pieces.ready());
  EXPECT_TRUE(pieces.finish().is_error());
}

// The version nibble reads 4 and the variant's top bits 10 whatever the
// random bytes were; every other digit is the byte's own.
TEST(Uuid, VersionFourInBothForms) {
  struct Case {
    std::array<uint8_t, 16> bytes;
    const char* hyphenated;
  };
  // In the last case byte 6 turns from cd into 4d and byte 8 from 01 into 81; the other bytes
  // print unchanged.
  const Case cases[] = {
      {{}, "00000000-0000-4000-8000-000000000000"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff},
       "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd,
        0xef},
       "01234567-89ab-4def-8123-456789abcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_uuid_v4(c.bytes, UuidForm::Hyphenated), c.hyphenated);
    std::string plain = c.hyphenated;
    plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
    EXPECT_EQ(format_uuid_v4(c.bytes, UuidForm::Plain), plain);
  }
}

}  // namespace tavrel::crypto

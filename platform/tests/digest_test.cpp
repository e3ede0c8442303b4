#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::crypto {

TEST(Sha256, KnownDigests) {
  struct Case {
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

}  // namespace tavrel::crypto

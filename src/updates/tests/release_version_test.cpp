/*
 * Tests, without any network, which texts parse into a three-number version, which error each
 * rejected text gives, and that parsed versions are ordered number by number.
 */
#include "src/updates/release_version.h"

#include <gtest/gtest.h>

namespace tavrel::updates {
namespace {

TEST(ReleaseVersion, ParsesThreeUnsigned32BitNumbers) {
  struct Case {
    const char* text;
    ReleaseVersion version;
    const char* error;  // nullptr: parses to `version`.
  };
  // The number of parts is checked before their content: an empty text is one part and fails as a
  // whole, while ".." has three empty parts and fails at the first, the major version. A sign is
  // accepted only as a plus directly before digits.
  const Case cases[] = {
      {"1.0.6", {1, 0, 6}, nullptr},
      {"+1.2.3", {1, 2, 3}, nullptr},
      {"01.02.03", {1, 2, 3}, nullptr},
      {"1.+2.+3", {1, 2, 3}, nullptr},
      {"4294967295.0.4294967295", {4294967295u, 0, 4294967295u}, nullptr},
      {"4294967296.0.0", {}, "Invalid major version"},
      {"0.99999999999999999999.0", {}, "Invalid minor version"},
      {"v1.2.3", {}, "Invalid major version"},
      {"1.2.3-beta", {}, "Invalid patch version"},
      {"1.2.3+build", {}, "Invalid patch version"},
      {"1..3", {}, "Invalid minor version"},
      {".1.2", {}, "Invalid major version"},
      {"1.2.", {}, "Invalid patch version"},
      {"1.-2.3", {}, "Invalid minor version"},
      {"1.+.3", {}, "Invalid minor version"},
      {" 1.2.3", {}, "Invalid major version"},
      {"1.2.3 ", {}, "Invalid patch version"},
      {"1.2", {}, "The release version is invalid."},
      {"1.2.3.4", {}, "The release version is invalid."},
      {"", {}, "The release version is invalid."},
      {"..", {}, "Invalid major version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<ReleaseVersion> version = parse_release_version(c.text);
    if (c.error) {
      ASSERT_TRUE(version.is_error());
      EXPECT_EQ(version.error(), c.error);
    } else {
      ASSERT_TRUE(version.is_ok()) << version.error();
      EXPECT_EQ(version.value(), c.version);
    }
  }
}

TEST(ReleaseVersion, ComparesNumbersNotTexts) {
  // Reads value() without a check, so pass only texts that parse.
  auto v = [](const char* text) { return parse_release_version(text).value(); };
  EXPECT_GT(v("1.0.10"), v("1.0.9"));
  EXPECT_GT(v("2.0.0"), v("1.99.99"));
  // The minor version decides first, so even the largest possible patch number cannot outweigh it.
  EXPECT_GT(v("1.1.0"), v("1.0.4294967295"));
  EXPECT_EQ(v("01.0.6"), v("1.0.6"));
  EXPECT_LT(v("1.0.5"), v("1.0.6"));
}

}  // namespace
}  // namespace tavrel::updates

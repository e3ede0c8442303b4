#include "src/studio/studio_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::studio {
namespace {

const std::string kToken20(20, 'a');
const std::string kToken = "Ab9-_" + std::string(27, 'x');  // 32 bytes

TEST(StudioAddress, AcceptsOnlyTheLoopbackTokenShape) {
  struct Case {
    std::string address;
    bool accepted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8123/?token=" + kToken, true},
      {"http://127.1:8123/?token=" + kToken, true},
      {"HTTP://127.0.0.1:8123?token=" + kToken, true},
      {"http://127.0.0.1:8123/?token=" + kToken + "&", true},
      {"http://127.0.0.1:8123/?&token=" + kToken, true},
      {"http://localhost:8123/?token=" + kToken, false},
      {"https://127.0.0.1:8123/?token=" + kToken, false},
      {"http://127.0.0.1:80/?token=" + kToken, false},
      {"http://127.0.0.1/?token=" + kToken, false},
      {"http://127.0.0.1:8123/studio?token=" + kToken, false},
      {"http://127.0.0.1:8123/?token=" + kToken + "#", false},
      {"http://127.0.0.1:8123/?token=" + kToken + "#top", false},
      {"http://user@127.0.0.1:8123/?token=" + kToken, false},
      {"http://:secret@127.0.0.1:8123/?token=" + kToken, false},
      {"http://127.0.0.1:8123/?token=" + kToken + "&mode=edit", false},
      {"http://127.0.0.1:8123/?token=" + kToken + "&token=" + kToken, false},
      {"http://127.0.0.1:8123/?Token=" + kToken, false},
      {"http://127.0.0.1:8123/?token", false},
      {"http://127.0.0.1:8123/?", false},
      {"http://127.0.0.1:8123/", false},
      {"http://[::1]:8123/?token=" + kToken, false},
      {"http://127.0.0.2:8123/?token=" + kToken, false},
      {"not an address", false},
      {"", false},
      // Token length and alphabet, after form decoding.
      {"http://127.0.0.1:8123/?token=" + std::string(19, 'a'), false},
      {"http://127.0.0.1:8123/?token=" + kToken20, true},
      {"http://127.0.0.1:8123/?token=" + std::string(256, 'Z'), true},
      {"http://127.0.0.1:8123/?token=" + std::string(257, 'Z'), false},
      {"http://127.0.0.1:8123/?token=" + kToken20 + ".x", false},
      {"http://127.0.0.1:8123/?token=" + kToken20 + "%20", false},
      {"http://127.0.0.1:8123/?token=" + kToken20 + "+", false},
      {"http://127.0.0.1:8123/?token=%41" + kToken20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Result<StudioAddress> address = validate_studio_address(c.address);
    if (c.accepted) {
      ASSERT_TRUE(address.is_ok());
      EXPECT_EQ(address.value().origin.serialize(), "http://127.0.0.1:8123");
    } else {
      ASSERT_TRUE(address.is_error());
      EXPECT_EQ(address.error(), "Invalid studio address");
    }
  }
}

TEST(StudioAddress, KeepsTheNormalisedAddress) {
  Result<StudioAddress> address = validate_studio_address("http://127.1:9000?token=" + kToken);
  ASSERT_TRUE(address.is_ok());
  EXPECT_EQ(address.value().url.href(), "http://127.0.0.1:9000/?token=" + kToken);
}

TEST(StudioAddress, NavigationGuardAllowsTheStudioOriginOnly) {
  Result<StudioAddress> studio = validate_studio_address("http://127.0.0.1:8123/?token=" + kToken);
  ASSERT_TRUE(studio.is_ok());
  const web::Origin& origin = studio.value().origin;
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8123/", true},
      {"http://127.0.0.1:8123/projects/7?tab=files#top", true},
      {"http://127.1:8123/other", true},
      {"http://127.0.0.1:8124/", false},
      {"http://localhost:8123/", false},
      {"https://127.0.0.1:8123/", false},
      {"https://example.com/", false},
      {"ws://127.0.0.1:8123/", false},
      {"about:blank", false},
      {"data:text/html,<p>hi</p>", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http://127.0.0.1:8123@evil.example/", false},
      {"not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(studio_navigation_guard(origin, c.address), c.allowed);
  }
}

}  // namespace
}  // namespace tavrel::studio

/*
 * Pins the application's fixed settings, its version parsing, its content security policy and the
 * icon it carries, so that a change to one of these values has to be made here as well. The tests
 * share no state and can run in any order.
 */
#include "context/app_config.h"

#include <gtest/gtest.h>

#include "context/build_settings.h"
#include "context/icons.h"

namespace tavrel::context {

TEST(AppConfig, Identity) {
  auto config = make_app_config();
  EXPECT_EQ(config.product_name, "Tavrel Dazaze");
  EXPECT_EQ(config.main_binary_name, "tavrel-office");
  EXPECT_EQ(config.version, "1.0.6");
  EXPECT_EQ(config.identifier, "com.kestrom.tavrel.dazaze");
  EXPECT_EQ(config.identifier.size(), 25u);
  EXPECT_EQ(config.dev_url, "http://localhost:1420/");
  auto package = make_package_info();
  EXPECT_EQ(package.version.to_core_text(), "1.0.6");
  EXPECT_TRUE(package.version.pre_release.empty() && package.version.build.empty());
  EXPECT_EQ(package.package_name, "quillmarsh-desktop");
}

// The pre-release text ends before the "+". Refused are a missing third number, a leading zero and
// a part that is not a number.
TEST(AppConfig, SemanticVersions) {
  EXPECT_EQ(SemanticVersion::parse("1.2.3-beta.1+build")->pre_release, "beta.1");
  EXPECT_FALSE(SemanticVersion::parse("1.2"));
  EXPECT_FALSE(SemanticVersion::parse("01.2.3"));
  EXPECT_FALSE(SemanticVersion::parse("1.2.x"));
}

TEST(AppConfig, PolicyHasElevenDirectivesInOrder) {
  auto csp = make_content_security_policy();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"base-uri", "'none'"},
      {"connect-src",
       "'self' ipc: http://ipc.localhost http://127.0.0.1:* ws://127.0.0.1:* https://" +
           std::string(build::kCloudHost)},
      {"default-src", "'self'"},
      {"font-src", "'self' data:"},
      {"form-action", "'none'"},
      {"frame-src", "'self' blob: data: http://127.0.0.1:*"},
      {"img-src", "'self' data: blob:"},
      {"object-src", "'none'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"worker-src", "'self' blob:"},
  };
  // Compares the whole list, so a directive that is added, moved or respelled fails the test.
  EXPECT_EQ(csp.directives(), expected);
}

TEST(AppConfig, CloudAddressIsTwentySixCharacters) {
  // The scheme takes 8 of the 26 characters, which leaves 18 for the host.
  EXPECT_EQ(("https://" + std::string(build::kCloudHost)).size(), 26u);
  EXPECT_EQ(build::kCloudClientId.size(), 32u);
}

TEST(AppConfig, ContextOwnsTheStoreAndTheSmallIcon) {
  // A store with no entries never needs its blob, so a null pointer will do.
  auto context = build_app_context(AssetStore({}, nullptr, {}, {}));
  ASSERT_TRUE(context.assets);
  EXPECT_EQ(context.default_window_icon.width, 16u);
  // Four bytes per pixel: 16 * 16 * 4 = 1024, and likewise 4096 for 32 and 7744 for 44.
  EXPECT_EQ(context.default_window_icon.pixels.size(), 1024u);
  EXPECT_EQ(render_program_icon(32).pixels.size(), 4096u);
  EXPECT_EQ(render_program_icon(44).pixels.size(), 7744u);
}

}  // namespace tavrel::context

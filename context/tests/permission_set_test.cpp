/*
 * Checks which commands the main window may call, from the manifests that define permissions to
 * the final yes or no. Manifests and a window's statement go into resolve_permissions, which
 * yields grants, denials, scopes and the names it did not know; allows and scope_allows_url then
 * answer from that result. Most tests read one shared set from build_permission_set, while those
 * that need another statement or the unknown names resolve their own. The exact counts are
 * deliberately strict: a permission gained or lost anywhere changes them.
 */
#include "context/permission_set.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrel::context {

namespace {

// Built on the first call and shared by the tests as const, so no test can alter what a later one
// sees.
const PermissionSet& set() {
  static const PermissionSet built = build_permission_set();
  return built;
}

}  // namespace

TEST(PermissionSet, ManifestsAreTheFrameworksThirteen) {
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : set().manifests)
    keys.push_back(key);
  // Compares the keys in iteration order, so an added, missing or renamed manifest fails here.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"autostart", "core", "core:app", "core:event", "core:image",
                                      "core:menu", "core:path", "core:resources", "core:tray",
                                      "core:webview", "core:window", "dialog", "opener"}));
  const PermissionManifest& core = set().manifests.at("core");
  EXPECT_TRUE(core.permissions.empty()) << "core holds only a default set";
  // Nine matches the number of core: modules in the list above.
  EXPECT_EQ(core.default_set.size(), 9u);
  // find returns a pointer that is null for an unknown name, hence the check before use.
  // Permission names use hyphens, while the commands they list use underscores.
  const Permission* focus = set().manifests.at("core:window").find("allow-set-focus");
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->allow, std::vector<std::string>{"set_focus"});
  const Permission* deny = set().manifests.at("core:window").find("deny-set-focus");
  ASSERT_NE(deny, nullptr);
  EXPECT_EQ(deny->deny, std::vector<std::string>{"set_focus"});
}

// A misspelt permission does not stop resolution but only lands in unknown_permissions, so this
// test is what catches one in the real statement.
TEST(PermissionSet, TheStatementResolvesWithoutUnknownNames) {
  auto resolved = resolve_permissions(framework_permission_manifests(), {main_window_statement()});
  EXPECT_TRUE(resolved.unknown_permissions.empty());
  EXPECT_TRUE(resolved.set.denials.empty());
  EXPECT_TRUE(resolved.set.command_scopes.empty());
}

TEST(PermissionSet, GrantsPerModule) {
  std::map<std::string, size_t> per_module;
  for (const auto& [key, entries] : set().grants) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // Keys have the form plugin:module|command, and "plugin:" is seven characters long. In
    // plugin:window|close the bar is at 13, so six characters from position 7 give "window".
    ++per_module[key.substr(7, bar - 7)];
    // Exactly one entry each: local pages of the window "main".
    ASSERT_EQ(entries.size(), 1u) << key;
    EXPECT_EQ(entries[0].origin, OriginKind::Local) << key;
    EXPECT_EQ(entries[0].windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(entries[0].webviews.empty()) << key;
  }
  const std::map<std::string, size_t> expected = {
      {"app", 8},     {"event", 4},     {"image", 5},  {"menu", 22},
      {"path", 8},    {"resources", 1}, {"tray", 12},  {"webview", 4},
      {"window", 35}, {"autostart", 3}, {"dialog", 3}, {"opener", 2}};
  EXPECT_EQ(per_module, expected);
  // The sum of the table above. A change in one module needs both numbers updated.
  EXPECT_EQ(set().grants.size(), 107u);
}

TEST(PermissionSet, WhatIsGrantedAndWhatIsNot) {
  struct Case {
    const char* key;
    bool granted;
  };
  // The refused rows sit close to granted ones: minimize is allowed, but Minimize and "minimize "
  // with a trailing space are not, since keys must match exactly. An unknown module is refused
  // like any command without a grant.
  const Case cases[] = {
      {"plugin:window|minimize", true},
      {"plugin:window|toggle_maximize", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:window|close", true},
      {"plugin:window|set_focus", true},
      {"plugin:window|inner_size", true},
      {"plugin:event|listen", true},
      {"plugin:opener|open_url", true},
      {"plugin:opener|reveal_item_in_dir", true},
      {"plugin:autostart|is_enabled", true},
      {"plugin:dialog|message", true},
      {"plugin:dialog|save", true},
      {"plugin:window|start_dragging", false},
      {"plugin:window|set_title", false},
      {"plugin:window|maximize", false},
      {"plugin:window|create", false},
      {"plugin:window|set_size", false},
      {"plugin:webview|create_webview_window", false},
      {"plugin:webview|webview_close", false},
      {"plugin:opener|open_path", false},
      {"plugin:app|app_hide", false},
      {"plugin:app|set_app_theme", false},
      {"plugin:nothing|x", false},
      {"plugin:window|Minimize", false},
      {"plugin:window|minimize ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set().allows(c.key, "main", OriginKind::Local), c.granted) << c.key;
    // Even granted commands are refused when the page is remote or the window is another one. The
    // label "mainx" shows that the window name must match as a whole, not just by its beginning.
    EXPECT_FALSE(set().allows(c.key, "main", OriginKind::Remote)) << c.key << " from a remote page";
    EXPECT_FALSE(set().allows(c.key, "creation-studio", OriginKind::Local)) << c.key;
    EXPECT_FALSE(set().allows(c.key, "mainx", OriginKind::Local)) << c.key;
  }
}

TEST(PermissionSet, OpenerScope) {
  const Scope& scope = set().module_scopes.at("opener");
  std::vector<std::string> patterns;
  for (const auto& value : scope.allow)
    patterns.push_back(value.url);
  EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(scope.deny.empty());
  // The opener is the only module with a scope, which the last check of this test depends on.
  EXPECT_EQ(set().module_scopes.size(), 1u);

  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://127.0.0.1:8765/", true},
      {"mailto:someone@example.com", true},
      {"tel:+4912345", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"tavrel://localhost/", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com/", false},
      {" https://example.com/", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set().scope_allows_url("opener", c.url), c.allowed) << c.url;
  // A module without a scope allows no address at all; a missing scope does not mean unrestricted.
  EXPECT_FALSE(set().scope_allows_url("dialog", "https://example.com/"));
}

TEST(PermissionSet, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star stands for any run of characters, including none, and the pattern must cover the whole
  // text. For *.png and x.png.png the star has to take "x.png", so a matcher that settles for the
  // first ".png" would fail. In axxcyyb no c follows the b, so a*b*c does not match.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"*", "", true},
      {"*", "anything", true},
      {"a*", "a", true},
      {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},
      {"*.png", "x.png.png", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxcyyb", false},
      {"", "", true},
      {"", "x", false},
      {"https://*", "https://", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

TEST(PermissionSet, ADenialWinsOverAGrant) {
  auto manifests = framework_permission_manifests();
  PermissionStatement statement = main_window_statement();
  // Adds the denial to a copy of the real statement, leaving its other permissions in place. That
  // close stays allowed shows the denial reaches only its own command.
  statement.permissions.push_back("core:window:deny-minimize");
  auto resolved = resolve_permissions(manifests, {statement});
  EXPECT_FALSE(resolved.set.allows("plugin:window|minimize", "main", OriginKind::Local));
  EXPECT_TRUE(resolved.set.allows("plugin:window|close", "main", OriginKind::Local));

  // Covers both ways a name can be unknown: a permission missing from an existing manifest, and a
  // manifest that does not exist. Both are reported, in the order the statement lists them.
  auto unknown = resolve_permissions(
      manifests,
      {{"x", {"main"}, OriginKind::Local, {"core:window:allow-fly", "nowhere:default"}}});
  EXPECT_EQ(unknown.unknown_permissions,
            (std::vector<std::string>{"core:window:allow-fly", "nowhere:default"}));
}

}  // namespace tavrel::context

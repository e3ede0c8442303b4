/*
 * Checks how the state folder is picked from three environment variables and how start-up writes
 * its pick back into FERNWICK_STATE_DIR. Each case sets all three through a ScopedEnvironment,
 * calls the function and compares the path as text. The two functions fall back to different
 * folder names, so state_dir answers differently once fix_state_dir_variable has filled in an
 * absent variable.
 */
#include "src/lib/state_dir.h"

#include <gtest/gtest.h>

#include "platform/tests/test_support.h"

namespace tavrel {

namespace {

using Value = std::optional<std::string>;
const Value kAbsent = std::nullopt;
// The bytes FF and FE never occur in UTF-8, so this value is set but cannot be read as text.
const std::string kNotText = "\xFF\xFE";

struct Environment {
  Value state_dir, appdata, home;
};

void apply(testing::ScopedEnvironment& env, const Environment& e) {
  env.set("FERNWICK_STATE_DIR", e.state_dir);
  env.set("APPDATA", e.appdata);
  env.set("HOME", e.home);
}

}  // namespace

TEST(StateDir, ResolvesFromTheEnvironment) {
  struct Case {
    Environment environment;
    std::string expected;
  };
  // An empty FERNWICK_STATE_DIR still counts as set and wins. A value that is not text is passed
  // over like an absent one. An empty HOME gives a path without a leading part, while an absent or
  // unreadable one gives ".".
  const Case cases[] = {
      {{"/state", "/appdata", "/home/u"}, "/state"},
      {{"", "/appdata", "/home/u"}, ""},
      {{kNotText, "/appdata", "/home/u"}, "/appdata/fernwick"},
      {{kNotText, kAbsent, "/home/u"}, "/home/u/.config/fernwick"},
      {{kNotText, kNotText, "/home/u"}, "/home/u/.config/fernwick"},
      {{kNotText, kAbsent, ""}, ".config/fernwick"},
      {{kNotText, kAbsent, kAbsent}, "./.config/fernwick"},
      {{kNotText, kAbsent, kNotText}, "./.config/fernwick"},
      {{kAbsent, kAbsent, "/home/u"}, "/home/u/.config/fernwick"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment env;
    apply(env, c.environment);
    EXPECT_EQ(state_dir().string(), c.expected);
  }
}

TEST(StateDir, StartUpFixesTheVariableOnlyWhenAbsent) {
  struct Case {
    Environment environment;
    std::string expected;
  };
  const Case cases[] = {
      {{kAbsent, "/appdata", "/home/u"}, "/appdata/Tavrel Dazaze"},
      {{kAbsent, kAbsent, "/home/u"}, "/home/u/Tavrel Dazaze"},
      {{kAbsent, kNotText, "/home/u"}, "/home/u/Tavrel Dazaze"},
      {{kAbsent, kAbsent, kAbsent}, "./Tavrel Dazaze"},
      {{"", "/appdata", "/home/u"}, ""},
      {{"/already", "/appdata", "/home/u"}, "/already"},
  };
  for (const auto& c : cases) {
    testing::ScopedEnvironment env;
    apply(env, c.environment);
    fix_state_dir_variable();
    const char* value = std::getenv("FERNWICK_STATE_DIR");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), c.expected);
    // Both must agree, since state_dir now finds the variable set.
    EXPECT_EQ(state_dir().string(), c.expected);
  }
  // A value that is not text is neither replaced nor examined.
  testing::ScopedEnvironment env;
  apply(env, {kNotText, "/appdata", "/home/u"});
  fix_state_dir_variable();
  EXPECT_EQ(std::string(std::getenv("FERNWICK_STATE_DIR")), kNotText);
}

}  // namespace tavrel

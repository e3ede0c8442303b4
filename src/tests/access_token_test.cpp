/*
 * Checks the access token and the page script that carries it. One group makes real tokens and
 * looks at their form, at two in a row differing, and at failure when the system's random source
 * refuses. The other builds the script from a port and a fixed token, compares it as text, then
 * wraps it in the origin guard and runs it under Node to see which pages end up holding the
 * globals.
 */
#include "src/lib/access_token.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/bridge.h"
#include "platform/tests/test_support.h"

#if !defined(_WIN32)
#include "platform/tests/refused_system_call.h"
#endif

namespace tavrel {

namespace {

const std::string kToken = "0123456789abcdef4123456789abcdef0123456789abcdef4123456789abcdef";

// Runs a script under Node with a stand-in `window` and `location`, and
// answers what the page globals hold afterwards.
std::string run_in_node(const std::string& script, const std::string& protocol,
                        const std::string& host) {
  testing::TempFolder temp;
  auto file = temp.path() / "page.js";
  // Making `window` the global object lets what the script assigns to `window` be read back
  // afterwards. JSON.stringify writes an undefined array element as null, so a page that was given
  // nothing prints `[null,null,null]`.
  testing::write_file(file,
                      "globalThis.window = globalThis;\n"
                      "globalThis.location = {protocol: '" +
                          protocol + "', host: '" + host + "'};\n" + script +
                          "\nprocess.stdout.write(JSON.stringify([window.__FERNWICK_HTTP__, "
                          "window.__FERNWICK_API_TOKEN__, window.__ZEL_PLATFORM__]));\n");
  // Standard error is folded into the pipe, so a script error shows up in the compared text.
  std::string command = "node " + file.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe))
    out += buffer;
  if (pipe)
    ::pclose(pipe);
  return out;
}

}  // namespace

TEST(AccessToken, HasTheFormOfTwoUuids) {
  auto a = make_access_token();
  auto b = make_access_token();
  ASSERT_TRUE(a.is_ok() && b.is_ok());
  for (const auto& token : {a.value(), b.value()}) {
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    // Characters 13 and 45 (counting from 1) carry the version, 17 and 49 the variant.
    EXPECT_EQ(token[12], '4') << token;
    // Without hyphens each UUID takes 32 digits, so the second one's marks sit at 12 + 32 = 44 and
    // 16 + 32 = 48. The variant's top two bits are 10, which leaves 8, 9, a or b.
    EXPECT_EQ(token[44], '4') << token;
    EXPECT_NE(std::string("89ab").find(token[16]), std::string::npos) << token;
    EXPECT_NE(std::string("89ab").find(token[48]), std::string::npos) << token;
  }
  EXPECT_NE(a.value(), b.value());
}

#if !defined(_WIN32)
TEST(AccessToken, WithoutTheRandomSourceThereIsNoTokenAndNoBridgeSecret) {
  // A token or secret made of zeros would be one that anybody can guess:
  // when the kernel refuses the random read, making them fails.
  std::string problem = testing::with_refused_system_call(SYS_getrandom, EPERM, [] {
    // The lambda reports by text: the first broken expectation comes back as a sentence, and an
    // empty string means that all of them held.
    auto token = make_access_token();
    if (token.is_ok())
      return "a token was made: " + token.value();
    auto secret = desktop::make_bridge_secret();
    if (secret.is_ok())
      return "a bridge secret was made: " + secret.value();
    if (token.error().empty() || secret.error().empty())
      return std::string("a failure without a reason");
    return std::string();
  });
  EXPECT_EQ(problem, "");
}
#endif

TEST(InitScript, IsTheExactText) {
  struct Case {
    uint16_t port;
    std::string expected;
  };
  const Case cases[] = {
      {8765,
       "window.__FERNWICK_HTTP__=\"http://127.0.0.1:8765\";window.__FERNWICK_WS__=\"ws://"
       "127.0.0.1:8765\";window.__FERNWICK_API_TOKEN__=\"" +
           kToken +
           "\";window.__ZEL_PLATFORM__=\"linux\";window.__ZEL_OS_VERSION__=\"\";window.__ZEL_"
           "NATIVE_APPLE_AUTH__=false;"},
      {0,
       "window.__FERNWICK_HTTP__=\"http://127.0.0.1:0\";window.__FERNWICK_WS__=\"ws://"
       "127.0.0.1:0\";window.__FERNWICK_API_TOKEN__=\"" +
           kToken +
           "\";window.__ZEL_PLATFORM__=\"linux\";window.__ZEL_OS_VERSION__=\"\";window.__ZEL_"
           "NATIVE_APPLE_AUTH__=false;"},
  };
  for (const auto& c : cases) {
    std::string script = build_init_script(c.port, kToken);
    EXPECT_EQ(script, c.expected);
    EXPECT_EQ(script.find(' '), std::string::npos);
    EXPECT_EQ(script.find('\n'), std::string::npos);
  }
}

TEST(InitScript, GuardKeepsTheTokenFromOtherOrigins) {
  std::string guarded =
      guard_script_to_origins(build_init_script(8765, kToken), {"tavrel://localhost"});
  struct Case {
    std::string protocol, host;
    bool receives;
  };
  const Case cases[] = {
      {"tavrel:", "localhost", true},
      {"TAVREL:", "LOCALHOST", true},
      {"https:", "example.com", false},
      {"http:", "127.0.0.1:8765", false},
      {"tavrel:", "localhost.example.com", false},
      {"about:", "", false},
  };
  for (const auto& c : cases) {
    std::string globals = run_in_node(guarded, c.protocol, c.host);
    if (c.receives)
      EXPECT_EQ(globals, "[\"http://127.0.0.1:8765\",\"" + kToken + "\",\"linux\"]") << c.protocol;
    else
      EXPECT_EQ(globals, "[null,null,null]") << c.protocol << c.host;
  }
}

}  // namespace tavrel

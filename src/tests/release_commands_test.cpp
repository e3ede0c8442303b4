// The release commands through the dispatcher, against the loopback HTTPS
// release service that this test build's release check is fixed to: the
// fetch runs on the blocking pool and the answer reaches the page; the
// release page is opened through the desktop's opener on the event loop.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/bridge.h"
#include "src/tests/command_fixture.h"
#include "src/updates/release_settings.h"
#include "src/updates/tests/release_server.h"

namespace tavrel {

namespace {

using desktop::Json;
using testing::CommandHost;

// The explicit port and the query make a change visible: code that parsed the link and wrote it
// out again would typically drop ":443", and the exact comparisons below would fail.
const std::string kLink = "https://www." + std::string(updates::settings::kReleaseLinkHost) +
                          ":443/worker/linux?from=app";

std::string release_body(const std::string& version) {
  return nlohmann::ordered_json{{"version", version}, {"notes", "Faster start."}, {"url", kLink}}
      .dump();
}

class ReleaseCommands : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no command is called without a
  // service to answer it.
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

  // The log grows through a test, so an earlier opening still counts here unless the log was
  // cleared in between.
  bool opened(const std::string& url) {
    const auto& log = host.desktop.log;
    return std::find(log.begin(), log.end(), "open_url " + url) != log.end();
  }

  updates::testing::ReleaseServer server;
  CommandHost host;
};

TEST_F(ReleaseCommands, CheckAnswersTheNewerReleaseAsReceived) {
  server.respond(200, release_body("1.0.7"));
  auto answer = host.call("check_for_update");
  ASSERT_TRUE(answer.ok) << answer.value;
  // Compares the encoded text, not the parsed value, so the order of the members and the exact
  // link are checked too.
  EXPECT_EQ(desktop::encode_answer_for_page(answer),
            R"({"ok":true,"value":{"version":"1.0.7","notes":"Faster start.","url":")" + kLink +
                R"("}})");

  server.respond(200, release_body("1.0.6"));
  answer = host.call("check_for_update");
  ASSERT_TRUE(answer.ok) << answer.value;
  // Nothing newer is a successful check with a null value. The same situation makes install_update
  // fail, as the next test shows.
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_FALSE(opened(kLink)) << "a check opens nothing";
}

TEST_F(ReleaseCommands, InstallOpensTheReleasePageThroughTheOpener) {
  struct Case {
    const char* name;
    std::string version;
    bool opener_fails;
    bool ok;
    Json value;
    bool opens;
  };
  // When the opener fails, the attempt is still expected in the log, so "opens" is true although
  // the answer is an error.
  const Case cases[] = {
      {"a newer release", "1.0.7", false, true, nullptr, true},
      {"the opener fails", "1.0.7", true, false, "Could not open the update page.", true},
      {"nothing newer", "1.0.6", false, false, "No newer release is available.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one host. Without this, the link opened by the first row would still be found
    // in the last, which expects none.
    host.desktop.log.clear();
    host.desktop.fail_open_url = c.opener_fails;
    server.respond(200, release_body(c.version));
    auto answer = host.call("install_update");
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.value, c.value);
    EXPECT_EQ(opened(kLink), c.opens);
  }
}

TEST_F(ReleaseCommands, FailuresReachThePageAsTheirCodes) {
  // The body describes a valid newer release, so only the 503 status can be the reason for the
  // failure.
  server.respond(503, release_body("1.0.7"));
  EXPECT_EQ(host.call("check_for_update").value, "UPDATE_SERVICE");
  EXPECT_EQ(host.call("install_update").value, "UPDATE_SERVICE");
  // With nothing listening any more the fetch gets no answer at all, which has a different code
  // from an answer with a bad status.
  server.stop();
  EXPECT_EQ(host.call("check_for_update").value, "UPDATE_NETWORK");
  EXPECT_EQ(host.call("install_update").value, "UPDATE_NETWORK");
  EXPECT_FALSE(opened(kLink));
}

}  // namespace

}  // namespace tavrel

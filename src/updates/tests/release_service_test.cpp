// The release check against a real HTTPS service on loopback: this test
// build's release check is fixed to the service's port and trusts the
// certificate authority that the service makes when it starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/updates/release_settings.h"
#include "src/updates/tests/release_server.h"
#include "src/updates/update_commands.h"

namespace tavrel::updates {
namespace {

using testing::ReleaseServer;
using OrderedJson = nlohmann::ordered_json;

// The application's own version, as its package information gives it.
constexpr const char* kCurrentVersion = "1.0.6";

// Taken from the settings rather than spelled out, so the link cases below follow the host that
// the release check compares with.
const std::string kSite(settings::kReleaseLinkHost);
// Built from kSite, so it must stay below it: objects at namespace scope in one source file are
// initialized in the order in which they are written.
const std::string kLink = "https://" + kSite + "/worker/linux";

// The defaults give notes and a link that the check accepts, so a test that passes only a version
// varies nothing else. dump() throws on text that is not UTF-8, so a body with broken bytes has to
// be written by hand.
std::string release_body(const std::string& version, const std::string& notes = "Fixes.",
                         const std::string& url = kLink) {
  OrderedJson body = {{"version", version}, {"notes", notes}, {"url", url}};
  return body.dump();
}

// Goes through the same conversion as check_for_update, so a comparison with it tests the three
// texts; the member names and their order are whatever update_info_to_json gives.
OrderedJson expected_record(const std::string& version, const std::string& notes,
                            const std::string& url) {
  return update_info_to_json(UpdateInfo{version, notes, url});
}

// What a call should answer: a newer release, null, or a failure text.
struct Expected {
  // `text` carries meaning only for Failure. A Newer answer is compared with a record that the
  // test supplies separately.
  enum class Kind { Newer, Null, Failure } kind;
  std::string text;
  static Expected newer() { return {Kind::Newer, ""}; }
  static Expected null() { return {Kind::Null, ""}; }
  static Expected failure(std::string text) { return {Kind::Failure, std::move(text)}; }
};

// GoogleTest makes a new fixture object for each test, so every test starts with its own service
// and an empty list of attempts. Within one test both live on across calls: check() clears the
// attempts, while the service's request count goes on until reset().
class ReleaseServiceTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a service
  // that did not start.
  void SetUp() override { ASSERT_TRUE(m_server.start()) << m_server.error(); }

  // Checks once, recording each attempt's address family.
  UpdateAnswer check() {
    // Cleared before the call, so that m_attempts describes the latest check alone, also when a
    // test checks in a loop.
    m_attempts.clear();
    return check_for_update(kCurrentVersion, observer());
  }
  // For the cases that vary the installed version as well as the published one.
  UpdateAnswer check(std::string_view current_version) {
    m_attempts.clear();
    return check_for_update(current_version, observer());
  }
  // The callback holds `this`, so it must not be called after the fixture is gone. Order matters
  // in the list it fills: {Any, V4Only} means a first attempt with any family and a second one
  // over IPv4 only.
  ReleaseFetchObserver observer() {
    return ReleaseFetchObserver{[this](IpFamily family) { m_attempts.push_back(family); }};
  }

  // Serves `body` and checks that the answer is `expected`; a newer release
  // must come back as the record with the texts as served.
  void expect_answer(const std::string& body, const Expected& expected,
                     const OrderedJson& record = {}) {
    // The answer must be in place before check(), which returns only when the fetch is over.
    m_server.respond(200, body);
    UpdateAnswer answer = check();
    switch (expected.kind) {
      case Expected::Kind::Newer:
        // A failed ASSERT leaves only expect_answer, not the test that called it, so a table loop
        // goes on with its next case. It also keeps value() from being read on an error.
        ASSERT_TRUE(answer.is_ok()) << answer.error();
        // Comparing the serialized texts makes the order of the members count, and a mismatch
        // prints both records in full.
        EXPECT_EQ(answer.value().dump(), record.dump());
        break;
      case Expected::Kind::Null:
        ASSERT_TRUE(answer.is_ok()) << answer.error();
        EXPECT_TRUE(answer.value().is_null()) << answer.value().dump();
        break;
      case Expected::Kind::Failure:
        ASSERT_TRUE(answer.is_error()) << answer.value().dump();
        EXPECT_EQ(answer.error(), expected.text);
        break;
    }
  }

  ReleaseServer m_server;
  std::vector<IpFamily> m_attempts;
};

TEST_F(ReleaseServiceTest, AsksTheReleasePathOnce) {
  m_server.respond(200, release_body("1.0.7"));
  UpdateAnswer answer = check();
  ASSERT_TRUE(answer.is_ok()) << answer.error();
  nlohmann::json stats = m_server.command({{"op", "stats"}});
  // Comparing the whole list proves two things at once: the path is right, and there was no second
  // request.
  EXPECT_EQ(stats["paths"], nlohmann::json::array({"GET /v1/releases/dazaze/stable"}));
  EXPECT_EQ(m_attempts, std::vector<IpFamily>{IpFamily::Any});
}

// Each row pairs a published version with an installed one. Release 1.0.10 against 1.0.9 is the
// row that a text comparison would get wrong: as text "1.0.10" sorts first because '1' comes
// before '9', but as numbers 10 is greater than 9.
TEST_F(ReleaseServiceTest, ComparesVersionsAsNumbers) {
  struct Case {
    const char* release;
    const char* current;
    Expected expected;
  };
  // Leading zeros and a plus sign are read as part of a number, so 01.0.6 equals 1.0.6 and answers
  // null. 4294967296 is one more than an unsigned 32-bit number can hold and fails as a patch
  // version. The last two rows show that a malformed installed version fails with the same texts
  // as a malformed published one.
  const Case cases[] = {
      {"1.0.7", kCurrentVersion, Expected::newer()},
      {"1.1.0", kCurrentVersion, Expected::newer()},
      {"2.0.0", kCurrentVersion, Expected::newer()},
      {"+1.0.7", kCurrentVersion, Expected::newer()},
      {"01.00.07", kCurrentVersion, Expected::newer()},
      {"1.0.10", "1.0.9", Expected::newer()},
      {"1.0.6", kCurrentVersion, Expected::null()},
      {"01.0.6", kCurrentVersion, Expected::null()},
      {"1.0.5", kCurrentVersion, Expected::null()},
      {"0.99.99", kCurrentVersion, Expected::null()},
      {"v1.0.7", kCurrentVersion, Expected::failure("Invalid major version")},
      {"1.x.7", kCurrentVersion, Expected::failure("Invalid minor version")},
      {"1..7", kCurrentVersion, Expected::failure("Invalid minor version")},
      {"1.0.7-beta", kCurrentVersion, Expected::failure("Invalid patch version")},
      {"1.0.4294967296", kCurrentVersion, Expected::failure("Invalid patch version")},
      {"1.0", kCurrentVersion, Expected::failure("The release version is invalid.")},
      {"1.0.7.1", kCurrentVersion, Expected::failure("The release version is invalid.")},
      {"1.0.7", "1.0", Expected::failure("The release version is invalid.")},
      {"1.0.7", "1.0.x", Expected::failure("Invalid patch version")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.release) + " against " + c.current);
    m_server.respond(200, release_body(c.release));
    UpdateAnswer answer = check(c.current);
    switch (c.expected.kind) {
      case Expected::Kind::Newer:
        ASSERT_TRUE(answer.is_ok()) << answer.error();
        // The record must carry the version as served: "01.00.07" comes back with its zeros,
        // although it was compared as 1.0.7.
        EXPECT_EQ(answer.value().dump(), expected_record(c.release, "Fixes.", kLink).dump());
        break;
      case Expected::Kind::Null:
        ASSERT_TRUE(answer.is_ok()) << answer.error();
        EXPECT_TRUE(answer.value().is_null());
        break;
      case Expected::Kind::Failure:
        ASSERT_TRUE(answer.is_error());
        EXPECT_EQ(answer.error(), c.expected.text);
        break;
    }
  }
}

// Two failure texts are kept apart here: a text that cannot be read as a link at all is "Invalid
// release link", while a readable link that breaks a rule about scheme, user, host, port or path
// could not be verified.
TEST_F(ReleaseServiceTest, AcceptsOnlyLinksToTheWorkerPagesOfTheSite) {
  const std::string unverified = "The release information could not be verified.";
  struct Case {
    std::string url;
    Expected expected;
  };
  const Case cases[] = {
      {"https://" + kSite + "/worker", Expected::newer()},
      {"https://" + kSite + "/worker/windows", Expected::newer()},
      {"https://" + kSite + "/workers", Expected::newer()},
      {"https://www." + kSite + "/worker/", Expected::newer()},
      {"https://" + kSite + ":443/worker", Expected::newer()},
      {"HTTPS://WWW." + kSite + "/worker?channel=stable#top", Expected::newer()},
      {"https://" + kSite + "/Worker", Expected::failure(unverified)},
      {"https://" + kSite + "/work", Expected::failure(unverified)},
      {"https://" + kSite + "/?next=/worker", Expected::failure(unverified)},
      {"https://" + kSite + "/other/../worker", Expected::newer()},
      {"https://" + kSite + "/worker/../admin", Expected::failure(unverified)},
      {"http://" + kSite + "/worker", Expected::failure(unverified)},
      {"https://" + kSite + ":8443/worker", Expected::failure(unverified)},
      {"https://user@" + kSite + "/worker", Expected::failure(unverified)},
      {"https://:secret@" + kSite + "/worker", Expected::failure(unverified)},
      {"https://downloads." + kSite + "/worker", Expected::failure(unverified)},
      {"https://www.www." + kSite + "/worker", Expected::failure(unverified)},
      {"https://" + kSite + ".example/worker", Expected::failure(unverified)},
      {"https://evil" + kSite + "/worker", Expected::failure(unverified)},
      {"https://" + kSite + "@evil.example/worker", Expected::failure(unverified)},
      {"ftp://" + kSite + "/worker", Expected::failure(unverified)},
      {"not a link", Expected::failure("Invalid release link")},
      {"https://", Expected::failure("Invalid release link")},
      {"https://" + kSite + ":99999/worker", Expected::failure("Invalid release link")},
      {"", Expected::failure("Invalid release link")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The record repeats the link exactly as served, so an accepted link must come back without
    // its letter case, port or dot segments tidied up. For the failure rows expect_answer ignores
    // this argument.
    expect_answer(release_body("1.0.7", "Fixes.", c.url), c.expected,
                  expected_record("1.0.7", "Fixes.", c.url));
  }
}

TEST_F(ReleaseServiceTest, CapsTheNotesAt16000Bytes) {
  const std::string at_cap(16000, 'n');
  // The last character takes two bytes, so this text has 16,000 bytes but only 15,999 characters.
  const std::string multibyte = std::string(15998, 'n') + "\xC3\xA9";  // 16,000 bytes.
  const std::string over_cap(16001, 'n');
  expect_answer(release_body("1.0.7", at_cap), Expected::newer(),
                expected_record("1.0.7", at_cap, kLink));
  expect_answer(release_body("1.0.7", multibyte), Expected::newer(),
                expected_record("1.0.7", multibyte, kLink));
  // Now 16,001 bytes but exactly 16,000 characters: a cap that counted characters would let this
  // through, so the case proves that bytes are counted.
  expect_answer(release_body("1.0.7", multibyte + "n"),
                Expected::failure("The release information could not be verified."));
  expect_answer(release_body("1.0.7", over_cap),
                Expected::failure("The release information could not be verified."));
  // The notes are checked even when the release is not newer.
  expect_answer(release_body("1.0.6", over_cap),
                Expected::failure("The release information could not be verified."));
}

// The failure text tells how far the reading got: a body that is not one complete UTF-8 JSON
// document is invalid, and a well-formed document of the wrong shape is unavailable.
TEST_F(ReleaseServiceTest, ReadsOnlyTheReleaseRecordShape) {
  const std::string unavailable = "The release information is unavailable.";
  const std::string invalid = "Invalid release information";
  const OrderedJson record = expected_record("1.0.7", "Fixes.", kLink);
  // Raw JSON members, joined by hand in the table, because the order, repetition and breakage
  // tested there cannot be produced through a JSON object.
  const std::string v = R"("version":"1.0.7")";
  const std::string n = R"("notes":"Fixes.")";
  const std::string u = R"("url":")" + kLink + "\"";
  struct Case {
    const char* name;
    std::string body;
    Expected expected;
  };
  // The record may be an object or an array of exactly three texts in the order version, notes,
  // url. Unknown members may be present and even repeated, but a repeated version, notes or url
  // fails, also when both values agree as in the "repeated url" row. With version 1.0.7 followed
  // by 9.9.9 neither value wins.
  const Case cases[] = {
      {"members in another order, extras ignored",
       "{" + u + R"(,"channel":"stable",)" + n + "," + v + R"(,"extra":{"a":[1,2]}})",
       Expected::newer()},
      {"array of the three texts", R"(["1.0.7","Fixes.",")" + kLink + "\"]", Expected::newer()},
      {"repeated ignored members",
       "{" + v + "," + n + "," + u + R"(,"x":1,"x":2,"y":{"a":1,"a":2}})", Expected::newer()},
      {"blanks around", " \n{" + v + "," + n + "," + u + "}\r\n ", Expected::newer()},
      {"repeated version", "{" + v + "," + n + "," + u + R"(,"version":"9.9.9"})",
       Expected::failure(unavailable)},
      {"repeated url", "{" + u + "," + v + "," + n + "," + u + "}", Expected::failure(unavailable)},
      {"repeated notes", "{" + n + "," + v + "," + n + "," + u + "}",
       Expected::failure(unavailable)},
      {"missing notes", "{" + v + "," + u + "}", Expected::failure(unavailable)},
      {"version not a text", R"({"version":107,)" + n + "," + u + "}",
       Expected::failure(unavailable)},
      {"notes null", "{" + v + R"(,"notes":null,)" + u + "}", Expected::failure(unavailable)},
      {"record nested", R"({"release":{)" + v + "," + n + "," + u + "}}",
       Expected::failure(unavailable)},
      {"a text", R"("1.0.7")", Expected::failure(unavailable)},
      {"a number", "107", Expected::failure(unavailable)},
      {"null", "null", Expected::failure(unavailable)},
      {"an empty object", "{}", Expected::failure(unavailable)},
      {"two texts", R"(["1.0.7","Fixes."])", Expected::failure(unavailable)},
      {"four texts", R"(["1.0.7","Fixes.",")" + kLink + R"(","x"])",
       Expected::failure(unavailable)},
      {"array with a number", R"(["1.0.7",1,")" + kLink + "\"]", Expected::failure(unavailable)},
      {"empty body", "", Expected::failure(invalid)},
      {"cut short", "{" + v + "," + n, Expected::failure(invalid)},
      {"two documents", "{" + v + "," + n + "," + u + "}{}", Expected::failure(invalid)},
      {"text after the document", "{" + v + "," + n + "," + u + "} ok", Expected::failure(invalid)},
      {"not UTF-8", "{" + v + R"(,"notes":"caf)" + "\xE9" + R"(",)" + u + "}",
       Expected::failure(invalid)},
      {"an HTML page", "<html><body>Down for maintenance</body></html>",
       Expected::failure(invalid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One record serves all the accepted rows, since extra members are dropped and the array form
    // answers the same object as the object form.
    expect_answer(c.body, c.expected, record);
  }
}

TEST_F(ReleaseServiceTest, CapsTheBodyAt65536Bytes) {
  const std::string head =
      R"({"version":"1.0.7","notes":"Fixes.","url":")" + kLink + R"(","padding":")";
  const std::string tail = "\"}";
  // The padding fills whatever the head and tail leave, so the total is exact for a link host of
  // any length. It sits in a member that the reader ignores, so only the size of the body can
  // decide the outcome.
  const std::string exactly = head + std::string(65536 - head.size() - tail.size(), 'p') + tail;
  ASSERT_EQ(exactly.size(), 65536u);
  const std::string one_more = head + std::string(65537 - head.size() - tail.size(), 'p') + tail;
  ASSERT_EQ(one_more.size(), 65537u);

  expect_answer(exactly, Expected::newer(), expected_record("1.0.7", "Fixes.", kLink));
  expect_answer(one_more, Expected::failure("The release response was too large."));
  // Without a length announced in advance the cap holds just the same.
  m_server.respond(200, one_more, {{"content-length", nullptr}});
  // Calls check() directly, because expect_answer would set the response again with its own status
  // and body and so lose the header change.
  UpdateAnswer answer = check();
  ASSERT_TRUE(answer.is_error());
  EXPECT_EQ(answer.error(), "The release response was too large.");
  EXPECT_EQ(m_attempts, std::vector<IpFamily>{IpFamily::Any});
}

TEST_F(ReleaseServiceTest, FailureStatusesAreServiceFailuresWithoutRetry) {
  // Both ends of the 4xx and 5xx range are covered.
  for (int status : {400, 404, 429, 500, 503, 599}) {
    SCOPED_TRACE(status);
    // Starts the request count afresh for each status, which the count of exactly 1 below depends
    // on.
    m_server.reset();
    // The body is a valid newer release, so the failure can only come from the status.
    m_server.respond(status, release_body("1.0.7"));
    UpdateAnswer answer = check();
    ASSERT_TRUE(answer.is_error());
    EXPECT_EQ(answer.error(), "UPDATE_SERVICE");
    EXPECT_EQ(m_server.requests(), 1);
    EXPECT_EQ(m_attempts, std::vector<IpFamily>{IpFamily::Any});
  }
}

TEST_F(ReleaseServiceTest, RedirectsAreReadAsTheAnswer) {
  // Points to another port on loopback, so following the redirect could not produce the answers
  // expected below.
  const std::string elsewhere = "https://127.0.0.1:1/v1/releases/dazaze/stable";
  // The error is the one for a body that is not JSON, which shows that the redirect's own body was
  // read.
  m_server.respond(302, "<a href=\"elsewhere\">moved</a>", {{"location", elsewhere}});
  UpdateAnswer answer = check();
  ASSERT_TRUE(answer.is_error());
  EXPECT_EQ(answer.error(), "Invalid release information");

  m_server.reset();
  // With a valid record as its body the same kind of response counts as a release: a 3xx status is
  // not a service failure.
  m_server.respond(301, release_body("1.0.7"), {{"location", elsewhere}});
  answer = check();
  ASSERT_TRUE(answer.is_ok()) << answer.error();
  EXPECT_EQ(answer.value()["version"], "1.0.7");
  EXPECT_EQ(m_server.requests(), 1);
}

TEST_F(ReleaseServiceTest, RefusedConnectionIsANetworkFailureAfterTwoAttempts) {
  // SetUp has already started the service, so it is stopped here to leave nothing listening on the
  // port that the check is fixed to.
  m_server.stop();
  UpdateAnswer answer = check();
  ASSERT_TRUE(answer.is_error());
  EXPECT_EQ(answer.error(), "UPDATE_NETWORK");
  // Failing to connect is what earns the second attempt, and that one is limited to IPv4. The
  // failure statuses above get no such retry.
  EXPECT_EQ(m_attempts, (std::vector<IpFamily>{IpFamily::Any, IpFamily::V4Only}));
}

TEST_F(ReleaseServiceTest, UntrustedCertificateIsANetworkFailureAfterTwoAttempts) {
  // Must come before the check, so that both attempts meet the certificate. A reply without "ok"
  // reads as false and ends the test here.
  ASSERT_TRUE(m_server.command({{"op", "untrusted"}}).value("ok", false));
  m_server.respond(200, release_body("1.0.7"));
  UpdateAnswer answer = check();
  ASSERT_TRUE(answer.is_error());
  EXPECT_EQ(answer.error(), "UPDATE_NETWORK");
  EXPECT_EQ(m_attempts, (std::vector<IpFamily>{IpFamily::Any, IpFamily::V4Only}));
  // The handshake fails before any HTTP request is sent, so the service sees connections but no
  // requests.
  EXPECT_EQ(m_server.requests(), 0);
  EXPECT_GE(m_server.connections(), 2);
}

TEST_F(ReleaseServiceTest, StalledBodyIsIncompleteAfterTheTotalTimeLimit) {
  // The head and a few bytes arrive, then the service falls silent for
  // longer than the 12 s limit: the check ends on its own, without a retry.
  m_server.stall(200, release_body("1.0.7"), 10);
  UpdateAnswer answer = check();
  ASSERT_TRUE(answer.is_error());
  // Not UPDATE_NETWORK: the response had begun, so the failure is worded differently and there is
  // no IPv4 attempt. The test takes about as long as the time limit itself.
  EXPECT_EQ(answer.error(), "The release information was incomplete.");
  EXPECT_EQ(m_attempts, std::vector<IpFamily>{IpFamily::Any});
  EXPECT_EQ(m_server.requests(), 1);
}

// Each row checks both the answer and the exact list of pages opened, so an opener called too
// early, twice or after a failed fetch would show.
TEST_F(ReleaseServiceTest, InstallOpensTheNewerReleasePage) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool opener_fails;
    std::string error;  // Empty: answers null.
    std::vector<std::string> opened;
  };
  // Upper case, an explicit default port and a query are all accepted, and each would show if the
  // link were normalized before it reached the opener.
  const std::string link_as_sent = "https://WWW." + kSite + ":443/worker/linux?from=app";
  const Case cases[] = {
      {"newer release",
       200,
       release_body("1.0.7", "Fixes.", link_as_sent),
       false,
       "",
       {link_as_sent}},
      {"opener fails",
       200,
       release_body("1.0.7"),
       true,
       "Could not open the update page.",
       {kLink}},
      {"nothing newer any more",
       200,
       release_body("1.0.6"),
       false,
       "No newer release is available.",
       {}},
      {"service failure", 503, release_body("1.0.7"), false, "UPDATE_SERVICE", {}},
      {"bad link",
       200,
       release_body("1.0.7", "Fixes.", "http://" + kSite + "/worker"),
       false,
       "The release information could not be verified.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.respond(c.status, c.body);
    std::vector<std::string> opened;
    UpdatePageOpener opener = [&](const std::string& url) -> Status {
      // Recorded before the outcome is chosen, so the "opener fails" row still shows which page
      // was asked for.
      opened.push_back(url);
      // The text "no browser" must not come through: the row expects the fixed sentence about the
      // update page.
      return c.opener_fails ? Status(make_error("no browser")) : Status::ok();
    };
    UpdateAnswer answer = install_update(kCurrentVersion, opener);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.is_ok()) << answer.error();
      EXPECT_TRUE(answer.value().is_null());
    } else {
      ASSERT_TRUE(answer.is_error());
      EXPECT_EQ(answer.error(), c.error);
    }
    EXPECT_EQ(opened, c.opened);
  }
}

// The service is running but has no response set, and the request count of 0 proves that neither
// command contacts it.
TEST_F(ReleaseServiceTest, DownloadAndClearAnswerNullWithoutAsking) {
  UpdateAnswer download = download_update();
  UpdateAnswer clear = clear_pending_update();
  ASSERT_TRUE(download.is_ok() && clear.is_ok());
  EXPECT_TRUE(download.value().is_null());
  EXPECT_TRUE(clear.value().is_null());
  EXPECT_EQ(m_server.requests(), 0);
}

}  // namespace
}  // namespace tavrel::updates

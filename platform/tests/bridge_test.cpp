#include "platform/bridge.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavrel::desktop {

const std::string kSecret(64, 'a');

TEST(Bridge, OriginOfAddresses) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"tavrel://localhost/", "tavrel://localhost"},
      {"tavrel://localhost/index.html?x=1#/s/a", "tavrel://localhost"},
      {"TAVREL://LocalHost", "tavrel://localhost"},
      {"http://localhost:1420/", "http://localhost:1420"},
      {"http://user:pw@127.0.0.1:9/x", "http://127.0.0.1:9"},
      {"https://example.com", "https://example.com"},
      {"about:blank", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

// Addresses built to make the host and the webview disagree about where a
// page comes from. The host reads each as the browser does.
TEST(Bridge, OriginOfHostileAddresses) {
  struct Case {
    std::string url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      // Credentials: only what follows the last "@" of the authority is the
      // host, and a backslash ends an http(s) authority before any "@".
      {"tavrel://user:pw@localhost/", "tavrel://localhost"},
      {"http://localhost:1420@evil.example/", "http://evil.example"},
      {"http://a@b@localhost:1420/", "http://localhost:1420"},
      {"http://evil.example\\@localhost:1420/", "http://evil.example"},
      {"http://evil.example\\localhost:1420/", "http://evil.example"},
      // Ports: the default one is no port, leading zeros are read away, and
      // a port that is not a number below 65536 makes no address at all.
      {"http://localhost:80/", "http://localhost"},
      {"https://localhost:443/", "https://localhost"},
      {"http://localhost:01420/", "http://localhost:1420"},
      {"tavrel://localhost:0/", "tavrel://localhost:0"},
      {"http://localhost:65536/", std::nullopt},
      {"http://localhost:14a20/", std::nullopt},
      {"http://localhost:1420.evil/", std::nullopt},
      // Case and the forms of one host.
      {"HTTP://LOCALHOST:1420", "http://localhost:1420"},
      {"http://local%68ost:1420/", "http://localhost:1420"},
      {"http://127.1:1420/", "http://127.0.0.1:1420"},
      {"http://0x7f.0.0.1:1420/", "http://127.0.0.1:1420"},
      // IPv6, compressed and lower-cased; a broken bracket is no address.
      {"http://[::1]:1420/", "http://[::1]:1420"},
      {"http://[0:0:0:0:0:0:0:1]:1420/", "http://[::1]:1420"},
      {"http://[FE80::AB]/", "http://[fe80::ab]"},
      {"http://[::1/", std::nullopt},
      {"http://[::1]x/", std::nullopt},
      // A trailing dot names another host, as it does for the webview.
      {"http://localhost.:1420/", "http://localhost.:1420"},
      {"tavrel://localhost./", "tavrel://localhost."},
      // Blanks around the address and tabs or line breaks inside it are
      // dropped, as browsers drop them; a blank inside a host is refused.
      {"  tavrel://localhost/ ", "tavrel://localhost"},
      {"tavrel://local\thost/", "tavrel://localhost"},
      {"tavrel://local host/", std::nullopt},
      {"http://loc<al>host/", std::nullopt},
      // What an opaque origin serialises to, and schemes without a host.
      {"null", std::nullopt},
      {"blob:tavrel://localhost/5f1c", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"file://localhost/etc/passwd", std::nullopt},
      {"mailto:someone@localhost", std::nullopt},
      {"//localhost:1420/", std::nullopt},
      // Other schemes with a host keep their own scheme, so they never
      // equal an origin of the application.
      {"ws://localhost:1420/", "ws://localhost:1420"},
      {"javascript://localhost:1420/%0aalert(1)", "javascript://localhost:1420"},
      {"tavrels://localhost/", "tavrels://localhost"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

TEST(Bridge, AppOriginIsExact) {
  const std::vector<std::string> origins = {"tavrel://localhost"};
  EXPECT_TRUE(is_app_origin("tavrel://localhost/settings", origins));
  EXPECT_FALSE(is_app_origin("tavrel://localhost.evil/", origins));
  EXPECT_FALSE(is_app_origin("http://localhost/", origins));
  EXPECT_FALSE(is_app_origin("tavrel://other/", origins));

  const std::vector<std::string> with_dev = {"tavrel://localhost", "http://localhost:1420"};
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"TAVREL://LOCALHOST/x", true},
      {"tavrel://user@localhost/", true},
      {"http://localhost:1420/", true},
      {"http://LocalHost:01420/#/settings", true},
      {"http://localhost:1420@evil.example/", false},
      {"http://evil.example\\@localhost:1420/", false},
      {"http://localhost:1420.evil/", false},
      {"http://127.0.0.1:1420/", false},
      {"https://localhost:1420/", false},
      {"tavrel://localhost:443/", false},
      {"tavrel://localhost./", false},
      {"ws://localhost:1420/", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_app_origin(c.url, with_dev), c.allowed) << c.url;
}

// Which addresses may leave for the system's handler, which are web
// addresses, and which belong to the local server (and so stay in the
// window's inner frames).
TEST(Bridge, AddressKinds) {
  struct Case {
    std::string url;
    bool openable;
    bool web;
    bool local_server;
  };
  const Case cases[] = {
      {"https://example.com/", true, true, false},
      {"HTTP://example.com/", true, true, false},
      {"mailto:someone@example.com", true, false, false},
      {"TEL:+49301234", true, false, false},
      {"http://127.0.0.1:4173/preview", true, true, true},
      {"http://127.0.0.1:80/", true, true, false},
      {"http://127.0.0.1/", true, true, false},
      {"https://127.0.0.1:4173/", true, true, false},
      {"http://127.0.0.1:4173@example.com/", true, true, false},
      {"http://127.0.0.1.example.com:4173/", true, true, false},
      {"http://localhost:4173/", true, true, false},
      {"httpx://127.0.0.1:4173/", false, false, false},
      {"tavrel://localhost/", false, false, false},
      {"file:///etc/passwd", false, false, false},
      {"javascript:alert(1)", false, false, false},
      {"data:text/html,hi", false, false, false},
      {"blob:http://127.0.0.1:4173/5f1c", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_openable_outside(c.url), c.openable) << c.url;
    EXPECT_EQ(is_web_address(c.url), c.web) << c.url;
    EXPECT_EQ(is_local_server_address(c.url), c.local_server) << c.url;
  }
}

TEST(Bridge, MessagesNeedTheSecretAndACommand) {
  struct Case {
    std::string text;
    bool accepted;
    std::string error_start;
  };
  const Case cases[] = {
      {R"({"secret":")" + kSecret + R"(","cmd":"app_version"})", true, ""},
      {R"({"secret":")" + kSecret + R"(","cmd":"x","args":null})", true, ""},
      {R"({"secret":")" + kSecret + R"(","cmd":"x","args":{"a":1}})", true, ""},
      {R"({"secret":"wrong","cmd":"x"})", false,
       "The command bridge refused a message from outside"},
      {R"({"cmd":"x"})", false, "The command bridge refused a message from outside"},
      {R"({"secret":")" + kSecret + R"(","cmd":5})", false,
       "The command bridge refused a message without"},
      {R"({"secret":")" + kSecret + R"(","cmd":"x","args":[1]})", false,
       "invalid args for command x"},
      {"[1,2]", false, "The command bridge refused a message that is not"},
      {"not json", false, "The command bridge refused a message that is not"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_bridge_message(c.text, kSecret);
    EXPECT_EQ(parsed.is_ok(), c.accepted) << c.text;
    if (parsed.is_ok()) {
      EXPECT_TRUE(parsed.value().arguments.is_object());
    } else {
      EXPECT_EQ(parsed.error().rfind(c.error_start, 0), 0u) << parsed.error();
    }
  }
}

TEST(Bridge, AnswerEnvelope) {
  EXPECT_EQ(Json::parse(encode_answer_for_page(CommandAnswer::success("1.0.6"))),
            Json::parse(R"({"ok":true,"value":"1.0.6"})"));
  EXPECT_EQ(Json::parse(encode_answer_for_page(CommandAnswer::success(nullptr))),
            Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(
      Json::parse(encode_answer_for_page(CommandAnswer::failure_text("Command foo not found"))),
      Json::parse(R"({"ok":false,"error":"Command foo not found"})"));
}

TEST(Bridge, ScriptCarriesValuesAsLiterals) {
  std::string script = build_bridge_script(kSecret, {"tavrel://localhost"}, {"makePost()"});
  EXPECT_NE(script.find("var origins = [\"tavrel://localhost\"];"), std::string::npos);
  EXPECT_NE(script.find("var secret = \"" + kSecret + "\";"), std::string::npos);
  EXPECT_NE(script.find("var post = makePost();"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder was left";

  std::string emit = build_emit_script("a\"b", {{"k", "</script>"}});
  EXPECT_EQ(emit,
            "(function(){var n=window.__FERNWICK_NATIVE__;if(n&&n.__emit)n.__emit(\"a\\\"b\","
            "{\"k\":\"</script>\"});})();");
}

TEST(Bridge, SecretIsFreshHex) {
  auto a = make_bridge_secret();
  auto b = make_bridge_secret();
  ASSERT_TRUE(a.is_ok() && b.is_ok());
  EXPECT_EQ(a.value().size(), 64u);
  EXPECT_EQ(a.value().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.value(), b.value());
}

TEST(Responder, AnswersOnceOnThePostedThread) {
  std::vector<std::function<void()>> posted;
  std::vector<CommandAnswer> delivered;
  std::mutex lock;
  auto post = [&](std::function<void()> f) {
    std::lock_guard guard(lock);
    posted.push_back(std::move(f));
  };
  {
    Responder responder(post, [&](CommandAnswer a) { delivered.push_back(std::move(a)); });
    Responder copy = responder;
    std::thread worker([copy] { copy.resolve(42); });
    worker.join();
    responder.reject_text("too late");
    EXPECT_TRUE(responder.is_answered());
  }
  EXPECT_TRUE(delivered.empty()) << "nothing may reach the page before the loop runs it";
  for (auto& f : posted)
    f();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered[0].ok);
  EXPECT_EQ(delivered[0].value, 42);
}

TEST(Responder, DroppedUnansweredStillAnswers) {
  std::vector<std::function<void()>> posted;
  std::vector<CommandAnswer> delivered;
  {
    Responder responder([&](std::function<void()> f) { posted.push_back(std::move(f)); },
                        [&](CommandAnswer a) { delivered.push_back(std::move(a)); });
  }
  for (auto& f : posted)
    f();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_FALSE(delivered[0].ok);
  EXPECT_EQ(delivered[0].value, "The command ended without an answer.");
}

}  // namespace tavrel::desktop

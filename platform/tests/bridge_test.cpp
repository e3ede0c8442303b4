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

TEST(Bridge, AppOriginIsExact) {
  const std::vector<std::string> origins = {"tavrel://localhost"};
  EXPECT_TRUE(is_app_origin("tavrel://localhost/settings", origins));
  EXPECT_FALSE(is_app_origin("tavrel://localhost.evil/", origins));
  EXPECT_FALSE(is_app_origin("http://localhost/", origins));
  EXPECT_FALSE(is_app_origin("tavrel://other/", origins));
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

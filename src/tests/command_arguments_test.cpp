/*
 * Pins the wording and the rules by which command arguments are taken out of a JSON object.
 * describe_received_value names the value that arrived, and the take functions build their type
 * errors around that description, behind a prefix naming the argument and the command. The tables
 * pair an input with either the value taken or the rest of the error text. Since whole strings are
 * compared, any change of punctuation or number format shows up here.
 */
#include "src/lib/command_arguments.h"

#include <gtest/gtest.h>

namespace tavrel {

namespace {

using desktop::Json;

// One case of an argument table: the value taken, or (when the case has
// none) the failure text after the command's prefix.
template <typename T, typename Case>
void expect_taken(const Result<T>& taken, const Case& c, const std::string& prefix) {
  // The optional decides which branch applies, so a case with an empty string as its value still
  // expects success. The `error` field is read only when there is no value. A failing ASSERT
  // leaves this helper only, and the caller's loop goes on to the next case.
  if (c.value) {
    ASSERT_TRUE(taken.is_ok()) << c.arguments.dump() << ": " << taken.error();
    EXPECT_EQ(taken.value(), *c.value);
  } else {
    ASSERT_TRUE(taken.is_error()) << c.arguments.dump();
    EXPECT_EQ(taken.error(), prefix + c.error);
  }
}

}  // namespace

TEST(CommandArguments, TheReceivedValueOfEveryKind) {
  struct Case {
    Json value;
    std::string text;
  };
  // Numbers are mostly parsed from text so that their kind is settled by how they are written:
  // `2.0` stays floating point and 18446744073709551615, the largest unsigned 64-bit value, stays
  // an integer. Floats are written out up to 1e15 and down to 0.00001, and with an exponent from
  // 1e16 and from 1e-6. The explicit length 5 keeps the zero byte inside the string. Control
  // characters such as U+0085 are escaped, while printable non-ASCII letters are kept.
  const Case cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {Json::parse("1"), "integer `1`"},
      {Json::parse("-3"), "integer `-3`"},
      {Json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {Json::parse("1.5"), "floating point `1.5`"},
      {Json::parse("2.0"), "floating point `2.0`"},
      {Json::parse("-0.0"), "floating point `-0.0`"},
      {Json::parse("0.1"), "floating point `0.1`"},
      {Json::parse("123456.789"), "floating point `123456.789`"},
      {Json::parse("1e15"), "floating point `1000000000000000.0`"},
      {Json::parse("1e16"), "floating point `1e16`"},
      {Json::parse("1.25e17"), "floating point `1.25e17`"},
      {Json::parse("0.00001"), "floating point `0.00001`"},
      {Json::parse("0.000001"), "floating point `1e-6`"},
      {Json::parse("-2.5e-9"), "floating point `-2.5e-9`"},
      {Json::parse("1e300"), "floating point `1e300`"},
      {"x", "string \"x\""},
      {"true", "string \"true\""},
      {"", "string \"\""},
      {"say \"hi\"\\", "string \"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\rd", "string \"a\\nb\\tc\\rd\""},
      {std::string("nul\0x", 5), "string \"nul\\0x\""},
      {"\x1b[0m", "string \"\\u{1b}[0m\""},
      {"\xc2\x85", "string \"\\u{85}\""},
      {"grüße ✓", "string \"grüße ✓\""},
      {Json::array({1, 2}), "sequence"},
      {Json::array(), "sequence"},
      {Json::object(), "map"},
      {Json{{"a", 1}}, "map"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe_received_value(c.value), c.text) << c.value.dump();
}

TEST(CommandArguments, BooleanArgument) {
  const std::string prefix = "invalid args `enabled` for command `set_keep_awake`: ";
  struct Case {
    Json arguments;
    std::optional<bool> value;
    std::string error;
  };
  // Keys must match exactly, so `Enabled` and `enabled ` count as missing, and additional keys are
  // ignored. Arguments that are an array have no keys and give the same missing-key text. Nothing
  // is converted: 1 and "true" are refused. For 1 the full error reads "invalid args `enabled` for
  // command `set_keep_awake`: invalid type: integer `1`, expected a boolean".
  const Case cases[] = {
      {{{"enabled", true}}, true, ""},
      {{{"enabled", false}, {"other", "ignored"}}, false, ""},
      {Json::object(), std::nullopt, "command set_keep_awake missing required key enabled"},
      {{{"Enabled", true}}, std::nullopt, "command set_keep_awake missing required key enabled"},
      {{{"enabled ", true}}, std::nullopt, "command set_keep_awake missing required key enabled"},
      {Json::array(), std::nullopt, "command set_keep_awake missing required key enabled"},
      {{{"enabled", nullptr}}, std::nullopt, "invalid type: null, expected a boolean"},
      {{{"enabled", "true"}}, std::nullopt, "invalid type: string \"true\", expected a boolean"},
      {{{"enabled", 1}}, std::nullopt, "invalid type: integer `1`, expected a boolean"},
      {{{"enabled", 1.5}}, std::nullopt, "invalid type: floating point `1.5`, expected a boolean"},
      {{{"enabled", Json::array({true})}},
       std::nullopt,
       "invalid type: sequence, expected a boolean"},
      {{{"enabled", Json::object()}}, std::nullopt, "invalid type: map, expected a boolean"},
  };
  for (const auto& c : cases)
    expect_taken(take_bool_argument(c.arguments, "set_keep_awake", "enabled"), c, prefix);
}

TEST(CommandArguments, TextArguments) {
  const std::string prefix = "invalid args `url` for command `open_creation_studio`: ";
  struct Case {
    Json arguments;
    std::optional<std::string> value;
    std::string error;
  };
  // An empty url is taken as it is; checking the content is not part of taking the argument. A
  // null counts as a wrong type here, whereas the optional variant accepts it as no value.
  const Case cases[] = {
      {{{"url", "http://127.0.0.1:8765/studio"}}, "http://127.0.0.1:8765/studio", ""},
      {{{"url", ""}}, "", ""},
      {{{"URL", "http://x"}},
       std::nullopt,
       "command open_creation_studio missing required key url"},
      {{{"url", nullptr}}, std::nullopt, "invalid type: null, expected a string"},
      {{{"url", true}}, std::nullopt, "invalid type: boolean `true`, expected a string"},
      {{{"url", 1}}, std::nullopt, "invalid type: integer `1`, expected a string"},
      {{{"url", 1.5}}, std::nullopt, "invalid type: floating point `1.5`, expected a string"},
      {{{"url", Json::array()}}, std::nullopt, "invalid type: sequence, expected a string"},
      {{{"url", Json::object()}}, std::nullopt, "invalid type: map, expected a string"},
  };
  for (const auto& c : cases)
    expect_taken(take_text_argument(c.arguments, "open_creation_studio", "url"), c, prefix);
}

TEST(CommandArguments, OptionalTextArgument) {
  auto absent = take_optional_text_argument(Json::object(), "account_authenticate", "url");
  ASSERT_TRUE(absent.is_ok());
  EXPECT_FALSE(absent.value().has_value());
  auto null = take_optional_text_argument({{"url", nullptr}}, "account_authenticate", "url");
  ASSERT_TRUE(null.is_ok());
  EXPECT_FALSE(null.value().has_value());
  auto empty = take_optional_text_argument({{"url", ""}}, "account_authenticate", "url");
  ASSERT_TRUE(empty.is_ok());
  // Compared as an optional on purpose: an empty text is a value that was given, and must not
  // collapse into the no-value result that an absent key and null both produce.
  EXPECT_EQ(empty.value(), std::optional<std::string>(""));
  // Optional covers only absence and null. A value of another type is still an error, and it asks
  // for a string with the same words as the required variant.
  auto wrong = take_optional_text_argument({{"url", false}}, "account_authenticate", "url");
  ASSERT_TRUE(wrong.is_error());
  EXPECT_EQ(wrong.error(),
            "invalid args `url` for command `account_authenticate`: invalid type: boolean "
            "`false`, expected a string");
}

}  // namespace tavrel

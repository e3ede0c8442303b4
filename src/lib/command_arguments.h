#pragma once

// Taking a command's arguments from the JSON object the page sent, with the
// texts the page knows:
//
//   invalid args `enabled` for command `set_keep_awake`: command set_keep_awake missing required
//   key enabled invalid args `enabled` for command `set_keep_awake`: invalid type: string "true",
//   expected a boolean
//
// An argument is looked up by its exact key (another case is another key);
// members that no argument names are ignored.

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.h"
#include "platform/result.h"

namespace tavrel {

// "invalid args `<key>` for command `<command>`: " followed by the cause.
std::string argument_failure(std::string_view command, std::string_view key,
                             std::string_view cause);

// What a type-mismatch message calls the value that came: null,
// boolean `true`, integer `1`, floating point `1.5`, string "x", sequence, map.
std::string describe_received_value(const desktop::Json& value);

Result<bool> take_bool_argument(const desktop::Json& arguments, std::string_view command,
                                std::string_view key);
Result<std::string> take_text_argument(const desktop::Json& arguments, std::string_view command,
                                       std::string_view key);
// A missing key and a null value both mean absent.
Result<std::optional<std::string>> take_optional_text_argument(const desktop::Json& arguments,
                                                               std::string_view command,
                                                               std::string_view key);

}  // namespace tavrel

// Any arguments a page sends with a command: read without a fault, and a
// value is taken only when it has the asked-for type.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/lib/command_arguments.h"

using tavrel::desktop::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Json arguments = Json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (arguments.is_discarded())
    return 0;
  (void)tavrel::describe_received_value(arguments);
  for (const char* key : {"enabled", "url", "operation", "state"}) {
    auto flag = tavrel::take_bool_argument(arguments, "set_keep_awake", key);
    auto text = tavrel::take_text_argument(arguments, "open_creation_studio", key);
    auto optional = tavrel::take_optional_text_argument(arguments, "account_authenticate", key);
    const bool is_object = arguments.is_object() && arguments.contains(key);
    if (flag.is_ok() && !(is_object && arguments[key].is_boolean()))
      std::abort();
    if (text.is_ok() && !(is_object && arguments[key].is_string()))
      std::abort();
    if (optional.is_ok() && optional.value() && !(is_object && arguments[key].is_string()))
      std::abort();
  }
  return 0;
}

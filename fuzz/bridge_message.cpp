// Any message posted to the command bridge: checked without a fault, and
// accepted only with the run's secret, a command name and object arguments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bridge.h"

using namespace tavrel::desktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string secret(64, 'a');
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto message = parse_bridge_message(input, secret);
  if (message.is_ok()) {
    if (!message.value().arguments.is_object() || input.find(secret) == std::string_view::npos)
      std::abort();
    (void)encode_answer_for_page(CommandAnswer::success(message.value().arguments));
  } else {
    (void)encode_answer_for_page(CommandAnswer::failure_text(message.error()));
  }
  (void)origin_of(input);
  (void)is_app_origin(input, {"tavrel://localhost"});
  return 0;
}

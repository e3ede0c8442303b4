/*
 * Falls through the port sources in order and returns the first hit; probing keeps only the result
 * of a bind, so nothing here holds the port for the server.
 */
#include "src/lib/port_choice.h"

#include <thread>

#include "platform/os.h"
#include "platform/text.h"

namespace tavrel {

std::optional<uint16_t> parse_port_variable(std::string_view text) {
  const std::optional<uint64_t> value = text::parse_unsigned_decimal(text, UINT16_MAX);
  if (!value || *value == 0)
    return std::nullopt;
  return static_cast<uint16_t>(*value);
}

bool probe_port(uint16_t port) {
  // Binding port 0 lets the system pick any port, so its success would say nothing about this one.
  return port != 0 && os::bind_loopback_listener(port).has_value();
}

std::optional<uint16_t> assigned_port() {
  return os::bind_loopback_listener(0);
}

uint16_t choose_port(const PortProbePlan& plan) {
  if (auto text = os::environment_variable("QUILLMARSH_PORT")) {
    if (auto port = parse_port_variable(*text))
      return *port;
  }
  // With the default plan, a port that stays taken costs ten pauses of 500 ms, about 5 s, before
  // the fallback.
  for (int attempt = 0; attempt < plan.attempts; ++attempt) {
    if (probe_port(kDefaultServerPort))
      return kDefaultServerPort;
    // The pause follows the last failure too, as the start-up order says.
    std::this_thread::sleep_for(plan.pause);
  }
  return assigned_port().value_or(kDefaultServerPort);
}

}  // namespace tavrel

#pragma once

// The local server's port: QUILLMARSH_PORT when it holds a usable port,
// otherwise 8765 when it can be bound on 127.0.0.1, otherwise a port that
// the operating system assigns.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel {

inline constexpr uint16_t kDefaultServerPort = 8765;

// Reads a port variable: at most one leading "+", then one or more ASCII
// digits with a value from 1 to 65535. Port 0 is refused like any bad value,
// because the page and the server could never meet on it.
std::optional<uint16_t> parse_port_variable(std::string_view text);

// Whether 127.0.0.1:`port` can be bound the way the server binds it (with
// SO_REUSEADDR, so that connections in TIME_WAIT do not count as a taker).
bool probe_port(uint16_t port);

// A port that the operating system assigns on 127.0.0.1, if it gives one.
std::optional<uint16_t> assigned_port();

struct PortProbePlan {
  int attempts = 10;
  std::chrono::milliseconds pause{500};
};

// The whole choice, as start-up makes it.
uint16_t choose_port(const PortProbePlan& plan = {});

}  // namespace tavrel

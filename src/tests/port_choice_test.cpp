/*
 * Checks how the host settles on a port: a valid environment variable wins, otherwise the default
 * port is probed, and a port assigned by the system is the fallback. The tests open real sockets
 * on the loopback address, so another program on the machine may already hold the default port.
 * Those that depend on it check for that first and relax or skip their expectations.
 */
#include "src/lib/port_choice.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/tests/test_support.h"

namespace tavrel {

namespace {

// A listener as the local server opens it: Node and most servers set
// SO_REUSEADDR, and their accepted connections inherit it.
int listen_on(uint16_t port, bool reuse_address = false) {
  // Port 0 lets the system pick a free port, which port_of then reads back. The caller owns the
  // returned descriptor; when the port cannot be had the result is -1 and nothing is left open.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  if (reuse_address)
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

TEST(PortChoice, ReadsTheVariable) {
  struct Case {
    std::string text;
    std::optional<uint16_t> port;
  };
  // One leading plus and leading zeros are accepted, and the value must lie between 1 and 65535.
  // 65536 is the first that no longer fits 16 bits, and the twenty nines exceed even 64 bits, so
  // neither may wrap round to a valid port. Zero is refused in every spelling listed.
  const Case cases[] = {
      {"9000", 9000},
      {"+9000", 9000},
      {"00080", 80},
      {"65535", 65535},
      {"1", 1},
      {"9000 ", std::nullopt},
      {" 9000", std::nullopt},
      {"-1", std::nullopt},
      {"70000", std::nullopt},
      {"65536", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"+", std::nullopt},
      {"++9000", std::nullopt},
      {"9e3", std::nullopt},
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"000", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_port_variable(c.text), c.port) << "'" << c.text << "'";
}

TEST(PortChoice, UsesAValidVariableWithoutProbing) {
  testing::ScopedEnvironment env;
  env.set("QUILLMARSH_PORT", "+9000");
  EXPECT_EQ(choose_port({0, std::chrono::milliseconds(0)}), 9000);
}

TEST(PortChoice, BadValuesAndZeroFallBackToTheProbe) {
  testing::ScopedEnvironment env;
  // Hold 8765 (when nobody else does) so that the probe must fall back.
  int holder = listen_on(kDefaultServerPort);
  for (const char* value : {"0", "abc", "70000"}) {
    env.set("QUILLMARSH_PORT", value);
    uint16_t port = choose_port({2, std::chrono::milliseconds(1)});
    EXPECT_NE(port, 0) << value;
    // Without a holder of its own the test cannot rule out the default port: whoever had it may
    // let go before the probe runs.
    if (holder >= 0) {
      EXPECT_NE(port, kDefaultServerPort) << value;
    }
  }
  if (holder >= 0)
    ::close(holder);
}

TEST(PortChoice, FreeDefaultPortIsTaken) {
  testing::ScopedEnvironment env;
  env.set("QUILLMARSH_PORT", std::nullopt);
  if (!probe_port(kDefaultServerPort))
    GTEST_SKIP() << "8765 is in use on this machine";
  EXPECT_EQ(choose_port({1, std::chrono::milliseconds(1)}), kDefaultServerPort);
}

TEST(PortChoice, ConnectionsInTimeWaitDoNotBlockTheProbe) {
  int listener = listen_on(0, /*reuse_address=*/true);
  ASSERT_GE(listener, 0);
  uint16_t port = port_of(listener);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  // The server side closes first, so its end of the connection waits in
  // TIME_WAIT on the port, as after a restart of the local server.
  ::close(accepted);
  ::close(listener);
  // The read returns once the server's close has arrived. Only then does the client close, which
  // completes the shutdown and leaves the waiting state on the server's side.
  char byte;
  (void)::read(client, &byte, 1);
  ::close(client);
  EXPECT_TRUE(probe_port(port));
  EXPECT_FALSE(probe_port(0)) << "port 0 is never a usable answer of the probe";
}

TEST(PortChoice, AssignedPortIsReal) {
  auto port = assigned_port();
  ASSERT_TRUE(port);
  EXPECT_NE(*port, 0);
}

}  // namespace tavrel

#pragma once

// Runs tests/release_server.mjs, the loopback HTTPS release service, on the
// port and with the certificate authority file that this test build's
// release check is fixed to, and talks to it over its standard input and
// output.

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

namespace tavrel::updates::testing {

class ReleaseServer {
 public:
  ReleaseServer() = default;
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  // Starts the service; false (with `error()` saying why) when it did not
  // come up.
  bool start();
  // Ends the service and waits for it, so its port refuses connections.
  void stop();
  bool is_running() const { return m_pid > 0; }
  const std::string& error() const { return m_error; }

  // Sends one command and returns the service's answer ({"ok":false,…} when
  // it gave none).
  nlohmann::json command(const nlohmann::json& command);
  // The head and the first `send_bytes` bytes of `body`, then silence.
  void stall(int status, const std::string& body, size_t send_bytes);

  // Every request gets this answer from now on; `body` may be any bytes.
  void respond(int status, const std::string& body,
               const nlohmann::json& headers = nlohmann::json::object());
  void reset();
  int requests();
  int connections();

 private:
  std::string read_line(int timeout_ms);

  pid_t m_pid = -1;
  int m_to_server = -1;
  int m_from_server = -1;
  std::string m_pending;
  std::string m_error;
};

}  // namespace tavrel::updates::testing

/*
 * Runs the release service as a child process and drives it over two pipes, one line of JSON for
 * each command and each answer. start spawns it and waits for its ready line; command writes a
 * line and takes the next line from read_line as the answer, and respond, stall, reset and the
 * counters are built on it. Answers are matched to commands by order alone, so calls must not
 * overlap. stop ends the child and also runs from the destructor.
 */
#include "src/updates/tests/release_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "src/updates/release_settings.h"

extern char** environ;

namespace tavrel::updates::testing {
namespace {

// The service takes bodies in base64, so that a test can send bytes that
// are not UTF-8.
std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes form a 24-bit number that is cut into four 6-bit indexes: "Man" becomes "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
            kAlphabet[n & 63]};
  }
  // One or two bytes left over are padded to four characters: "M" gives "TQ==" and "Ma" gives
  // "TWE=".
  if (i + 1 == bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

// The text after the last colon, so "localhost:8443" gives "8443". Without a colon, rfind returns
// npos, adding one wraps to zero, and the whole host comes back.
std::string release_port() {
  std::string_view host = settings::kReleaseServiceHost;
  return std::string(host.substr(host.rfind(':') + 1));
}

}  // namespace

ReleaseServer::~ReleaseServer() {
  stop();
}

bool ReleaseServer::start() {
  // A service that died must fail the test, not end it with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int to_server[2], from_server[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. If the child held the write end
  // of its own input, it would not see that input close in stop. The copies made by dup2 lose the
  // flag and stay open.
  if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0) {
    m_error = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], STDOUT_FILENO);
  std::string port = release_port();
  std::string ca(settings::kReleaseServiceCaFile);
  // Only this process's own connections are served and counted: the port is
  // fixed by the build, so the application of a desktop test running beside
  // can ask it too.
  std::vector<std::string> arguments = {
      TAVREL_NODE_PROGRAM, TAVREL_RELEASE_SERVER_SCRIPT, "--port", port, "--ca-out", ca,
      "--client-pid",      std::to_string(getpid())};
  // These pointers refer to the strings in arguments, which must stay unchanged until the spawn;
  // the list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  int spawned = posix_spawn(&m_pid, TAVREL_NODE_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here so that read_line sees end of file when the service dies,
  // instead of waiting out its time limit.
  close(to_server[0]);
  close(from_server[1]);
  m_to_server = to_server[1];
  m_from_server = from_server[0];
  if (spawned != 0) {
    // A failed spawn may leave the pid unspecified, and is_running and stop rely on a positive
    // value meaning a child. The parent's pipe ends are left for stop to close.
    m_pid = -1;
    m_error = "could not start node";
    return false;
  }
  // The service waits up to a minute for the port while another run of
  // this build's tests holds it.
  std::string line = read_line(90000);
  // A timeout or an early exit gives an empty line, which parses to a discarded value and so
  // counts as a failed start.
  nlohmann::json ready = nlohmann::json::parse(line, nullptr, false);
  if (ready.is_discarded() || !ready.value("ready", false)) {
    m_error = "release service did not start: " + line;
    stop();
    return false;
  }
  return true;
}

// Closing the input comes first, since that is what asks the service to end. Each step resets its
// field, so a repeated call does nothing.
void ReleaseServer::stop() {
  if (m_to_server >= 0) {
    close(m_to_server);
    m_to_server = -1;
  }
  if (m_pid > 0) {
    // The service ends by itself when its input closes; a stuck one is ended.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // With WNOHANG, zero means the child is still running. After SIGKILL the blocking wait
    // collects it, so no zombie is left behind.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
  }
  if (m_from_server >= 0) {
    close(m_from_server);
    m_from_server = -1;
  }
}

// Returns the next line without its newline, or an empty string on timeout, end of file or a read
// error. Bytes past the newline stay in m_pending for the next call, as one read may bring more
// than one line.
std::string ReleaseServer::read_line(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    size_t newline = m_pending.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_pending.substr(0, newline);
      m_pending.erase(0, newline + 1);
      return line;
    }
    // The time left is worked out anew on each round, so the limit covers the whole line and not
    // each piece of it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || m_from_server < 0)
      return {};
    pollfd fd{m_from_server, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
      return {};
    char buffer[4096];
    ssize_t got = read(m_from_server, buffer, sizeof buffer);
    if (got <= 0)
      return {};
    m_pending.append(buffer, static_cast<size_t>(got));
  }
}

nlohmann::json ReleaseServer::command(const nlohmann::json& command) {
  if (m_to_server < 0)
    return {{"ok", false}, {"error", "not running"}};
  // dump without indentation escapes line breaks inside strings, so a command is exactly one line.
  std::string line = command.dump() + "\n";
  std::string_view rest = line;
  // A write to a pipe may take only part of the data; the loop sends the rest.
  while (!rest.empty()) {
    ssize_t written = write(m_to_server, rest.data(), rest.size());
    if (written <= 0)
      return {{"ok", false}, {"error", "write failed"}};
    rest.remove_prefix(static_cast<size_t>(written));
  }
  nlohmann::json answer = nlohmann::json::parse(read_line(10000), nullptr, false);
  if (answer.is_discarded())
    return {{"ok", false}, {"error", "no answer"}};
  return answer;
}

void ReleaseServer::respond(int status, const std::string& body, const nlohmann::json& headers) {
  command({{"op", "respond"},
           {"status", status},
           {"body_base64", encode_base64(body)},
           {"headers", headers}});
}

void ReleaseServer::stall(int status, const std::string& body, size_t send_bytes) {
  command({{"op", "stall"},
           {"status", status},
           {"body_base64", encode_base64(body)},
           {"send_bytes", send_bytes}});
}

void ReleaseServer::reset() {
  command({{"op", "reset"}});
}

// Gives -1 when the answer carries no count, as after a failed command, which keeps that apart
// from a true zero.
int ReleaseServer::requests() {
  return command({{"op", "stats"}}).value("requests", -1);
}

int ReleaseServer::connections() {
  return command({{"op", "stats"}}).value("connections", -1);
}

}  // namespace tavrel::updates::testing

/*
 * Serves each connection on a thread of its own. The constructor binds a listener and starts the
 * acceptor, which starts a worker per connection; the worker reads the head, calls the handler and
 * closes the socket. One mutex guards the open sockets and the worker list, while the stop flag
 * and request count are atomic. Handlers run outside that mutex and may overlap, so a handler that
 * touches a test's state needs its own locking. Destruction joins all threads, so a handler must
 * return for it to finish.
 */
#pragma once

// A loopback HTTP/1.1 server for the tests of the HTTP client, on POSIX
// sockets or Winsock: each connection reads one request head and hands the
// request line's path to a handler that writes the raw answer, so that a
// test can send whatever a real server might, broken answers included.

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavrel::testing {

class LoopbackServer {
 public:
#if defined(_WIN32)
  using Socket = SOCKET;
  static constexpr Socket kNoSocket = INVALID_SOCKET;
#else
  using Socket = int;
  static constexpr Socket kNoSocket = -1;
#endif

  // Writes the whole of `bytes`; false once the peer has gone.
  class Connection {
   public:
    // Borrows the socket: serve closes it once the handler has returned, so a handler must not
    // keep the connection.
    explicit Connection(Socket socket) : m_socket(socket) {}
    bool send(std::string_view bytes) {
      while (!bytes.empty()) {
#if defined(_WIN32)
        int sent = ::send(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0);
#else
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the test process.
        ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
#endif
        if (sent <= 0)
          return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
      }
      return true;
    }

   private:
    Socket m_socket;
  };

  using Handler = std::function<void(const std::string& path, Connection& connection)>;

  explicit LoopbackServer(Handler handler) : m_handler(std::move(handler)) {
#if defined(_WIN32)
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener == kNoSocket)
      throw std::runtime_error("socket failed");
    // The port stays zero, so the system picks a free one and parallel test runs do not collide;
    // getsockname then reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0)
      throw std::runtime_error("bind or listen failed");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    // The order matters: with the acceptor joined first, no new worker can appear while the lists
    // are taken. Shutting the open sockets down wakes workers blocked in recv. The joins come
    // after the lock is released, because each worker needs it to finish.
    m_stopping = true;
    close_socket(m_listener);
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(m_mutex);
      for (Socket s : m_open)
        shutdown_socket(s);
      workers.swap(m_workers);
    }
    for (auto& worker : workers)
      worker.join();
  }

  uint16_t port() const { return m_port; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  int requests() const { return m_requests.load(); }
  // Lets a handler that stalls on purpose notice that the destructor is waiting for it.
  bool stopping() const { return m_stopping.load(); }

 private:
  static void close_socket(Socket s) {
#if defined(_WIN32)
    ::closesocket(s);
#else
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
#endif
  }
  static void shutdown_socket(Socket s) {
#if defined(_WIN32)
    ::shutdown(s, SD_BOTH);
#else
    ::shutdown(s, SHUT_RDWR);
#endif
  }

  void accept_loop() {
    while (!m_stopping) {
      Socket client = ::accept(m_listener, nullptr, nullptr);
      if (client == kNoSocket)
        return;
      std::lock_guard lock(m_mutex);
      m_open.push_back(client);
      // Stays joinable after its connection ends, until the destructor joins it.
      m_workers.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(Socket client) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      int got = static_cast<int>(::recv(client, buffer, sizeof buffer, 0));
      if (got <= 0)
        break;
      head.append(buffer, static_cast<size_t>(got));
    }
    // A peer that leaves early or sends 64 KiB without a blank line gets no answer and is not
    // counted.
    if (head.find("\r\n\r\n") != std::string::npos) {
      ++m_requests;
      // "GET /path HTTP/1.1"
      const size_t start = head.find(' ') + 1;
      // For "GET /a HTTP/1.1" start is 4 and the next space is at 6, which gives "/a".
      const std::string path = head.substr(start, head.find(' ', start) - start);
      Connection connection(client);
      m_handler(path, connection);
    }
    // Removing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that has already been reused.
    std::lock_guard lock(m_mutex);
    std::erase(m_open, client);
    close_socket(client);
  }

  Handler m_handler;
  Socket m_listener = kNoSocket;
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_requests{0};
  std::mutex m_mutex;
  std::vector<Socket> m_open;
  std::vector<std::thread> m_workers;
  std::thread m_acceptor;
};

}  // namespace tavrel::testing

#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the download tests. Each
// connection runs the test's handler on its own thread; the handler writes
// a raw response and may stall, stream without end, or stop early.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavrel::stt::testing {

class HttpConnection {
 public:
  explicit HttpConnection(int socket, const std::atomic<bool>& stopping)
      : m_socket(socket), m_stopping(stopping) {}
  // False once the client has gone or the server is stopping.
  bool send(std::string_view bytes);
  bool is_stopping() const { return m_stopping.load(); }

 private:
  int m_socket;
  const std::atomic<bool>& m_stopping;
};

struct HttpRequest {
  std::string method;
  std::string path;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpConnection&)>;

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(HttpHandler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(std::string_view path) const;
  uint16_t port() const { return m_port; }
  int requests_seen() const { return m_requests.load(); }

 private:
  void accept_loop();
  void serve(int socket);

  HttpHandler m_handler;
  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_requests{0};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<std::thread> m_connections;
  std::vector<int> m_sockets;
};

// "HTTP/1.1 <status>\r\nContent-Length: …\r\nConnection: close\r\n\r\n" and the body.
std::string http_response(std::string_view status, std::string_view body,
                          std::string_view extra_headers = {});
// Headers only, with a Content-Length the body that follows may not honour.
std::string http_head(std::string_view status, uint64_t content_length);

}  // namespace tavrel::stt::testing

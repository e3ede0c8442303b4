/*
 * Serves raw HTTP responses to the download tests over real loopback sockets. The constructor
 * listens and starts an accept thread, which gives each connection a thread that parses the
 * request line and calls the handler. The sockets and connection threads are shared under m_mutex,
 * while the atomic m_stopping tells the loops to end. The destructor shuts the sockets down to
 * wake blocked calls and then joins the threads, so a handler that stalls has to watch
 * is_stopping() or it holds up the destructor.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace tavrel::stt::testing {

bool HttpConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (m_stopping.load())
      return false;
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return; without it SIGPIPE could kill the test process.
    const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

LoopbackHttpServer::LoopbackHttpServer(HttpHandler handler) : m_handler(std::move(handler)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listener < 0)
    throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 16) != 0)
    throw std::runtime_error("bind or listen failed");
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  m_stopping.store(true);
  ::shutdown(m_listener, SHUT_RDWR);
  ::close(m_listener);
  // Joined before the lists are read, so no connection can be added after them.
  m_acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(m_mutex);
    for (int socket : m_sockets)
      ::shutdown(socket, SHUT_RDWR);
    // Moved out so that the joins run without the lock: serve() takes m_mutex before it ends, and
    // joining under it would deadlock.
    connections.swap(m_connections);
  }
  for (auto& connection : connections)
    connection.join();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void LoopbackHttpServer::accept_loop() {
  while (!m_stopping.load()) {
    const int socket = ::accept(m_listener, nullptr, nullptr);
    if (socket < 0)
      return;
    std::lock_guard lock(m_mutex);
    if (m_stopping.load()) {
      ::close(socket);
      return;
    }
    m_sockets.push_back(socket);
    m_connections.emplace_back([this, socket] { serve(socket); });
  }
}

void LoopbackHttpServer::serve(int socket) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t received = ::recv(socket, buffer, sizeof buffer, 0);
    if (received <= 0)
      break;
    head.append(buffer, static_cast<size_t>(received));
  }
  HttpRequest request;
  // For "GET /a HTTP/1.1" the blanks are at 3 and 6, giving "GET" and "/a". Without a blank, npos
  // + 1 wraps to 0, the second search fails too, and the handler is skipped.
  const size_t method_end = head.find(' ');
  const size_t path_end = head.find(' ', method_end + 1);
  if (method_end != std::string::npos && path_end != std::string::npos) {
    request.method = head.substr(0, method_end);
    request.path = head.substr(method_end + 1, path_end - method_end - 1);
    ++m_requests;
    HttpConnection connection(socket, m_stopping);
    m_handler(request, connection);
  }
  ::shutdown(socket, SHUT_WR);
  // Let the client read the rest before the socket goes.
  while (::recv(socket, buffer, sizeof buffer, 0) > 0) {
  }
  std::lock_guard lock(m_mutex);
  // Removed and closed under one lock, so the destructor never shuts down a descriptor number that
  // has been reused.
  std::erase(m_sockets, socket);
  ::close(socket);
}

std::string http_response(std::string_view status, std::string_view body,
                          std::string_view extra_headers) {
  std::string response = "HTTP/1.1 " + std::string(status) + "\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // Each extra header must bring its own CR LF.
  response += std::string(extra_headers);
  response += "Connection: close\r\n\r\n";
  response += body;
  return response;
}

std::string http_head(std::string_view status, uint64_t content_length) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Length: " + std::to_string(content_length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace tavrel::stt::testing

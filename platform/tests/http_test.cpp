// The HTTP client of the platform layer against a real loopback server: the
// same table runs on Linux (libcurl) and on Windows (WinHTTP, under Wine).

#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/tests/loopback_server.h"

namespace tavrel::net {

namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Content-Length counts bytes, not characters, so multi-byte UTF-8 text is framed correctly. Each
// extra header must bring its own CRLF, because the blank line that ends the head follows
// directly.
std::string answer(int status, const std::string& reason, const std::string& body,
                   const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

// Waits until the server stops or the time is up, as a server that hangs.
void hang(const LoopbackServer& server, std::chrono::milliseconds limit) {
  // The steady clock keeps the limit independent of changes to the system time. Checking
  // stopping() every 10 ms lets a server that is shutting down get out of the wait early.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!server.stopping() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
}

struct Served {
  HttpGetResult result;
  std::string body;
};

// Pairs a loopback server, whose paths each play one kind of answer, with helpers that build
// options and collect the body. Tests choose a behaviour by path and adjust the options before
// calling get().
class HttpGet : public ::testing::Test {
 protected:
  HttpGet()
      : server([this](const std::string& path, LoopbackServer::Connection& connection) {
          route(path, connection);
        }) {}

  void route(const std::string& path, LoopbackServer::Connection& connection) {
    if (path == "/ok") {
      connection.send(answer(200, "OK", "hello, \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"));
    } else if (path == "/detail") {
      connection.send(answer(503, "Service Unavailable", "{\"detail\":\"down for maintenance\"}",
                             "Content-Type: application/json\r\n"));
    } else if (path == "/not-json") {
      connection.send(answer(404, "Not Found", "<html>no such page</html>"));
    } else if (path.starts_with("/redirect/")) {
      // "/redirect/" is ten characters long, so the rest is the number of hops left. /redirect/2
      // leads to /redirect/1, then to /redirect/0, which answers 200: the number in the path is
      // exactly the number of redirects.
      int left = std::stoi(path.substr(10));
      if (left == 0)
        connection.send(answer(200, "OK", "end of the chain"));
      else
        connection.send(answer(302, "Found", "",
                               "Location: /redirect/" + std::to_string(left - 1) + "\r\n"));
    } else if (path == "/dropped") {
      // The head promises 100 bytes; the connection ends after 10.
      connection.send(
          "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
    } else if (path == "/stalled") {
      // Five of the promised 100 bytes are sent, then the connection is kept open without data for
      // up to 5 s. Unlike /dropped, the client sees silence rather than an end.
      connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst");
      hang(server, 5s);
    } else if (path == "/large") {
      connection.send(answer(200, "OK", std::string(200000, 'z')));
    } else {
      connection.send(answer(404, "Not Found", ""));
    }
  }

  Served get(HttpGetOptions options, HttpGetHandler handler = {}) {
    Served served;
    // The caller's callback is copied out first because the next statement replaces it in the
    // handler. The wrapper records a piece before asking the caller, so a refused piece still
    // counts in served.body; with no callback, everything is accepted.
    auto on_body = handler.on_body;
    handler.on_body = [&served, on_body](std::string_view piece) {
      served.body.append(piece);
      return on_body ? on_body(piece) : true;
    };
    served.result = http_get(options, handler);
    return served;
  }

  // Allows plain HTTP because the loopback URLs need it. Redirect, stall and error-status settings
  // keep their defaults, so a test that depends on one sets it itself.
  HttpGetOptions plain(const std::string& path) {
    HttpGetOptions options;
    options.url = server.url(path);
    options.allow_plain_http = true;
    options.connect_timeout = 5s;
    options.total_timeout = 20s;
    return options;
  }

  LoopbackServer server;
};

}  // namespace

TEST_F(HttpGet, ABodyArrivesWhole) {
  Served served = get(plain("/ok"));
  EXPECT_TRUE(served.result.complete) << served.result.error;
  EXPECT_TRUE(served.result.head_received);
  EXPECT_EQ(served.result.status, 200);
  EXPECT_EQ(served.body, "hello, \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
  EXPECT_EQ(served.result.error, "");
}

TEST_F(HttpGet, FailureStatusesEndTheExchangeWithTheirStatus) {
  struct Case {
    const char* path;
    long status;
  };
  for (const Case& c : {Case{"/detail", 503}, Case{"/not-json", 404}}) {
    SCOPED_TRACE(c.path);
    HttpGetOptions options = plain(c.path);
    // Here the client itself turns the status into an error, with a fixed message and no body
    // passed on. The second half of the loop reaches the same end through on_head.
    options.fail_on_error_status = true;
    Served served = get(options);
    EXPECT_FALSE(served.result.complete);
    EXPECT_TRUE(served.result.head_received);
    EXPECT_EQ(served.result.status, c.status);
    EXPECT_EQ(served.result.error,
              "The requested URL returned error: " + std::to_string(c.status));
    EXPECT_EQ(served.body, "");

    // Without the option the caller decides at the head.
    HttpGetHandler refuse;
    // For 503 the callback returns false, so the exchange must end as stopped by the handler, with
    // the status known and the body empty.
    refuse.on_head = [](long status) { return status < 400; };
    served = get(plain(c.path), refuse);
    EXPECT_FALSE(served.result.complete);
    EXPECT_TRUE(served.result.stopped_by_handler);
    EXPECT_EQ(served.result.status, c.status);
    EXPECT_EQ(served.body, "");
  }
}

TEST_F(HttpGet, RedirectsAreFollowedUpToTheLimit) {
  struct Case {
    int redirects;
    int limit;
    bool complete;
    std::string error;
  };
  // The two cases sit on either side of the limit: five hops with a limit of 5 reach the final
  // page, while the sixth hop is refused.
  const Case cases[] = {
      {5, 5, true, ""},
      {6, 5, false, "Maximum (5) redirects followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirects);
    HttpGetOptions options = plain("/redirect/" + std::to_string(c.redirects));
    options.max_redirects = c.limit;
    Served served = get(options);
    EXPECT_EQ(served.result.complete, c.complete) << served.result.error;
    EXPECT_EQ(served.result.error, c.error);
    if (c.complete) {
      EXPECT_EQ(served.result.status, 200);
      EXPECT_EQ(served.body, "end of the chain");
    }
  }
  // With none allowed, the redirect itself is the answer.
  Served served = get(plain("/redirect/1"));
  EXPECT_TRUE(served.result.complete);
  EXPECT_EQ(served.result.status, 302);
}

TEST_F(HttpGet, PlainHttpIsRefusedUnlessAllowed) {
  HttpGetOptions options = plain("/ok");
  options.allow_plain_http = false;
  Served served = get(options);
  EXPECT_FALSE(served.result.complete);
  EXPECT_FALSE(served.result.head_received);
  EXPECT_NE(served.result.error, "");
  // The refusal has to come before any request reaches the server, not after an answer has been
  // read.
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(HttpGet, ABodyCutShortIsNotComplete) {
  Served served = get(plain("/dropped"));
  EXPECT_FALSE(served.result.complete);
  EXPECT_TRUE(served.result.head_received);
  // The ten bytes that came before the cut are still delivered, so a caller must look at complete,
  // not at the body, to know whether it has everything.
  EXPECT_EQ(served.body, "0123456789");
  EXPECT_NE(served.result.error, "");
}

TEST_F(HttpGet, AStalledBodyEndsAtTheStallLimit) {
  HttpGetOptions options = plain("/stalled");
  // Far below the 20 s total limit from plain() and the server's 5 s hold, so only the stall limit
  // can explain the expected message and the short duration.
  options.stall_timeout = 1s;
  const auto started = std::chrono::steady_clock::now();
  Served served = get(options);
  EXPECT_FALSE(served.result.complete);
  EXPECT_TRUE(served.result.head_received);
  EXPECT_EQ(served.body, "first");
  EXPECT_EQ(served.result.error, "no data arrived for 1 seconds");
  // Well before the server would have let go (5 s).
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4500ms);
}

TEST_F(HttpGet, ACancelEndsAStalledExchange) {
  std::atomic<bool> cancel{false};
  HttpGetHandler handler;
  handler.on_body = [&](std::string_view) {
    // Cancelling on the first piece means the head and "first" have already arrived. The callback
    // still returns true, so the stop has to come from cancelled().
    cancel = true;
    return true;
  };
  handler.cancelled = [&] { return cancel.load(); };
  Served served = get(plain("/stalled"), handler);
  EXPECT_FALSE(served.result.complete);
  EXPECT_TRUE(served.result.stopped_by_handler);
  EXPECT_EQ(served.body, "first");
}

TEST_F(HttpGet, TheHandlerCanRefuseMoreBody) {
  size_t seen = 0;
  HttpGetHandler handler;
  handler.on_body = [&](std::string_view piece) {
    seen += piece.size();
    // Piece sizes are up to the transport, so the exact stopping point is not fixed. The test
    // therefore asks only that less than the full 200000 bytes arrived.
    return seen <= 1000;
  };
  Served served = get(plain("/large"), handler);
  EXPECT_FALSE(served.result.complete);
  EXPECT_TRUE(served.result.stopped_by_handler);
  EXPECT_LT(served.body.size(), 200000u);
}

TEST_F(HttpGet, NothingListeningIsASendFailure) {
  HttpGetOptions options;
  // A port just released by a listener of our own: nothing answers there.
  LoopbackServer* gone = new LoopbackServer([](const std::string&, LoopbackServer::Connection&) {});
  // The URL has to be taken while the listener still exists; the request is made only after it is
  // deleted.
  options.url = gone->url("/ok");
  delete gone;
  options.allow_plain_http = true;
  options.connect_timeout = 5s;
  Served served = get(options);
  EXPECT_FALSE(served.result.complete);
  EXPECT_FALSE(served.result.head_received);
  EXPECT_NE(served.result.error, "");
}

}  // namespace tavrel::net

#pragma once

// One HTTP GET through the system's own client: libcurl (with OpenSSL) on
// Linux, WinHTTP on Windows. The callers (the release check, the voice model
// download) say what they allow; the client reports what happened in words
// of its own, so the callers word their failures alike on both systems.
//
// Threads: http_get blocks its thread until the exchange ends. Run it on a
// worker thread, never on the event-loop thread. Calls are independent.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavrel::net {

struct HttpGetOptions {
  std::string url;
  // https is always allowed; plain http only when this is set. Redirects
  // are held to the same schemes.
  bool allow_plain_http = false;
  // How many redirects are followed; 0 follows none (a 3xx is then the answer).
  int max_redirects = 0;
  std::chrono::milliseconds connect_timeout{0};  // 0: the client's default.
  std::chrono::milliseconds total_timeout{0};    // 0: no limit on the whole exchange.
  // No byte for this long ends the exchange; 0: no limit.
  std::chrono::milliseconds stall_timeout{0};
  bool ipv4_only = false;
  // Whether the system's (or the environment's) proxy settings apply.
  // Loopback addresses never go through a proxy either way.
  bool use_system_proxy = false;
  // A status of 400 or more ends the exchange as a failure with the words
  // "The requested URL returned error: <status>"; its body is not read.
  bool fail_on_error_status = false;
  // Trusted in addition to the system's roots (test builds on Linux only;
  // Windows trusts its own store alone).
  std::filesystem::path extra_ca_file;
  // The size of the pieces handed to on_body; 0 leaves it to the client.
  size_t buffer_bytes = 0;
};

struct HttpGetHandler {
  // The final response's status once its head has arrived (interim 1xx
  // answers and followed redirects are not reported). Returning false ends
  // the exchange there: the body is not read.
  std::function<bool(long status)> on_head;
  // The next piece of the body. Returning false ends the exchange.
  std::function<bool(std::string_view piece)> on_body;
  // Asked between pieces and about once a second while none arrives;
  // returning true ends the exchange, a stalled one included.
  std::function<bool()> cancelled;
};

struct HttpGetResult {
  bool head_received = false;  // The final response's head arrived.
  long status = 0;
  // One of the handler's callbacks ended the exchange (on_head or on_body
  // returned false, or cancelled returned true).
  bool stopped_by_handler = false;
  bool complete = false;  // The whole body was read.
  // Why the exchange did not complete, in the client's words; empty when it did.
  std::string error;
};

HttpGetResult http_get(const HttpGetOptions& options, const HttpGetHandler& handler);

// The words of a stalled exchange, the same on both systems.
inline std::string stall_words(std::chrono::milliseconds limit) {
  return "no data arrived for " + std::to_string((limit.count() + 999) / 1000) + " seconds";
}

}  // namespace tavrel::net

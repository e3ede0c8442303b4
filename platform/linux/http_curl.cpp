// HTTP GET over libcurl (TLS by OpenSSL, the system's roots).

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/http.h"

namespace tavrel::net {

namespace {

// Performs one blocking HTTP GET on a fresh libcurl handle and reports the outcome in an
// HttpGetResult. http_get() sets the options, then curl_easy_perform() calls back into on_header,
// on_body and on_progress, which share one Exchange on http_get()'s stack. The callbacks pass the
// head and body to the handler, note why they stop a transfer and abort it through their return
// value; http_get() then turns those notes and libcurl's code into the result. Global libcurl
// setup comes first and runs once per process, even when several threads call together.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// State of one http_get() call, handed to the callbacks as their user pointer. The handler is held
// by reference, so it must outlive the transfer.
struct Exchange {
  CURL* curl = nullptr;
  const HttpGetHandler& handler;
  bool fail_on_error_status = false;
  HttpGetResult result;
  bool stopped_at_head = false;
  bool follows_redirects = false;
  bool head_has_location = false;
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_bytes = std::chrono::steady_clock::now();
  bool stalled = false;
};

// Folds only the ASCII capitals of `text`, so `prefix` must be given in lower case: "Location: /a"
// matches "location:" but could not match "Location:".
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

// libcurl passes one header line per call. A status line starts a new head and clears what the
// previous one left; the blank line ends the head and decides whether it is the final one.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    exchange->result.head_received = false;
    exchange->head_has_location = false;
  } else if (starts_with_ignoring_case(line, "location:")) {
    exchange->head_has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange->curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim 1xx answer is followed by the real head, and so is a
    // redirect that the client follows.
    const bool followed = exchange->follows_redirects && status >= 300 && status < 400 &&
                          exchange->head_has_location;
    // With redirects on, a 302 with a Location is passed over and the next status line starts
    // afresh, while a 304 without one is reported as final.
    if (status >= 200 && !followed) {
      exchange->result.head_received = true;
      exchange->result.status = status;
      if (exchange->fail_on_error_status && status >= 400)
        return length;  // libcurl ends the exchange itself, in its own words.
      if (exchange->handler.on_head && !exchange->handler.on_head(status)) {
        exchange->stopped_at_head = true;
        // A count other than `length` makes libcurl abort the transfer with a write error.
        return 0;
      }
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t length = size * count;
  // Body bytes move the stall clock; header lines do not.
  exchange->last_bytes = std::chrono::steady_clock::now();
  if (exchange->handler.cancelled && exchange->handler.cancelled()) {
    exchange->result.stopped_by_handler = true;
    return 0;
  }
  if (exchange->handler.on_body && !exchange->handler.on_body(std::string_view(data, length))) {
    exchange->result.stopped_by_handler = true;
    return 0;
  }
  return length;
}

// libcurl also calls this regularly while nothing arrives, so a silent connection can still be
// cancelled or found stalled. With a limit of 10 s and the last body bytes at 4 s, the first call
// from 14 s on aborts through the nonzero return.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(user);
  if (exchange->handler.cancelled && exchange->handler.cancelled()) {
    exchange->result.stopped_by_handler = true;
    return 1;
  }
  // libcurl's own low-speed limit averages over its window; a stall is
  // measured here from the last byte that came.
  if (exchange->stall_limit.count() > 0 &&
      std::chrono::steady_clock::now() - exchange->last_bytes >= exchange->stall_limit) {
    exchange->stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

HttpGetResult http_get(const HttpGetOptions& options, const HttpGetHandler& handler) {
  initialise_curl_once();
  Exchange exchange{nullptr, handler, options.fail_on_error_status, {}, false};
  std::unique_ptr<CURL, CurlDeleter> client(curl_easy_init());
  if (!client) {
    exchange.result.error = "the HTTP client failed to start";
    return exchange.result;
  }
  CURL* curl = client.get();
  exchange.curl = curl;
  exchange.follows_redirects = options.max_redirects > 0;
  bool ok = true;
  // After one failure the && skips the remaining options, and the check of `ok` below returns
  // before any request is made. curl_easy_setopt is variadic and reads numbers as long, hence the
  // L suffixes and casts.
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK;
  };
  // The same list governs redirects, so an https request cannot be sent on to http unless plain
  // http is allowed.
  const char* schemes = options.allow_plain_http ? "http,https" : "https";
  set(CURLOPT_URL, options.url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, schemes);
  set(CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  set(CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 ? 1L : 0L);
  if (options.max_redirects > 0)
    set(CURLOPT_MAXREDIRS, static_cast<long>(options.max_redirects));
  // Zero leaves libcurl's own default in force, here and for the total timeout.
  if (options.connect_timeout.count() > 0)
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  if (options.total_timeout.count() > 0)
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  exchange.stall_limit = options.stall_timeout;
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.use_system_proxy) {
    set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // A proxy's answer to CONNECT is not the service's response head.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  } else {
    // An empty proxy turns off the proxy settings of the environment.
    set(CURLOPT_PROXY, "");
  }
  if (options.fail_on_error_status)
    set(CURLOPT_FAILONERROR, 1L);
  const std::string ca_file = options.extra_ca_file.string();
  if (!ca_file.empty())
    set(CURLOPT_CAINFO, ca_file.c_str());
  if (options.ipv4_only)
    set(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  if (options.buffer_bytes > 0)
    set(CURLOPT_BUFFERSIZE, static_cast<long>(options.buffer_bytes));
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, &exchange);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, &exchange);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(CURLOPT_XFERINFODATA, &exchange);
  char error_buffer[CURL_ERROR_SIZE] = {};
  set(CURLOPT_ERRORBUFFER, error_buffer);
  if (!ok) {
    exchange.result.error = "the HTTP client could not be set up";
    return exchange.result;
  }
  // Restarted so that option setup is not counted; until the first body bytes, connecting and
  // waiting for the head are.
  exchange.last_bytes = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(curl);
  if (exchange.stopped_at_head)
    exchange.result.stopped_by_handler = true;
  if (code == CURLE_OK) {
    exchange.result.complete = exchange.result.head_received;
    if (!exchange.result.complete)
      exchange.result.error = "no response arrived";
  } else if (exchange.stalled) {
    exchange.result.error = stall_words(options.stall_timeout);
  } else {
    // A stop by the handler also ends here with an error text, so callers tell it from a network
    // failure by stopped_by_handler. The buffer starts zeroed, so an empty one means libcurl left
    // no details.
    exchange.result.error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  }
  return exchange.result;
}

}  // namespace tavrel::net

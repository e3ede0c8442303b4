// HTTP GET over WinHTTP (TLS by the system, its own certificate store).
//
// Redirects are followed here rather than by WinHTTP, so that their count
// and their schemes are held to what the caller allows. A stalled or
// cancelled exchange is ended by closing its request handle from a watcher
// thread, which makes a pending synchronous call return at once.

#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "platform/windows/wide_text.h"

namespace tavrel::net {

namespace {

using Clock = std::chrono::steady_clock;
using windows::to_utf8_lossy;
using windows::to_wide;

// The common failures get fixed words. Any other code is looked up in the message tables of
// winhttp.dll and the system, and carries its number so that it can still be told apart.
std::string system_words(DWORD error) {
  if (error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT)
    return "the operation timed out";
  if (error == ERROR_WINHTTP_CANNOT_CONNECT)
    return "could not connect to the server";
  if (error == ERROR_WINHTTP_NAME_NOT_RESOLVED)
    return "could not resolve the host name";
  if (error == ERROR_WINHTTP_SECURE_FAILURE)
    return "the secure connection failed";
  if (error == ERROR_WINHTTP_CONNECTION_ERROR)
    return "the connection was reset";
  wchar_t* buffer = nullptr;
  HMODULE module = GetModuleHandleW(L"winhttp.dll");
  // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
  // argument, hence the cast and the LocalFree below. IGNORE_INSERTS is needed because no
  // arguments are passed for placeholders in the message.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           module, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
  if (buffer)
    LocalFree(buffer);
  // System messages tend to end in a full stop and a line break, which would otherwise land in
  // front of the error number.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
    text.pop_back();
  std::string words = text.empty() ? "the HTTP exchange failed" : to_utf8_lossy(text);
  return words + " (error " + std::to_string(error) + ")";
}

// Sole owner of a WinHTTP handle. Copying is deleted because two owners would close the same
// handle twice.
struct InternetHandle {
  HINTERNET handle = nullptr;
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET h) : handle(h) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle)
      WinHttpCloseHandle(handle);
  }
};

struct Address {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // With the query.
};

// Splits an address into what WinHttpConnect and WinHttpOpenRequest need. Returns false for a
// scheme other than http or https or for an empty host; out may be partly filled by then, so use
// it only on true.
bool crack(const std::wstring& url, Address& out) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into url instead of a copy. The parts
  // aren't null-terminated, so they are copied below by pointer and length.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return false;
  out.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query comes apart from the path and is joined on again: "/a" and "?b=1" give "/a?b=1".
  if (parts.lpszExtraInfo)
    out.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (out.path.empty())
    out.path = L"/";
  return !out.host.empty();
}

// The text before the first colon in lower case, so "HTTPS" compares equal to "https". Without a
// colon the result is empty, which the redirect check refuses.
std::wstring scheme_of(const std::wstring& url) {
  auto colon = url.find(L':');
  if (colon == std::wstring::npos)
    return {};
  std::wstring scheme = url.substr(0, colon);
  for (auto& c : scheme)
    c = static_cast<wchar_t>(towlower(c));
  return scheme;
}

// A Location header's address, made absolute against the address it came from.
std::wstring resolve_location(const Address& base, const std::wstring& location) {
  if (location.find(L"://") != std::wstring::npos)
    return location;
  std::wstring origin = std::wstring(base.secure ? L"https://" : L"http://") + base.host + L":" +
                        std::to_wstring(base.port);
  // Must be tested before the single slash, which would match this form too and take the new host
  // for a path.
  if (location.starts_with(L"//"))
    return std::wstring(base.secure ? L"https:" : L"http:") + location;
  if (location.starts_with(L"/"))
    return origin + location;
  // The query is cut off first so that a slash inside it can't pass for a folder. From base path
  // "/a/b?c=/d" and location "e", the steps give "/a/b", then "/a/", then "/a/e".
  std::wstring folder = base.path.substr(0, base.path.find(L'?'));
  folder = folder.substr(0, folder.rfind(L'/') + 1);
  return origin + folder + location;
}

// Hosts for which http_get bypasses the system proxy. The IPv6 form is matched with and without
// brackets.
bool is_loopback(const std::wstring& host) {
  return host == L"localhost" || host == L"127.0.0.1" || host == L"[::1]" || host == L"::1";
}

// Closes the request from another thread when the caller cancels or the
// stall or total limit passes, which ends any call that waits on it.
class Watcher {
 public:
  // Keeps a reference to the handler, which must outlive the watcher. The thread starts in the
  // body, once all the members it reads have been initialised.
  Watcher(const HttpGetHandler& handler, std::chrono::milliseconds stall,
          std::optional<Clock::time_point> deadline)
      : m_handler(handler), m_stall(stall), m_deadline(deadline), m_last_progress(Clock::now()) {
    m_thread = std::thread([this] { watch(); });
  }
  // The lock must be released before the join, because the thread needs it to leave its wait and
  // see m_stop.
  ~Watcher() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  // The request now in flight; null between requests.
  void set_request(HINTERNET request) {
    std::lock_guard lock(m_mutex);
    m_request = request;
    m_last_progress = Clock::now();
  }
  void progress() {
    std::lock_guard lock(m_mutex);
    m_last_progress = Clock::now();
  }
  // Takes the request back for closing; null when the watcher closed it.
  HINTERNET take_request() {
    // Whoever finds the handle non-null under the lock clears it and closes it, so the watcher and
    // the requesting thread never both close one request.
    std::lock_guard lock(m_mutex);
    HINTERNET request = m_request;
    m_request = nullptr;
    return request;
  }
  enum class Reason { None, Cancelled, Stalled, TimedOut };
  Reason reason() const { return m_reason.load(); }

 private:
  void watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
      // Limits are checked about every 200 ms, so a stall limit of 1000 ms ends the request some
      // 1000 to 1200 ms after the last progress, plus whatever time cancelled() takes.
      m_wake.wait_for(lock, std::chrono::milliseconds(200));
      if (m_stop || !m_request)
        continue;
      Reason reason = Reason::None;
      // The callback runs unlocked so that a slow one doesn't hold up progress() or
      // take_request(). The request may be taken meanwhile, which is why m_request is tested again
      // before closing. Since http_get also calls cancelled() from its own thread, the callback
      // must bear concurrent calls.
      lock.unlock();
      const bool cancelled = m_handler.cancelled && m_handler.cancelled();
      lock.lock();
      const auto now = Clock::now();
      if (cancelled)
        reason = Reason::Cancelled;
      else if (m_deadline && now >= *m_deadline)
        reason = Reason::TimedOut;
      else if (m_stall.count() > 0 && now - m_last_progress >= m_stall)
        reason = Reason::Stalled;
      if (reason != Reason::None && m_request) {
        // Stored before the close, because the close makes the waiting call fail and fail() then
        // reads the reason at once.
        m_reason.store(reason);
        WinHttpCloseHandle(m_request);
        m_request = nullptr;
      }
    }
  }

  const HttpGetHandler& m_handler;
  std::chrono::milliseconds m_stall;
  std::optional<Clock::time_point> m_deadline;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  HINTERNET m_request = nullptr;
  Clock::time_point m_last_progress;
  // Atomic because reason() reads it without the mutex.
  std::atomic<Reason> m_reason{Reason::None};
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace

HttpGetResult http_get(const HttpGetOptions& options, const HttpGetHandler& handler) {
  HttpGetResult result;
  std::optional<Clock::time_point> deadline;
  if (options.total_timeout.count() > 0)
    deadline = Clock::now() + options.total_timeout;

  std::wstring url = to_wide(options.url);
  Address address;
  if (!crack(url, address) || (!address.secure && !options.allow_plain_http)) {
    result.error = "Unsupported protocol";
    return result;
  }
  // Decided from the first address; the one session then serves all redirects.
  const bool proxied = options.use_system_proxy && !is_loopback(address.host);
  InternetHandle session(WinHttpOpen(
      L"TavrelDazaze", proxied ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  // Automatic proxy mode isn't supported on older systems, so the default proxy setting is tried
  // before giving up.
  if (!session.handle && proxied)
    session.handle = WinHttpOpen(L"TavrelDazaze", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.handle) {
    result.error = "the HTTP client failed to start: " + system_words(GetLastError());
    return result;
  }
  // Used for both name resolution and connecting, each with its own limit; 60 seconds when the
  // caller sets none.
  const int connect_ms = options.connect_timeout.count() > 0
                             ? static_cast<int>(options.connect_timeout.count())
                             : 60000;
  // A read that waits longer than the stall limit fails in WinHTTP itself;
  // the watcher also closes the request at the stall, total or cancel,
  // which ends a waiting call at once where the system supports it.
  long long receive_ms = options.stall_timeout.count();
  // The smaller of the two limits that are set: stall 30000 and total 10000 give 10000, as do
  // stall 0 and total 10000. With neither set it stays 0, which WinHTTP takes as no limit.
  if (options.total_timeout.count() > 0 &&
      (receive_ms == 0 || options.total_timeout.count() < receive_ms))
    receive_ms = options.total_timeout.count();
  WinHttpSetTimeouts(session.handle, connect_ms, connect_ms, static_cast<int>(receive_ms),
                     static_cast<int>(receive_ms));

  Watcher watcher(handler, options.stall_timeout, deadline);
  // Turns a failed call into the result. The watcher's reason goes first, because after it closes
  // the request the error code only tells of the closed handle. Call it with GetLastError()
  // straight after the failure, before another call can change the code.
  auto fail = [&](DWORD error) {
    switch (watcher.reason()) {
      case Watcher::Reason::Cancelled:
        result.stopped_by_handler = true;
        result.error = "the exchange was cancelled";
        break;
      case Watcher::Reason::Stalled:
        result.error = stall_words(options.stall_timeout);
        break;
      case Watcher::Reason::TimedOut:
        result.error = "the operation timed out";
        break;
      case Watcher::Reason::None:
        // WinHTTP's own receive limit is the stall limit once the body flows.
        if ((error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT) && result.head_received &&
            options.stall_timeout.count() > 0)
          result.error = stall_words(options.stall_timeout);
        else
          result.error = system_words(error);
        break;
    }
    return result;
  };

  // One request per round. Only a followed redirect starts another; every other path returns.
  for (int redirects = 0;; ++redirects) {
    InternetHandle connection(WinHttpConnect(session.handle, address.host.c_str(), address.port, 0));
    if (!connection.handle)
      return fail(GetLastError());
    HINTERNET request = WinHttpOpenRequest(
        connection.handle, L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!request)
      return fail(GetLastError());
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    watcher.set_request(request);
    // Closes the request on each way out of the round, including the redirect's continue, unless
    // the watcher already has. Declared after connection, it runs first, so the request is closed
    // before its connection.
    struct Closer {
      Watcher& watcher;
      ~Closer() {
        if (HINTERNET r = watcher.take_request())
          WinHttpCloseHandle(r);
      }
    } closer{watcher};

    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(request, nullptr))
      return fail(GetLastError());
    watcher.progress();

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return fail(GetLastError());

    // With max_redirects at 0 a 3xx answer is handed to the caller like any other. The same
    // happens to one without a Location header, such as 304.
    if (status >= 300 && status < 400 && options.max_redirects > 0) {
      DWORD length = 0;
      WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                          &length, WINHTTP_NO_HEADER_INDEX);
      // The first query, given no buffer, fails on purpose and reports the size needed in bytes,
      // terminator included. The second reports the size without it: for "/a" that is 6 bytes,
      // then 4, so the string is cut from 3 characters to 2.
      if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && length > 0) {
        std::wstring location(length / sizeof(wchar_t), L'\0');
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                location.data(), &length, WINHTTP_NO_HEADER_INDEX)) {
          location.resize(length / sizeof(wchar_t));
          // With a limit of 2, rounds 0 and 1 follow their redirects and a third redirect, met in
          // round 2, is the error.
          if (redirects >= options.max_redirects) {
            result.error = "Maximum (" + std::to_string(options.max_redirects) +
                           ") redirects followed";
            return result;
          }
          std::wstring next = resolve_location(address, location);
          const std::wstring scheme = scheme_of(next);
          Address next_address;
          // Checked on every hop, so an https address can't lead to plain http unless the caller
          // allows it.
          if ((scheme != L"https" && !(scheme == L"http" && options.allow_plain_http)) ||
              !crack(next, next_address)) {
            result.error = "Unsupported protocol";
            return result;
          }
          address = next_address;
          continue;
        }
      }
    }

    // Set before any body read, since fail() uses it to tell a stalled body from a timeout while
    // waiting for the answer.
    result.head_received = true;
    result.status = static_cast<long>(status);
    // Returns before on_head, so the handler sees nothing of such an answer; the status is still
    // in the result.
    if (options.fail_on_error_status && status >= 400) {
      result.error = "The requested URL returned error: " + std::to_string(status);
      return result;
    }
    if (handler.on_head && !handler.on_head(result.status)) {
      result.stopped_by_handler = true;
      return result;
    }
    // The length the head promises, when it names one: a body that ends
    // before it was cut short.
    DWORD promised = 0;
    DWORD promised_size = sizeof promised;
    // False when the answer names no length, as with a chunked body. The final count check is then
    // skipped.
    const bool has_length = WinHttpQueryHeaders(
        request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
        WINHTTP_HEADER_NAME_BY_INDEX, &promised, &promised_size, WINHTTP_NO_HEADER_INDEX);
    uint64_t received = 0;
    std::vector<char> buffer(options.buffer_bytes > 0 ? options.buffer_bytes : 16384);
    for (;;) {
      // Asked before each read, so a cancel is noticed between pieces without waiting for the
      // watcher's next check.
      if (handler.cancelled && handler.cancelled()) {
        result.stopped_by_handler = true;
        result.error = "the exchange was cancelled";
        return result;
      }
      // Waits for the next bytes, then takes what has come: a slow body
      // reaches the handler piece by piece as it arrives.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available))
        return fail(GetLastError());
      if (available == 0)
        break;
      DWORD got = 0;
      // With 50000 bytes available and a 16384-byte buffer, this takes 16384 and leaves the rest
      // for later rounds.
      const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
      if (!WinHttpReadData(request, buffer.data(), wanted, &got))
        return fail(GetLastError());
      if (got == 0)
        break;
      watcher.progress();
      received += got;
      // The view points into the reused buffer and holds only during the call; a handler that
      // needs the bytes later must copy them. Time spent here counts towards the stall limit, as
      // progress was noted before it.
      if (handler.on_body && !handler.on_body(std::string_view(buffer.data(), got))) {
        result.stopped_by_handler = true;
        return result;
      }
    }
    // If 1000 bytes were promised and 400 came, the result is an error and complete isn't set,
    // though on_body has already had the 400.
    if (has_length && received != promised) {
      result.error = "the body ended after " + std::to_string(received) + " of " +
                     std::to_string(promised) + " bytes";
      return result;
    }
    result.complete = true;
    return result;
  }
}

}  // namespace tavrel::net

#include "src/updates/release_fetch.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "src/updates/release_record.h"
#include "src/updates/release_settings.h"

namespace tavrel::updates {
namespace {

Error error_text(std::string_view text) {
  return make_error(std::string(text));
}

bool is_service_failure(long status) {
  return status >= 400 && status <= 599;
}

// What the callbacks of one transfer see and fill in.
struct Transfer {
  CURL* curl = nullptr;
  bool head_complete = false;
  long status = 0;
  bool too_large = false;
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->head_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim 1xx answer is followed by the real head.
    if (status >= 200) {
      transfer->head_complete = true;
      transfer->status = status;
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  // A failure status ends the exchange: its body is of no use.
  if (is_service_failure(transfer->status))
    return 0;
  if (transfer->body.size() + length > kMaxReleaseBodyBytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct UpdateClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl)
      curl_easy_cleanup(curl);
  }
};

UpdateClient::UpdateClient(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
UpdateClient::UpdateClient(UpdateClient&&) noexcept = default;
UpdateClient& UpdateClient::operator=(UpdateClient&&) noexcept = default;
UpdateClient::~UpdateClient() = default;

std::string release_endpoint_url() {
  return "https://" + std::string(settings::kReleaseServiceHost) + std::string(kReleasePath);
}

Result<UpdateClient> build_update_client(IpFamily family) {
  initialise_curl_once();
  auto handle = std::make_unique<UpdateClient::Handle>();
  handle->curl = curl_easy_init();
  if (!handle->curl)
    return error_text(kUpdateNetwork);
  CURL* curl = handle->curl;
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK;
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_CONNECTTIMEOUT_MS, kReleaseConnectTimeoutMs);
  set(CURLOPT_TIMEOUT_MS, kReleaseTotalTimeoutMs);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Loopback is never sent through a proxy from the environment.
  set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // A proxy's answer to CONNECT is not the service's response head.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!settings::kReleaseServiceCaFile.empty())
    set(CURLOPT_CAINFO, std::string(settings::kReleaseServiceCaFile).c_str());
  if (family == IpFamily::V4Only)
    set(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  if (!ok)
    return error_text(kUpdateNetwork);
  return UpdateClient(std::move(handle));
}

ReleaseResponse UpdateClient::send_get(const std::string& url) {
  CURL* curl = m_handle->curl;
  Transfer transfer;
  transfer.curl = curl;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  ReleaseResponse response;
  response.status = transfer.status;
  if (code != CURLE_OK)
    response.transport_error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  if (transfer.head_complete && is_service_failure(transfer.status))
    response.outcome = ReleaseResponse::Outcome::ServiceFailure;
  else if (code == CURLE_OK && transfer.head_complete)
    response.outcome = ReleaseResponse::Outcome::Complete;
  else if (transfer.too_large)
    response.outcome = ReleaseResponse::Outcome::TooLarge;
  else if (transfer.head_complete)
    response.outcome = ReleaseResponse::Outcome::Incomplete;
  else
    response.outcome = ReleaseResponse::Outcome::SendFailed;
  if (response.outcome == ReleaseResponse::Outcome::Complete)
    response.body = std::move(transfer.body);
  return response;
}

Result<std::optional<UpdateInfo>> fetch_release_info(std::string_view current_version,
                                                     const ReleaseFetchObserver& observer) {
  const std::string url = release_endpoint_url();
  auto attempt = [&](IpFamily family) -> Result<ReleaseResponse> {
    Result<UpdateClient> client = build_update_client(family);
    if (client.is_error())
      return std::move(client).take_error();
    if (observer.on_attempt)
      observer.on_attempt(family);
    return client.value().send_get(url);
  };

  Result<ReleaseResponse> sent = attempt(IpFamily::Any);
  if (sent.is_error())
    return std::move(sent).take_error();
  if (sent.value().outcome == ReleaseResponse::Outcome::SendFailed) {
    // A host name with an unreachable IPv6 address can fail where IPv4
    // would have worked; one more try over IPv4 alone settles it.
    sent = attempt(IpFamily::V4Only);
    if (sent.is_error() || sent.value().outcome == ReleaseResponse::Outcome::SendFailed)
      return error_text(kUpdateNetwork);
  }

  const ReleaseResponse& response = sent.value();
  switch (response.outcome) {
    case ReleaseResponse::Outcome::ServiceFailure:
      return error_text(kUpdateService);
    case ReleaseResponse::Outcome::TooLarge:
      return error_text(kReleaseTooLarge);
    case ReleaseResponse::Outcome::Incomplete:
    case ReleaseResponse::Outcome::SendFailed:
      return error_text(kReleaseIncomplete);
    case ReleaseResponse::Outcome::Complete:
      break;
  }
  Result<ReleaseDocument> document = read_release_document(response.body);
  if (document.is_error())
    return std::move(document).take_error();
  return parse_release(document.value(), current_version);
}

}  // namespace tavrel::updates

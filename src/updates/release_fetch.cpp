/*
 * Fetches the release document with a bounded HTTPS GET and turns the result into a newer release,
 * nothing, or an error text. fetch_release_info builds a fresh client for each attempt; send_get
 * streams the body under the size cap and sorts the result into one Outcome. Only SendFailed leads
 * to a second attempt, over IPv4 alone, and only a Complete body goes on to read_release_document
 * and parse_release.
 */
#include "src/updates/release_fetch.h"

#include <chrono>
#include <utility>

#include "platform/http.h"
#include "src/updates/release_record.h"
#include "src/updates/release_settings.h"

namespace tavrel::updates {
namespace {

// Statuses outside 400 to 599 pass, so a 204 is not a failure here; its body, if complete, still
// has to read as a release.
bool is_service_failure(long status) {
  return status >= 400 && status <= 599;
}

}  // namespace

struct UpdateClient::Handle {
  net::HttpGetOptions options;
};

// The special members are defined after Handle because unique_ptr needs the complete type to
// destroy it; the header only declares Handle.
UpdateClient::UpdateClient(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
UpdateClient::UpdateClient(UpdateClient&&) noexcept = default;
UpdateClient& UpdateClient::operator=(UpdateClient&&) noexcept = default;
UpdateClient::~UpdateClient() = default;

std::string release_endpoint_url() {
  return "https://" + std::string(settings::kReleaseServiceHost) + std::string(kReleasePath);
}

Result<UpdateClient> build_update_client(IpFamily family) {
  auto handle = std::make_unique<UpdateClient::Handle>();
  net::HttpGetOptions& options = handle->options;
  options.allow_plain_http = false;
  options.max_redirects = 0;
  options.connect_timeout = std::chrono::milliseconds(kReleaseConnectTimeoutMs);
  options.total_timeout = std::chrono::milliseconds(kReleaseTotalTimeoutMs);
  options.use_system_proxy = true;
  options.ipv4_only = family == IpFamily::V4Only;
  if (!settings::kReleaseServiceCaFile.empty())
    options.extra_ca_file = std::string(settings::kReleaseServiceCaFile);
  return UpdateClient(std::move(handle));
}

ReleaseResponse UpdateClient::send_get(const std::string& url) {
  // Works on a copy, so the address of one call does not stay in the client's options.
  net::HttpGetOptions options = m_handle->options;
  options.url = url;
  bool too_large = false;
  std::string body;
  net::HttpGetHandler handler;
  // A failure status ends the exchange: its body is of no use.
  handler.on_head = [](long status) { return !is_service_failure(status); };
  handler.on_body = [&](std::string_view piece) {
    // The cap is checked before the piece is added, so no more is ever held.
    if (body.size() + piece.size() > kMaxReleaseBodyBytes) {
      // The flag tells this stop apart from a transfer that broke off. With 65,000 bytes held, a
      // piece of 536 still fits exactly; one of 537 ends the exchange.
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  net::HttpGetResult sent = net::http_get(options, handler);

  // The order of these tests matters. A failure status comes first because on_head stopped that
  // exchange on purpose, and too_large comes before head_received because a head has arrived in
  // both cases.
  ReleaseResponse response;
  response.status = sent.status;
  response.transport_error = sent.error;
  if (sent.head_received && is_service_failure(sent.status))
    response.outcome = ReleaseResponse::Outcome::ServiceFailure;
  else if (sent.complete)
    response.outcome = ReleaseResponse::Outcome::Complete;
  else if (too_large)
    response.outcome = ReleaseResponse::Outcome::TooLarge;
  else if (sent.head_received)
    response.outcome = ReleaseResponse::Outcome::Incomplete;
  else
    response.outcome = ReleaseResponse::Outcome::SendFailed;
  // A partial body is dropped, so a caller never mistakes a cut-off document for a whole one.
  if (response.outcome == ReleaseResponse::Outcome::Complete)
    response.body = std::move(body);
  return response;
}

Result<std::optional<UpdateInfo>> fetch_release_info(std::string_view current_version,
                                                     const ReleaseFetchObserver& observer) {
  const std::string url = release_endpoint_url();
  auto attempt = [&](IpFamily family) -> Result<ReleaseResponse> {
    Result<UpdateClient> client = build_update_client(family);
    if (client.is_error())
      return std::move(client).take_error();
    // Reported only once the client is built, so an attempt that fails in building is not counted.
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
    // On the second try a client that cannot be built and a request that cannot be sent give the
    // same error.
    if (sent.is_error() || sent.value().outcome == ReleaseResponse::Outcome::SendFailed)
      return make_error(kUpdateNetwork);
  }

  const ReleaseResponse& response = sent.value();
  // SendFailed was dealt with above and cannot arrive here; its label keeps the switch complete.
  switch (response.outcome) {
    case ReleaseResponse::Outcome::ServiceFailure:
      return make_error(kUpdateService);
    case ReleaseResponse::Outcome::TooLarge:
      return make_error(kReleaseTooLarge);
    case ReleaseResponse::Outcome::Incomplete:
    case ReleaseResponse::Outcome::SendFailed:
      return make_error(kReleaseIncomplete);
    case ReleaseResponse::Outcome::Complete:
      break;
  }
  Result<ReleaseDocument> document = read_release_document(response.body);
  if (document.is_error())
    return std::move(document).take_error();
  return parse_release(document.value(), current_version);
}

}  // namespace tavrel::updates

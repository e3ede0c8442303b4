#pragma once

// Fetching the release information from the maker's cloud service: one
// HTTPS GET of "/v1/releases/dazaze/stable", made afresh on every call.
//
// The HTTP client trusts the system's roots (and, in builds made for the
// test suites only, the loopback service's own certificate authority; see
// release_settings.h), waits at most 6 s for a connection and 12 s for the
// whole exchange, follows no redirect and speaks nothing but https. When the
// request cannot be sent at all (no connection, name resolution, TLS, a time
// limit before the response head), it is sent once more at once over IPv4
// only; there is no third attempt. The body is capped at 65,536 bytes, and
// the cap is checked before each piece is added, so no more is ever held.
//
// Threads: fetch_release_info blocks its thread for up to about 24 s (two
// attempts of 12 s). Run it on the runtime's blocking pool, never on the
// event-loop thread. Calls are independent and may overlap.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "src/updates/update_info.h"

namespace tavrel::updates {

inline constexpr std::string_view kUpdateNetwork = "UPDATE_NETWORK";
inline constexpr std::string_view kUpdateService = "UPDATE_SERVICE";
inline constexpr std::string_view kReleaseTooLarge = "The release response was too large.";
inline constexpr std::string_view kReleaseIncomplete = "The release information was incomplete.";

inline constexpr std::string_view kReleasePath = "/v1/releases/dazaze/stable";
inline constexpr size_t kMaxReleaseBodyBytes = 65536;
inline constexpr long kReleaseConnectTimeoutMs = 6000;
inline constexpr long kReleaseTotalTimeoutMs = 12000;

// "https://<release service host>/v1/releases/dazaze/stable".
std::string release_endpoint_url();

enum class IpFamily { Any, V4Only };

// What one GET came back with.
struct ReleaseResponse {
  enum class Outcome {
    SendFailed,      // No response head arrived.
    ServiceFailure,  // A status from 400 to 599; the body is not read.
    TooLarge,        // The body would have grown beyond the cap.
    Incomplete,      // The head arrived, the body could not be read to its end.
    Complete,
  };
  Outcome outcome = Outcome::SendFailed;
  long status = 0;
  std::string body;
  std::string transport_error;  // The HTTP library's own words, for diagnostics only.
};

// An HTTP client set up for the release service; one per attempt.
class UpdateClient {
 public:
  UpdateClient(UpdateClient&&) noexcept;
  UpdateClient& operator=(UpdateClient&&) noexcept;
  ~UpdateClient();

  ReleaseResponse send_get(const std::string& url);

 private:
  struct Handle;
  explicit UpdateClient(std::unique_ptr<Handle> handle);
  friend Result<UpdateClient> build_update_client(IpFamily family);
  std::unique_ptr<Handle> m_handle;
};

// The client, or "UPDATE_NETWORK" when it cannot be built.
Result<UpdateClient> build_update_client(IpFamily family);

// Lets a caller see each attempt as it starts; tests count them.
struct ReleaseFetchObserver {
  std::function<void(IpFamily)> on_attempt;
};

// The newer release, nothing when the published release is not newer than
// `current_version`, or the failure text the page shows.
Result<std::optional<UpdateInfo>> fetch_release_info(std::string_view current_version,
                                                     const ReleaseFetchObserver& observer = {});

}  // namespace tavrel::updates

#pragma once

// The page's four release commands. The host downloads and installs nothing
// itself and keeps no pending update: a check is one fresh fetch of the
// release information, an install opens the release's page in the browser.
//
// How the dispatcher calls them. None takes page arguments (the dispatcher
// never looks at the argument object of these names); the current version is
// the application's package version, context.package_info.version
// .to_core_text() ("1.0.6"). Each answers a Result whose value is the JSON
// answer and whose error text is what the page shows unchanged (sent as a
// JSON string).
//
//   check_for_update      task   -> check_for_update(version)
//   install_update        task   -> install_update(version, opener)
//   download_update       task   -> download_update()
//   clear_pending_update  sync   -> clear_pending_update()
//
// check_for_update and install_update fetch over the network and block for
// up to about 24 s: inside the command's task, hand the whole call to the
// runtime's blocking pool and await it, so that no task thread and never the
// event-loop thread waits on the network. download_update answers at once;
// it is a task only because the command table says so, and it may be
// answered directly inside its task. clear_pending_update answers on the
// event-loop thread.
//
// The opener of install_update opens the release page with the system's
// default handler for web addresses (desktop::Desktop::open_url). That
// method belongs to the event-loop thread, so the opener given here must post
// the call there and wait for its Status; it is called on the blocking-pool
// thread at most once per install, after the fetch, with the `url` exactly
// as the service sent it.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "src/updates/release_fetch.h"

namespace tavrel::updates {

inline constexpr std::string_view kNoNewerRelease = "No newer release is available.";
inline constexpr std::string_view kCouldNotOpenUpdatePage = "Could not open the update page.";

using UpdateAnswer = Result<nlohmann::ordered_json>;
using UpdatePageOpener = std::function<Status(const std::string& url)>;

// The newer release as {"version", "notes", "url"}, or null when the
// published release is not newer; the fetch's failure text otherwise.
UpdateAnswer check_for_update(std::string_view current_version,
                              const ReleaseFetchObserver& observer = {});

// Fetches afresh (nothing of an earlier check is reused) and opens the newer
// release's page: null once it was handed to the opener; the fetch's failure
// text, "No newer release is available." or "Could not open the update
// page." otherwise.
UpdateAnswer install_update(std::string_view current_version, const UpdatePageOpener& open_page,
                            const ReleaseFetchObserver& observer = {});

// Both answer null at once and read or change nothing.
UpdateAnswer download_update();
UpdateAnswer clear_pending_update();

}  // namespace tavrel::updates

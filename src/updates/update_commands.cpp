/*
 * Turns the outcome of a release fetch into the page's answers: a fetch error passes through
 * unchanged, and a release that is not newer becomes null for a check but an error for an install.
 */
#include "src/updates/update_commands.h"

#include <optional>

namespace tavrel::updates {

UpdateAnswer check_for_update(std::string_view current_version,
                              const ReleaseFetchObserver& observer) {
  Result<std::optional<UpdateInfo>> release = fetch_release_info(current_version, observer);
  if (release.is_error())
    return std::move(release).take_error();
  const std::optional<UpdateInfo>& newer = release.value();
  if (!newer)
    return nlohmann::ordered_json(nullptr);
  return update_info_to_json(*newer);
}

UpdateAnswer install_update(std::string_view current_version, const UpdatePageOpener& open_page,
                            const ReleaseFetchObserver& observer) {
  Result<std::optional<UpdateInfo>> release = fetch_release_info(current_version, observer);
  if (release.is_error())
    return std::move(release).take_error();
  const std::optional<UpdateInfo>& newer = release.value();
  if (!newer)
    return make_error(kNoNewerRelease);
  // The empty opener is tested first, because calling an empty std::function throws. The opener's
  // own error text is dropped for the fixed one.
  if (!open_page || open_page(newer->url).is_error())
    return make_error(kCouldNotOpenUpdatePage);
  return nlohmann::ordered_json(nullptr);
}

UpdateAnswer download_update() {
  return nlohmann::ordered_json(nullptr);
}

UpdateAnswer clear_pending_update() {
  return nlohmann::ordered_json(nullptr);
}

}  // namespace tavrel::updates

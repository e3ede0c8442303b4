#pragma once

// The release record that the release check hands the page.

#include <string>

#include <nlohmann/json.hpp>

namespace tavrel::updates {

struct UpdateInfo {
  std::string version;  // "major.minor.patch", as the service sent it.
  std::string notes;    // At most 16,000 bytes of UTF-8.
  std::string url;      // The release's download page, as the service sent it.

  bool operator==(const UpdateInfo&) const = default;
};

// {"version": …, "notes": …, "url": …}, in this order.
inline nlohmann::ordered_json update_info_to_json(const UpdateInfo& info) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["version"] = info.version;
  json["notes"] = info.notes;
  json["url"] = info.url;
  return json;
}

}  // namespace tavrel::updates

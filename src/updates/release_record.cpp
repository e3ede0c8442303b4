/*
 * Turns the response body into a checked UpdateInfo. read_release_document parses the JSON and
 * notes repeated record members on the way; parse_release refuses those, takes the three strings
 * out through read_record and hands them to validate_release_link. An empty optional is a success
 * that means no newer release, while malformed or refused data comes back as an error.
 */
#include "src/updates/release_record.h"

#include <array>
#include <set>
#include <string>
#include <vector>

#include "platform/web_url.h"
#include "src/updates/release_settings.h"
#include "src/updates/release_version.h"

namespace tavrel::updates {
namespace {

// The order is binding: it is the order of the array form, and read_record fills UpdateInfo by
// these positions.
constexpr std::array<std::string_view, 3> kRecordMembers = {"version", "notes", "url"};

bool is_record_member(std::string_view key) {
  for (std::string_view member : kRecordMembers) {
    if (key == member)
      return true;
  }
  return false;
}

std::optional<UpdateInfo> read_record(const nlohmann::json& value) {
  // Pointers into the document, so no string is copied until all three members are known to be
  // present and to be strings. Calling get<std::string> on another kind of value would throw.
  std::array<const nlohmann::json*, 3> fields{};
  if (value.is_object()) {
    for (size_t i = 0; i < kRecordMembers.size(); ++i) {
      auto member = value.find(std::string(kRecordMembers[i]));
      if (member == value.end())
        return std::nullopt;
      fields[i] = &*member;
    }
  } else if (value.is_array() && value.size() == kRecordMembers.size()) {
    for (size_t i = 0; i < kRecordMembers.size(); ++i)
      fields[i] = &value[i];
  } else {
    return std::nullopt;
  }
  for (const nlohmann::json* field : fields) {
    if (!field->is_string())
      return std::nullopt;
  }
  return UpdateInfo{fields[0]->get<std::string>(), fields[1]->get<std::string>(),
                    fields[2]->get<std::string>()};
}

bool is_release_link_host(std::string_view host) {
  std::string_view site = settings::kReleaseLinkHost;
  if (host == site)
    return true;
  return host.size() == site.size() + 4 && host.substr(0, 4) == "www." && host.substr(4) == site;
}

}  // namespace

Result<ReleaseDocument> read_release_document(std::string_view body) {
  ReleaseDocument document;
  // Which containers are open, innermost last, and the record members seen
  // so far in the top-level object.
  std::vector<nlohmann::json::parse_event_t> open;
  std::set<std::string> top_level_keys;
  // The callback only watches: it returns true for every event, so nothing is filtered out of the
  // parsed value.
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        open.push_back(event);
        break;
      case Event::object_end:
      case Event::array_end:
        if (!open.empty())
          open.pop_back();
        break;
      case Event::key:
        // A depth of one means a key of the top-level object. In {"url":"a","x":{"url":"b"}} the
        // inner url arrives at depth two and is ignored; {"url":"a","url":"b"} sets the flag at
        // the second insert.
        if (open.size() == 1 && open.back() == Event::object_start && parsed.is_string()) {
          const std::string& key = parsed.get_ref<const std::string&>();
          if (is_record_member(key) && !top_level_keys.insert(key).second)
            document.repeats_record_member = true;
        }
        break;
      case Event::value:
        break;
    }
    return true;
  };
  document.value =
      nlohmann::json::parse(body.begin(), body.end(), watch, /*allow_exceptions=*/false);
  // With exceptions off, malformed JSON, an empty body included, comes back as a discarded value.
  if (document.value.is_discarded())
    return make_error(kInvalidReleaseInformation);
  return document;
}

Result<std::optional<UpdateInfo>> parse_release(const ReleaseDocument& document,
                                                std::string_view current_version) {
  if (document.repeats_record_member)
    return make_error(kReleaseUnavailable);
  std::optional<UpdateInfo> info = read_record(document.value);
  if (!info)
    return make_error(kReleaseUnavailable);
  return validate_release_link(*info, current_version);
}

Result<std::optional<UpdateInfo>> validate_release_link(const UpdateInfo& info,
                                                        std::string_view current_version) {
  Result<web::Url> link = web::parse_url(info.url);
  if (link.is_error())
    return make_error(kInvalidReleaseLink);
  const web::Url& url = link.value();
  // The host is tested for presence before it is dereferenced. Notes are measured in bytes, not
  // characters: 16,000 pass and 16,001 do not.
  bool verified = url.scheme == "https" && url.host && is_release_link_host(*url.host) &&
                  !url.has_opaque_path && url.path().starts_with(kReleaseLinkPathPrefix) &&
                  !url.has_credentials() && !url.port && info.notes.size() <= kMaxReleaseNotesBytes;
  if (!verified)
    return make_error(kReleaseUnverified);

  Result<ReleaseVersion> release = parse_release_version(info.version);
  if (release.is_error())
    return std::move(release).take_error();
  // Both versions share the same error texts, so "Invalid major version" can stem from either one.
  Result<ReleaseVersion> current = parse_release_version(current_version);
  if (current.is_error())
    return std::move(current).take_error();
  // Strictly greater, number by number: 1.10.0 is offered to 1.9.9, while 1.9.9 against itself
  // gives the empty optional.
  if (release.value() > current.value())
    return std::optional<UpdateInfo>(info);
  return std::optional<UpdateInfo>();
}

}  // namespace tavrel::updates

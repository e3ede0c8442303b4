#pragma once

// Reading and checking the release information that the cloud service
// answers: the JSON document, the record inside it, its link and notes, and
// the version comparison. Pure code; any thread.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "src/updates/update_info.h"

namespace tavrel::updates {

inline constexpr std::string_view kInvalidReleaseInformation = "Invalid release information";
inline constexpr std::string_view kReleaseUnavailable = "The release information is unavailable.";
inline constexpr std::string_view kInvalidReleaseLink = "Invalid release link";
inline constexpr std::string_view kReleaseUnverified =
    "The release information could not be verified.";

inline constexpr size_t kMaxReleaseNotesBytes = 16000;
// Release links must point below this path of the maker's web site.
inline constexpr std::string_view kReleaseLinkPathPrefix = "/worker";

// The body read as JSON. The JSON reader keeps only the last of repeated
// object members, so the reading notes whether a member of the record itself
// (version, notes, url) was repeated in the top-level object; the record
// then counts as malformed rather than as whichever copy came last.
// The check for exceptions that escape a noexcept function flags the
// implicit constructors here: the JSON member's noexcept constructor calls
// code that can throw for other kinds of value, never for the null it makes.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct ReleaseDocument {
  nlohmann::json value;
  bool repeats_record_member = false;
};

// The whole body as one JSON document (UTF-8, nothing after it but blanks),
// or "Invalid release information".
Result<ReleaseDocument> read_release_document(std::string_view body);

// The record in the document: an object whose members version, notes and
// url are strings (other members ignored), or an array of exactly three
// strings in that order. Anything else, a missing or non-string member, or a
// repeated one, gives "The release information is unavailable." Then hands
// the record to validate_release_link.
Result<std::optional<UpdateInfo>> parse_release(const ReleaseDocument& document,
                                                std::string_view current_version);

// The link rules, the notes cap and the version comparison, in this order:
//  1. url parses as an absolute address, else "Invalid release link";
//  2. its host is the maker's web site (alone or after "www."), its path
//     begins "/worker", its scheme is https, it carries no user name,
//     password or explicit port, and notes are at most 16,000 bytes, else
//     "The release information could not be verified.";
//  3. both versions parse (their own error texts otherwise);
//  4. the record, as received, when its version is greater than the current
//     one; nothing otherwise.
Result<std::optional<UpdateInfo>> validate_release_link(const UpdateInfo& info,
                                                        std::string_view current_version);

}  // namespace tavrel::updates

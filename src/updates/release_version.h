#pragma once

// Release versions: three unsigned 32-bit numbers, compared as numbers
// (1.0.10 is newer than 1.0.9).

#include <compare>
#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace tavrel::updates {

inline constexpr std::string_view kVersionInvalid = "The release version is invalid.";
inline constexpr std::string_view kMajorVersionInvalid = "Invalid major version";
inline constexpr std::string_view kMinorVersionInvalid = "Invalid minor version";
inline constexpr std::string_view kPatchVersionInvalid = "Invalid patch version";

struct ReleaseVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;

  auto operator<=>(const ReleaseVersion&) const = default;
};

// Splits at every "." (adjacent dots give empty parts); exactly three parts,
// each an optional "+" and one or more decimal digits (leading zeros allowed)
// worth at most 4,294,967,295. Fails with "The release version is invalid."
// for another number of parts, otherwise with the text of the first part that
// does not parse ("Invalid major version", "Invalid minor version",
// "Invalid patch version").
Result<ReleaseVersion> parse_release_version(std::string_view text);

}  // namespace tavrel::updates

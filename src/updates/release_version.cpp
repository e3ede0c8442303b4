/*
 * Parses a version in two passes: it splits the text at the dots and checks the count, then
 * converts the parts from left to right. A wrong count is therefore reported before any bad
 * number: "x.2" fails for its count, "1..3" for its minor part.
 */
#include "src/updates/release_version.h"

#include <array>
#include <optional>
#include <string>

#include "platform/text.h"

namespace tavrel::updates {
namespace {

std::optional<uint32_t> parse_version_number(std::string_view text) {
  // The limit makes the narrowing cast below lossless.
  const std::optional<uint64_t> value = text::parse_unsigned_decimal(text, UINT32_MAX);
  if (!value)
    return std::nullopt;
  return static_cast<uint32_t>(*value);
}

}  // namespace

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  std::array<std::string_view, 3> parts;
  size_t count = 0;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (count == parts.size())
      return make_error(kVersionInvalid);
    parts[count++] = part;
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  if (count != parts.size())
    return make_error(kVersionInvalid);

  constexpr std::array<std::string_view, 3> kPartErrors = {
      kMajorVersionInvalid, kMinorVersionInvalid, kPatchVersionInvalid};
  std::array<uint32_t, 3> numbers{};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::optional<uint32_t> number = parse_version_number(parts[i]);
    if (!number)
      return make_error(kPartErrors[i]);
    numbers[i] = *number;
  }
  return ReleaseVersion{numbers[0], numbers[1], numbers[2]};
}

}  // namespace tavrel::updates

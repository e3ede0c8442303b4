#include "src/updates/release_version.h"

#include <array>
#include <optional>
#include <string>

namespace tavrel::updates {
namespace {

std::optional<uint32_t> parse_version_number(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  return static_cast<uint32_t>(value);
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

#include "src/studio/studio_address.h"

#include <utility>

namespace tavrel::studio {
namespace {

bool is_token_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool is_well_formed_token(std::string_view token) {
  if (token.size() < kStudioTokenMinBytes || token.size() > kStudioTokenMaxBytes)
    return false;
  for (char c : token) {
    if (!is_token_byte(c))
      return false;
  }
  return true;
}

bool follows_address_rules(const web::Url& url) {
  if (url.scheme != "http" || url.host != "127.0.0.1" || !url.port)
    return false;
  if (url.has_credentials() || url.has_opaque_path || url.path() != "/")
    return false;
  if (url.fragment)
    return false;
  std::vector<std::pair<std::string, std::string>> pairs =
      web::parse_form_pairs(url.query.value_or(""));
  return pairs.size() == 1 && pairs[0].first == "token" && is_well_formed_token(pairs[0].second);
}

}  // namespace

Result<StudioAddress> validate_studio_address(std::string_view text) {
  Result<web::Url> parsed = web::parse_url(text);
  if (parsed.is_error() || !follows_address_rules(parsed.value()))
    return make_error(kInvalidStudioAddress);
  StudioAddress address;
  address.url = std::move(parsed).value();
  address.origin = address.url.origin();
  return address;
}

bool studio_navigation_guard(const web::Origin& studio_origin, std::string_view address) {
  Result<web::Url> parsed = web::parse_url(address);
  if (parsed.is_error())
    return false;
  return parsed.value().origin().is_same_origin(studio_origin);
}

}  // namespace tavrel::studio

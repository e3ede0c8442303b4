/*
 * Judges a request by its operation name and text lengths alone; the returned view points at a
 * constant, so it outlives the call.
 */
#include "src/account_auth/account_auth.h"

namespace tavrel::account_auth {

std::string_view refuse_account_authentication(std::string_view operation, std::string_view state,
                                               const std::optional<std::string>& url) {
  const bool known_operation = operation == "apple" || operation == "web";
  const bool state_fits = !state.empty() && state.size() <= kMaxStateBytes;
  // An absent or empty url passes; lengths count bytes, not characters.
  const bool url_fits = !url || url->size() <= kMaxUrlBytes;
  if (!known_operation || !state_fits || !url_fits)
    return kInvalidRequest;
  return kNotAvailable;
}

}  // namespace tavrel::account_auth

#pragma once

// The account authentication hook. This host runs no native sign-in flow:
// it checks the request and always refuses it, with "invalid_request" for a
// request that breaks the argument rules and "not_available" for a
// well-formed one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::account_auth {

inline constexpr std::string_view kInvalidRequest = "invalid_request";
inline constexpr std::string_view kNotAvailable = "not_available";
inline constexpr size_t kMaxStateBytes = 256;
inline constexpr size_t kMaxUrlBytes = 16384;

// The refusal code for the request: `operation` "apple" or "web" (exact),
// `state` of 1 to 256 bytes, `url` absent or at most 16,384 bytes.
std::string_view refuse_account_authentication(std::string_view operation, std::string_view state,
                                               const std::optional<std::string>& url);

}  // namespace tavrel::account_auth

#pragma once

// SHA-256 through the system's own cryptography: OpenSSL on Linux, BCrypt
// on Windows.

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tavrel::crypto {

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  // Whether the digest could be set up; update and finish fail otherwise.
  bool ready() const;
  void update(const void* bytes, size_t length);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The 32 bytes of the digest; the object takes no more input afterwards.
  Result<std::string> finish();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
Result<std::string> sha256_hex(std::string_view bytes);
std::string to_lower_hex(std::string_view bytes);

}  // namespace tavrel::crypto

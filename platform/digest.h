#pragma once

// SHA-256 through the system's own cryptography: OpenSSL on Linux, BCrypt
// on Windows; and the hexadecimal forms of bytes (digests, random UUIDs).

#include <array>
#include <cstdint>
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

enum class UuidForm {
  Hyphenated,  // 8-4-4-4-12 digits, as in a file name.
  Plain,       // 32 digits without separators.
};
// Sixteen random bytes as a version-4 UUID: the version and variant bits
// are set, the rest written as lower-case hexadecimal digits.
std::string format_uuid_v4(std::array<uint8_t, 16> bytes, UuidForm form);

}  // namespace tavrel::crypto

// SHA-256 through the system's cryptography (BCrypt).

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>

#include "platform/digest.h"

namespace tavrel::crypto {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool finished = false;
  // The hash goes before the provider it was made with.
  ~State() {
    if (hash)
      BCryptDestroyHash(hash);
    if (algorithm)
      BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

// A failed call doesn't throw: the hash handle stays null, so ready() is false, update() does
// nothing and finish() returns an error.
Sha256::Sha256() : m_state(std::make_unique<State>()) {
  if (BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
    m_state->algorithm = nullptr;
    return;
  }
  if (BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0) != 0)
    m_state->hash = nullptr;
}

// Defaulted here because unique_ptr needs the full State type to delete it.
Sha256::~Sha256() = default;

bool Sha256::ready() const {
  return m_state->hash && !m_state->finished;
}

void Sha256::update(const void* bytes, size_t length) {
  auto* next = static_cast<PUCHAR>(const_cast<void*>(bytes));
  while (ready() && length > 0) {
    // BCrypt takes a 32-bit length, so input goes in pieces of at most 1 GiB: 2.5 GiB is hashed as
    // 1, 1 and 0.5.
    const ULONG piece = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
    BCryptHashData(m_state->hash, next, piece, 0);
    next += piece;
    length -= piece;
  }
}

Result<std::string> Sha256::finish() {
  if (!ready())
    return make_error("the SHA-256 digest is not available");
  // Set before the outcome is known, so even a failed finish can't be repeated. The result is 32
  // raw bytes, not hex.
  m_state->finished = true;
  std::string digest(32, '\0');
  if (BCryptFinishHash(m_state->hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0) != 0)
    return make_error("the SHA-256 digest failed");
  return digest;
}

}  // namespace tavrel::crypto

// SHA-256 through OpenSSL's digest interface.

#include <openssl/evp.h>

#include "platform/digest.h"

namespace tavrel::crypto {

// Hashes bytes incrementally with SHA-256: a null context records a failed start, and ready()
// makes update() ignore input and finish() return an error after that or after an earlier
// finish().
struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool finished = false;
  ~State() {
    if (context)
      EVP_MD_CTX_free(context);
  }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
  m_state->context = EVP_MD_CTX_new();
  if (m_state->context && EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(m_state->context);
    m_state->context = nullptr;
  }
}

Sha256::~Sha256() = default;

bool Sha256::ready() const {
  return m_state->context && !m_state->finished;
}

void Sha256::update(const void* bytes, size_t length) {
  if (ready() && length > 0)
    EVP_DigestUpdate(m_state->context, bytes, length);
}

Result<std::string> Sha256::finish() {
  if (!ready())
    return make_error("the SHA-256 digest is not available");
  // Set before the final call, so that even a failed finish leaves the object closed to more
  // input.
  m_state->finished = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_state->context, digest, &length) != 1 || length != 32)
    return make_error("the SHA-256 digest failed");
  // The result is 32 raw bytes, not hex, and may contain zeros, hence the explicit length.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace tavrel::crypto

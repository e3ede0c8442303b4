#include "platform/digest.h"

namespace tavrel::crypto {

std::string to_lower_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

Result<std::string> sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  Result<std::string> raw = digest.finish();
  if (raw.is_error())
    return std::move(raw).take_error();
  return to_lower_hex(raw.value());
}

}  // namespace tavrel::crypto

/*
 * Both the UUID and the SHA-256 functions build their raw bytes first and leave the text to
 * to_lower_hex.
 */
#include "platform/digest.h"

namespace tavrel::crypto {

std::string to_lower_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Plain char may be signed: without the cast, 0xE3 would be negative and index before the
    // table.
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::string format_uuid_v4(std::array<uint8_t, 16> bytes, UuidForm form) {
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
  // The top two bits become 10, so 0xFF turns into 0xBF and this digit is 8, 9, a or b.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string hex = to_lower_hex(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (form == UuidForm::Hyphenated) {
    // Inserting from the right keeps the smaller offsets valid, as they count digits without
    // hyphens.
    for (size_t at : {20, 16, 12, 8})
      hex.insert(at, 1, '-');
  }
  return hex;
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

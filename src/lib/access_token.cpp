#include "src/lib/access_token.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/os.h"

namespace tavrel {

namespace {

void append_uuid_hex(std::string& out, std::array<uint8_t, 16> bytes) {
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

Result<std::string> make_access_token() {
  std::string token;
  token.reserve(64);
  for (int i = 0; i < 2; ++i) {
    std::array<uint8_t, 16> bytes{};
    TRY_STATUS(os::fill_random_bytes(bytes));
    append_uuid_hex(token, bytes);
  }
  return token;
}

std::string page_platform_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

std::string build_init_script(uint16_t port, const std::string& token) {
  // Every value is printable ASCII without quotes or backslashes, so each
  // stands between its quotes unchanged.
  const std::string port_text = std::to_string(port);
  return "window.__FERNWICK_HTTP__=" + quoted("http://127.0.0.1:" + port_text) +
         ";window.__FERNWICK_WS__=" + quoted("ws://127.0.0.1:" + port_text) +
         ";window.__FERNWICK_API_TOKEN__=" + quoted(token) +
         ";window.__ZEL_PLATFORM__=" + quoted(page_platform_name()) +
         ";window.__ZEL_OS_VERSION__=" + quoted("") + ";window.__ZEL_NATIVE_APPLE_AUTH__=false;";
}

std::string guard_script_to_origins(const std::string& script,
                                    const std::vector<std::string>& origins) {
  return "(function(){var o;try{o=(location.protocol+'//'+location.host).toLowerCase();}"
         "catch(e){return;}if(" +
         nlohmann::json(origins).dump() + ".indexOf(o)<0)return;" + script + "})();";
}

}  // namespace tavrel

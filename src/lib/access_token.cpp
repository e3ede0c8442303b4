#include "src/lib/access_token.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/digest.h"
#include "platform/os.h"

namespace tavrel {

namespace {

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
    token += crypto::format_uuid_v4(bytes, crypto::UuidForm::Plain);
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

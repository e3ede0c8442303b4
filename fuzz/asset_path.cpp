// Any address of the page's origin: the store answers it without a fault,
// and a key it derives is always a clean absolute key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "context/app_config.h"
#include "context/asset_store.h"

using namespace tavrel::context;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const AppContext app = build_app_context(embedded_asset_store());
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string key = make_asset_key(input);
  if (key.empty() || key.front() != '/' || key.find("//") != std::string::npos ||
      key.find("/./") != std::string::npos || key.find('\\') != std::string::npos)
    std::abort();

  for (const std::string& address :
       {std::string(input), std::string(kAppOrigin) + std::string(input),
        std::string(kAppOrigin) + "/" + std::string(input)}) {
    auto answer = serve_asset(*app.assets, app.config.csp, kAppOrigin, address);
    if (answer.status != 200 && answer.status != 404 && answer.status != 405)
      std::abort();
  }
  return 0;
}

// The host's tests run without the real front-end: the compiled-in store is
// an empty one here.

#include "context/asset_store.h"

namespace tavrel::context {

AssetStore embedded_asset_store() {
  return AssetStore({}, nullptr, {}, {});
}

}  // namespace tavrel::context

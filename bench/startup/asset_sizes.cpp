// Prints the size of the front-end compiled into the program, as JSON.

#include <cstdio>

#include "context/asset_store.h"

int main() {
  auto store = tavrel::context::embedded_asset_store();
  std::printf("{\"files\":%zu,\"bytes\":%zu,\"compressed_bytes\":%zu}\n", store.file_count(),
              store.total_original_bytes(), store.total_compressed_bytes());
  return 0;
}

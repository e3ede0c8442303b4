// Any config.toml found at start-up: prepared without a fault, never
// anything but left alone or migrated, and no temporary file stays.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/lib/account_settings.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder is made once per process and shared by all inputs, so each run has to overwrite the
  // previous config.toml. mkdtemp fills in the XXXXXX in place, which is why it gets a writable
  // buffer and the path is read from that buffer afterwards.
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "tavrel-fuzz-settings.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      std::abort();
    return fs::path(pattern);
  }();
  const std::string before(reinterpret_cast<const char*>(data), size);
  const fs::path file = folder / "config.toml";
  {
    // The inner scope closes the stream, so the bytes are on disk before the settings are
    // prepared.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << before;
  }
  (void)tavrel::prepare_account_settings(folder);
  const std::string after = read_all(file);
  if (after != before && after != tavrel::database_connection_line() + before)
    std::abort();
  // Exactly one entry means config.toml alone; one leftover file makes it two.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
    ++entries;
  if (entries != 1)
    std::abort();
  return 0;
}

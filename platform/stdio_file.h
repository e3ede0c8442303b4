#pragma once

// Opens a C stream on a path of the file system, owned by its holder: the
// stream closes when the holder goes, so that no early return leaks it, and
// code that must know whether the close failed (a file just written) closes
// it itself with std::fclose(file.release()). Paths are UTF-16 on Windows,
// where fopen would take them through the ANSI code page and lose every name
// that it cannot spell; there the wide call opens them as they are, and the
// stream is not inherited by children (the "N" mode).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace tavrel::platform {

struct StdioFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

inline StdioFile open_stdio_file(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  std::wstring wide_mode;
  for (const char* c = mode; *c; ++c)
    wide_mode.push_back(static_cast<wchar_t>(*c));
  wide_mode.push_back(L'N');
  return StdioFile(_wfopen(path.c_str(), wide_mode.c_str()));
#else
  return StdioFile(std::fopen(path.c_str(), mode));
#endif
}

}  // namespace tavrel::platform

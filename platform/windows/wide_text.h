#pragma once

// UTF-8, the program's text, to and from UTF-16, the text of the Win32 and
// WebView2 calls. Include after <windows.h>.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::windows {

inline std::wstring to_wide(std::string_view text) {
  if (text.empty())
    return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Nothing when the text holds unpaired surrogates (not valid Unicode).
inline std::optional<std::string> to_utf8(std::wstring_view text) {
  if (text.empty())
    return std::string();
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0)
    return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

// Unpaired surrogates become U+FFFD: for addresses and texts that the
// system hands over and that must reach the program whatever they hold.
inline std::string to_utf8_lossy(std::wstring_view text) {
  if (text.empty())
    return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace tavrel::windows

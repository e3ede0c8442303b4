#pragma once

// The operating system's text for an error, as it is shown after a sentence.

#include <cerrno>
#include <string>
#include <system_error>

namespace tavrel::stt {

inline std::string os_error_text(const std::error_code& error) {
  return error.message();
}
inline std::string last_os_error_text() {
  return std::error_code(errno, std::system_category()).message();
}

}  // namespace tavrel::stt

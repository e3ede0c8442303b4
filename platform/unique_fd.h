#pragma once

// A file descriptor that closes itself: the one owner of every descriptor
// the host opens (a POSIX one, or on Windows the C runtime's), so that no
// early return can leak one. Code that hands a descriptor on, as a child's
// stream, lends `get()`; the holder keeps it and closes it.

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <utility>

namespace tavrel::os {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return m_fd; }
  bool is_open() const { return m_fd >= 0; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
  // Closes the descriptor held (if any) and holds `fd` instead.
  void reset(int fd = -1) {
    if (m_fd >= 0) {
#ifdef _WIN32
      _close(m_fd);
#else
      ::close(m_fd);
#endif
    }
    m_fd = fd;
  }

 private:
  int m_fd;
};

}  // namespace tavrel::os

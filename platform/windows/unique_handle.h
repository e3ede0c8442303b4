#pragma once

// An owned Win32 kernel handle (a file, pipe, event, mutex, job, process or
// thread): closed once, when its holder goes or is given another. The calls
// that make handles fail with two values, some with null and some with
// INVALID_HANDLE_VALUE; both are kept as no handle, so `if (handle)` is the
// one test whatever call made it. Include after <windows.h>.

#include <utility>

namespace tavrel::windows {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(usable(handle) ? handle : nullptr) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  [[nodiscard]] HANDLE release() { return std::exchange(m_handle, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (m_handle)
      CloseHandle(m_handle);
    m_handle = usable(handle) ? handle : nullptr;
  }

 private:
  static bool usable(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }
  HANDLE m_handle = nullptr;
};

}  // namespace tavrel::windows

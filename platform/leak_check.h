#pragma once

// The host ends with _Exit: the toolkit's and WebKit's objects are not torn
// down one by one, so LeakSanitizer's own check at exit never runs. In a
// sanitizer build, the program asks for the check itself just before it
// ends, while everything it still uses is reachable; what is reported then
// is memory that nothing points to any more, a real leak. Elsewhere this is
// nothing.

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_LEAK_CHECK 1
#endif
#endif

#if defined(TAVREL_LEAK_CHECK) && !defined(_WIN32)
#include <sanitizer/lsan_interface.h>
#endif

namespace tavrel {

// The exit code a process ends with instead of its own when leaks were
// found (LeakSanitizer's own code for them).
inline constexpr int kLeaksFoundExitCode = 23;

// `exit_code`, or kLeaksFoundExitCode when the sanitizer build finds leaks
// (their report is on standard error by then).
inline int exit_code_after_leak_check(int exit_code) {
#if defined(TAVREL_LEAK_CHECK) && !defined(_WIN32)
  std::fflush(nullptr);
  if (__lsan_do_recoverable_leak_check() != 0)
    return kLeaksFoundExitCode;
#endif
  return exit_code;
}

}  // namespace tavrel

// Keep-awake on Windows: the calling thread's execution state, set through
// the named Win32 calls.
//
// The request belongs to the thread that makes it, so the keep-awake thread
// itself calls hold() and release().

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/os.h"

namespace tavrel::os {

namespace {

// ES_CONTINUOUS | ES_SYSTEM_REQUIRED, and ES_CONTINUOUS alone.
constexpr EXECUTION_STATE kKeepSystemAwake = 0x80000001;
constexpr EXECUTION_STATE kClearRequest = 0x80000000;

class ThreadExecutionState final : public SystemAwakeRequest {
 public:
  Status hold() override {
    if (SetThreadExecutionState(kKeepSystemAwake) == 0)
      return make_error("SetThreadExecutionState refused the request");
    return Status::ok();
  }
  Status release() override {
    if (SetThreadExecutionState(kClearRequest) == 0)
      return make_error("SetThreadExecutionState refused to clear the request");
    return Status::ok();
  }
};

}  // namespace

std::unique_ptr<SystemAwakeRequest> create_system_awake_request(const std::string&,
                                                                const std::string&) {
  return std::make_unique<ThreadExecutionState>();
}

}  // namespace tavrel::os

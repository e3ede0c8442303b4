/*
 * Passes the running kernel's release and machine type to linux_voice_compatibility, which
 * determines the result.
 */
#include "platform/voice_compat.h"

#include <sys/utsname.h>

namespace tavrel::platform {

VoiceCompatibility voice_input_compatibility() {
  struct utsname names {};
  // If uname fails, the caller still gets a result, not an error.
  if (uname(&names) != 0)
    return linux_voice_compatibility("unknown", "unknown");
  return linux_voice_compatibility(names.release, names.machine);
}

}  // namespace tavrel::platform

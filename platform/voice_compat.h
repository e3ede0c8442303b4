#pragma once

// Whether this device can run voice input, and a one-line summary of it.
// One implementation per platform: linux/voice_compat.cpp, windows/voice_compat.cpp.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel::platform {

struct VoiceCompatibility {
  bool supported = false;
  std::string device_summary;
  // Why voice input is not available; nothing when it is supported.
  std::optional<std::string> compatibility_reason;
};

// Never fails.
VoiceCompatibility voice_input_compatibility();

// Windows 10 22H2 is build 19045; the major and minor numbers play no part.
inline constexpr uint32_t MIN_WINDOWS_BUILD = 19045;

// The verdict for a Windows version as the kernel reports it.
inline VoiceCompatibility windows_voice_compatibility(uint32_t major, uint32_t minor,
                                                      uint32_t build) {
  VoiceCompatibility result;
  result.supported = build >= MIN_WINDOWS_BUILD;
  result.device_summary = "Windows " + std::to_string(major) + "." + std::to_string(minor) + "." +
                          std::to_string(build) + " \u00b7 x64";
  if (!result.supported)
    result.compatibility_reason = "Voice Input requires Windows 10 22H2 or Windows 11.";
  return result;
}

// The verdict on Linux: always supported; the summary names the kernel
// release (its leading major.minor when it has one) and the architecture.
inline VoiceCompatibility linux_voice_compatibility(const std::string& release,
                                                    const std::string& machine) {
  size_t end = 0;
  int dots = 0;
  while (end < release.size()) {
    char c = release[end];
    if (c == '.') {
      if (++dots == 2)
        break;
    } else if (c < '0' || c > '9') {
      break;
    }
    ++end;
  }
  std::string version = release.substr(0, end);
  if (version.empty() || version.back() == '.' || dots == 0)
    version = release;
  VoiceCompatibility result;
  result.supported = true;
  result.device_summary = "Linux " + version + " \u00b7 " + machine;
  return result;
}

}  // namespace tavrel::platform

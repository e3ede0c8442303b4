/*
 * Checks the verdict on whether voice input can run on a system, together with the summary text
 * shown for it. The Windows and Linux rules take the system's numbers and names as arguments, so
 * both are tested on one machine; the last test asks the running system and therefore needs Linux.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "platform/voice_compat.h"

namespace tavrel::platform {
namespace {

TEST(VoiceCompatibility, WindowsBuildDecides) {
  struct Case {
    uint32_t major, minor, build;
    bool supported;
    const char* summary;
  };
  // The limit lies between builds 19044 and 19045, and both sides of it are tested.
  const Case cases[] = {
      {10, 0, 19044, false, "Windows 10.0.19044 \u00b7 x64"},
      {10, 0, 19045, true, "Windows 10.0.19045 \u00b7 x64"},
      {10, 0, 22631, true, "Windows 10.0.22631 \u00b7 x64"},
      {6, 3, 9600, false, "Windows 6.3.9600 \u00b7 x64"},
      // The major and minor numbers play no part.
      {5, 1, 19045, true, "Windows 5.1.19045 \u00b7 x64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    VoiceCompatibility verdict = windows_voice_compatibility(c.major, c.minor, c.build);
    EXPECT_EQ(verdict.supported, c.supported);
    EXPECT_EQ(verdict.device_summary, c.summary);
    if (c.supported)
      EXPECT_FALSE(verdict.compatibility_reason.has_value());
    else
      EXPECT_EQ(verdict.compatibility_reason,
                std::optional<std::string>("Voice Input requires Windows 10 22H2 or Windows 11."));
  }
}

TEST(VoiceCompatibility, LinuxSummaryNamesKernelAndArchitecture) {
  struct Case {
    const char* release;
    const char* machine;
    const char* summary;
  };
  const Case cases[] = {
      {"6.1.0-18-amd64", "x86_64", "Linux 6.1 \u00b7 x86_64"},
      {"5.15.133.1-microsoft-standard-WSL2", "x86_64", "Linux 5.15 \u00b7 x86_64"},
      {"6.8", "aarch64", "Linux 6.8 \u00b7 aarch64"},
      {"weird", "riscv64", "Linux weird \u00b7 riscv64"},
  };
  for (const Case& c : cases) {
    VoiceCompatibility verdict = linux_voice_compatibility(c.release, c.machine);
    EXPECT_TRUE(verdict.supported);
    EXPECT_EQ(verdict.device_summary, c.summary);
    EXPECT_FALSE(verdict.compatibility_reason.has_value());
  }
}

TEST(VoiceCompatibility, ThisMachineIsSupported) {
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  VoiceCompatibility verdict = voice_input_compatibility();
  EXPECT_TRUE(verdict.supported);
  // rfind with position 0 matches at the very start alone, which makes this a prefix check.
  EXPECT_EQ(verdict.device_summary.rfind("Linux ", 0), 0u);
  EXPECT_NE(verdict.device_summary.find(std::string(" \u00b7 ") + names.machine),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel::platform

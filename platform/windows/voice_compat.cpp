// Voice input needs Windows 10 22H2 (build 19045) or later. The version comes
// from RtlGetVersion, which, unlike GetVersionEx, is not bent by the
// application's compatibility manifest.

#include "platform/voice_compat.h"

#include <windows.h>

namespace tavrel::platform {

namespace {

// The extended version record as ntdll fills it.
struct KernelVersionRecord {
  ULONG size;
  ULONG major;
  ULONG minor;
  ULONG build;
  ULONG platform_id;
  WCHAR service_pack[128];
  USHORT service_pack_major;
  USHORT service_pack_minor;
  USHORT suite_mask;
  UCHAR product_type;
  UCHAR reserved;
};
static_assert(sizeof(KernelVersionRecord) == 284, "the extended version record is 284 bytes");

using RtlGetVersionFunction = LONG(WINAPI*)(KernelVersionRecord*);

}  // namespace

VoiceCompatibility voice_input_compatibility() {
  KernelVersionRecord record{};
  record.size = sizeof(record);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtl_get_version =
      ntdll ? reinterpret_cast<RtlGetVersionFunction>(GetProcAddress(ntdll, "RtlGetVersion"))
            : nullptr;
  if (!rtl_get_version || rtl_get_version(&record) != 0)
    record.major = record.minor = record.build = 0;
  return windows_voice_compatibility(record.major, record.minor, record.build);
}

}  // namespace tavrel::platform

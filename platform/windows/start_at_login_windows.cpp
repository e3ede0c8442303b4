// Start at login on Windows: a value of the current user's Run key, and the
// Explorer's StartupApproved switch beside it, both through the named Win32
// calls.
//
// The Run value names the program; Task Manager's "Startup apps" page turns
// an entry off by writing a StartupApproved value whose first byte is odd,
// and on again with an even one. A missing StartupApproved value counts as on.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>

#include "platform/os.h"
#include "platform/windows/wide_text.h"

namespace tavrel::os {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

using windows::to_wide;

Error registry_error(const char* what, LSTATUS status) {
  return make_error(std::string(what) + ": " + error_text(static_cast<int>(status)));
}

class RunKeyEntry final : public StartAtLogin {
 public:
  explicit RunKeyEntry(const StartAtLoginOptions& options)
      : m_name(to_wide(options.product_name)), m_program(options.program.wstring()) {}

  Result<bool> is_enabled() override {
    DWORD size = 0;
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, m_name.c_str(), RRF_RT_REG_SZ,
                                  nullptr, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
      return false;
    if (status != ERROR_SUCCESS)
      return registry_error("the Run key cannot be read", status);
    std::array<BYTE, 12> approved{};
    DWORD approved_size = static_cast<DWORD>(approved.size());
    status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, m_name.c_str(), RRF_RT_REG_BINARY,
                          nullptr, approved.data(), &approved_size);
    if (status == ERROR_FILE_NOT_FOUND)
      return true;
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
      return registry_error("the StartupApproved key cannot be read", status);
    return approved_size == 0 || (approved[0] & 1) == 0;
  }

  Status enable() override {
    // The path is quoted, so a folder with blanks still names one program.
    std::wstring command = L"\"" + m_program + L"\"";
    LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, m_name.c_str(), REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS)
      return registry_error("the Run key cannot be written", status);
    const std::array<BYTE, 12> approved{0x02};
    status = RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, m_name.c_str(), REG_BINARY,
                             approved.data(), static_cast<DWORD>(approved.size()));
    if (status != ERROR_SUCCESS)
      return registry_error("the StartupApproved key cannot be written", status);
    return Status::ok();
  }

  Status disable() override {
    LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, m_name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      return registry_error("the Run key value cannot be removed", status);
    status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, m_name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      return registry_error("the StartupApproved value cannot be removed", status);
    return Status::ok();
  }

 private:
  std::wstring m_name;
  std::wstring m_program;
};

}  // namespace

// The options come by value as os.h promises them, for the Linux entry that
// keeps them; this one reads two of them.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
std::unique_ptr<StartAtLogin> create_start_at_login(StartAtLoginOptions options) {
  return std::make_unique<RunKeyEntry>(options);
}

}  // namespace tavrel::os

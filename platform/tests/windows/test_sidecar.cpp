// A stand-in for the local server in the Windows launch tests. It writes
// what it was started with to the report file named by
// TAVREL_SIDECAR_REPORT (its arguments, its environment, whether it has a
// console window, whether the handle named by TAVREL_SIDECAR_PROBE_HANDLE
// reached it), writes a line to each of its standard streams, and then
// either ends with the code in TAVREL_SIDECAR_EXIT or, with
// TAVREL_SIDECAR_STAY set, waits until it is ended.
//
// "--launch": plays the host instead. It starts another copy of itself
// through the OS layer (which stays), writes that copy's process id to the
// report file, and waits until it is ended itself.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/os.h"

namespace {

std::string variable(const char* name) {
  return tavrel::os::environment_variable(name).value_or("");
}

void write_report(const std::string& path, const std::string& text) {
  // Written aside and renamed, so that a reader never sees half of it.
  const std::string temporary = path + ".tmp";
  { std::ofstream(temporary, std::ios::binary) << text; }
  MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), n, nullptr, nullptr);
    arguments.push_back(text);
  }
  const std::string report = variable("TAVREL_SIDECAR_REPORT");

  if (!arguments.empty() && arguments[0] == "--launch") {
    tavrel::os::ChildSpec spec;
    spec.program = *tavrel::os::executable_path();
    spec.environment_overrides = {{"TAVREL_SIDECAR_STAY", "1"},
                                  {"TAVREL_SIDECAR_REPORT", report + ".child"}};
    auto child = tavrel::os::launch_process(spec);
    if (child.is_error()) {
      std::fprintf(stderr, "%s\n", child.error().c_str());
      return 2;
    }
    write_report(report, std::to_string(child.value()->process_id()));
    Sleep(INFINITE);
    return 0;
  }

  std::string text;
  for (const auto& a : arguments)
    text += "arg " + a + "\n";
  for (const auto& [name, value] : tavrel::os::environment_snapshot())
    text += "env " + name + "=" + value + "\n";
  text += std::string("console-window ") + (GetConsoleWindow() ? "yes" : "no") + "\n";
  const std::string probe = variable("TAVREL_SIDECAR_PROBE_HANDLE");
  if (!probe.empty()) {
    DWORD flags = 0;
    auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(probe)));
    text += std::string("probe-handle ") + (GetHandleInformation(handle, &flags) ? "open" : "absent") +
            "\n";
  }
  std::fputs("to stdout\n", stdout);
  std::fputs("to stderr\n", stderr);
  std::fflush(nullptr);
  if (!report.empty())
    write_report(report, text);
  if (!variable("TAVREL_SIDECAR_STAY").empty())
    Sleep(INFINITE);
  const std::string code = variable("TAVREL_SIDECAR_EXIT");
  return code.empty() ? 0 : std::stoi(code);
}

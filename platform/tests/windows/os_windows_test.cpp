// The Windows OS layer, run under Wine here: random bytes, the version,
// child processes and their job, keep-awake and start at login.

#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <sstream>

#include "platform/os.h"
#include "platform/tests/test_support.h"
#include "platform/windows/wide_text.h"

namespace tavrel::os {

namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_file;

std::filesystem::path sidecar() {
  return executable_path()->parent_path() / TAVREL_TEST_SIDECAR;
}

bool process_alive(uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process)
    return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// Lines of the sidecar's report that begin with `prefix`, without it.
std::vector<std::string> report_lines(const std::string& report, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0)
      out.push_back(line.substr(prefix.size()));
  return out;
}

}  // namespace

TEST(WindowsOs, RandomBytesAreFilled) {
  std::vector<uint8_t> a(64), b(64);
  ASSERT_TRUE(fill_random_bytes(a).is_ok());
  ASSERT_TRUE(fill_random_bytes(b).is_ok());
  EXPECT_NE(a, b);
}

TEST(WindowsOs, OsVersionIsDotted) {
  const std::string version = os_version();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
}

TEST(WindowsOs, ThreadRunsWithTheStackItAskedFor) {
  ULONG_PTR low = 0, high = 0;
  auto status = run_on_thread_with_stack(8u << 20, [&] { GetCurrentThreadStackLimits(&low, &high); });
  ASSERT_TRUE(status.is_ok()) << status.error();
  EXPECT_GE(high - low, size_t{8u << 20});
}

TEST(WindowsOs, ChildGetsArgumentsEnvironmentAndStreams) {
  testing::TempFolder temp;
  auto report = temp / "report";
  auto log = temp / "child.log";
  auto fd = open_file_for_writing(log);
  ASSERT_TRUE(fd.is_ok()) << fd.error();
  // A handle this process could give away, were the inherit list not held
  // to the three streams.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE stray = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_TRUE(stray);
  ChildSpec spec;
  spec.program = sidecar();
  spec.arguments = {"--host", "127.0.0.1", "a b", "quote\"d", "trailing\\", ""};
  set_environment_variable("T_ONE", "old");
  spec.environment_overrides = {{"t_one", "one"},
                                {"T_TWO", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
                                {"TAVREL_SIDECAR_REPORT", report.string()},
                                {"TAVREL_SIDECAR_PROBE_HANDLE",
                                 std::to_string(reinterpret_cast<uintptr_t>(stray))}};
  spec.standard_output = {StreamTarget::Kind::File, fd.value().get()};
  spec.standard_error = {StreamTarget::Kind::File, fd.value().get()};
  auto child = launch_process(spec);
  fd.value().reset();
  ASSERT_TRUE(child.is_ok()) << child.error();
  auto ended = child.value()->wait_for_exit(20s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->kind, ChildExit::Kind::Exited);
  EXPECT_EQ(ended->value, 0);
  CloseHandle(stray);

  const std::string text = read_file(report);
  EXPECT_EQ(report_lines(text, "arg "),
            (std::vector<std::string>{"--host", "127.0.0.1", "a b", "quote\"d", "trailing\\", ""}));
  auto env = report_lines(text, "env ");
  // Names are case-insensitive: the override replaced the old spelling.
  EXPECT_EQ(std::count_if(env.begin(), env.end(),
                          [](const std::string& e) { return _strnicmp(e.c_str(), "T_ONE=", 6) == 0; }),
            1);
  EXPECT_NE(std::find(env.begin(), env.end(), "t_one=one"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "T_TWO=\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), env.end());
  // CREATE_NO_WINDOW: a console program started without a console window.
  EXPECT_EQ(report_lines(text, "console-window "), std::vector<std::string>{"no"});
  EXPECT_EQ(report_lines(text, "probe-handle "), std::vector<std::string>{"absent"});
  EXPECT_EQ(read_file(log), "to stdout\r\nto stderr\r\n");
}

TEST(WindowsOs, StreamsMayAllGoToTheNullDevice) {
  // One handle to the null device serves every stream; it must be listed
  // and owned once.
  for (int run = 0; run < 3; ++run) {
    ChildSpec spec;
    spec.program = sidecar();
    spec.environment_overrides = {{"TAVREL_SIDECAR_EXIT", "7"}};
    auto child = launch_process(spec);
    ASSERT_TRUE(child.is_ok()) << child.error();
    auto ended = child.value()->wait_for_exit(20s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value, 7);
  }
}

TEST(WindowsOs, FailedStartCarriesTheSystemText) {
  ChildSpec spec;
  spec.program = "C:\\nonexistent\\tavrel-office-service-missing.exe";
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_error());
  EXPECT_NE(child.error().find("(os error "), std::string::npos) << child.error();
}

TEST(WindowsOs, AChildThatEndsByItselfIsReportedATerminatedOneIsNot) {
  std::atomic<int> reports{0};
  std::atomic<int> code{-1};
  ChildSpec spec;
  spec.program = sidecar();
  spec.environment_overrides = {{"TAVREL_SIDECAR_EXIT", "3"}};
  spec.on_exit = [&](const ChildExit& exit) {
    code = exit.value;
    ++reports;
  };
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_ok()) << child.error();
  ASSERT_TRUE(eventually([&] { return reports.load() == 1; }));
  EXPECT_EQ(code.load(), 3);

  std::atomic<bool> reported{false};
  ChildSpec staying;
  staying.program = sidecar();
  staying.environment_overrides = {{"TAVREL_SIDECAR_STAY", "1"}};
  staying.on_exit = [&](const ChildExit&) { reported = true; };
  auto second = launch_process(staying);
  ASSERT_TRUE(second.is_ok()) << second.error();
  ASSERT_TRUE(second.value()->terminate().is_ok());
  ASSERT_TRUE(second.value()->wait_for_exit(20s));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(reported.load());
}

TEST(WindowsOs, TheChildEndsWithTheProcessThatLaunchedIt) {
  // A middle process plays the host: it launches a sidecar that stays,
  // then the middle is killed outright. Its job goes with it, and the
  // sidecar with the job.
  testing::TempFolder temp;
  auto report = temp / "middle";
  ChildSpec spec;
  spec.program = sidecar();
  spec.arguments = {"--launch"};
  spec.environment_overrides = {{"TAVREL_SIDECAR_REPORT", report.string()}};
  auto middle = launch_process(spec);
  ASSERT_TRUE(middle.is_ok()) << middle.error();
  ASSERT_TRUE(eventually([&] { return !read_file(report).empty(); }));
  const uint32_t grandchild = static_cast<uint32_t>(std::stoul(read_file(report)));
  ASSERT_TRUE(eventually([&] { return !read_file(temp / "middle.child").empty(); }))
      << "the sidecar started";
  ASSERT_TRUE(process_alive(grandchild));
  HANDLE host = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, middle.value()->process_id());
  ASSERT_TRUE(host);
  ASSERT_TRUE(TerminateProcess(host, 9));
  WaitForSingleObject(host, 10000);
  CloseHandle(host);
  EXPECT_TRUE(eventually([&] { return !process_alive(grandchild); }, 10s));
}

TEST(WindowsOs, KeepAwakeHoldsAndReleasesTheThreadsExecutionState) {
  auto request = create_system_awake_request("Tavrel Dazaze", "a task is running");
  ASSERT_TRUE(request->hold().is_ok());
  // The state asked for is the one the next call reports as previous.
  EXECUTION_STATE previous = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(previous & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(previous & ES_DISPLAY_REQUIRED, 0u) << "the display may still turn off";
  ASSERT_TRUE(request->hold().is_ok()) << "holding again is harmless";
  ASSERT_TRUE(request->release().is_ok());
  previous = SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_EQ(previous & ES_SYSTEM_REQUIRED, 0u);
}

TEST(WindowsOs, StartAtLoginWritesTheRunKeyAndHonoursStartupApproved) {
  const std::string name = "Tavrel Dazaze test " + std::to_string(GetCurrentProcessId());
  const std::wstring wide_name = windows::to_wide(name);
  const std::filesystem::path program = L"C:\\Program Files\\Tavrel Dazaze\\tavrel-office.exe";
  auto entry = create_start_at_login({"tech.kestrom.dazaze", name, program});
  constexpr const wchar_t* kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  constexpr const wchar_t* kApproved =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

  auto enabled = entry->is_enabled();
  ASSERT_TRUE(enabled.is_ok()) << enabled.error();
  EXPECT_FALSE(enabled.value());

  ASSERT_TRUE(entry->enable().is_ok());
  wchar_t command[512] = {};
  DWORD size = sizeof command;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRun, wide_name.c_str(), RRF_RT_REG_SZ, nullptr,
                         command, &size),
            ERROR_SUCCESS);
  // Quoted, so the blank in the folder does not cut the program's name.
  EXPECT_EQ(std::wstring(command), L"\"" + program.wstring() + L"\"");
  EXPECT_TRUE(entry->is_enabled().value());

  // Task Manager turns an entry off with an odd first byte, on with an even one.
  struct Case {
    BYTE first;
    bool enabled;
  };
  for (const Case& c : {Case{0x03, false}, Case{0x02, true}, Case{0x01, false}, Case{0x06, true}}) {
    BYTE approved[12] = {c.first};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApproved, wide_name.c_str(), REG_BINARY,
                              approved, sizeof approved),
              ERROR_SUCCESS);
    EXPECT_EQ(entry->is_enabled().value(), c.enabled) << int{c.first};
  }
  // Enabling again turns the switch back on.
  ASSERT_TRUE(entry->enable().is_ok());
  EXPECT_TRUE(entry->is_enabled().value());

  ASSERT_TRUE(entry->disable().is_ok());
  EXPECT_FALSE(entry->is_enabled().value());
  size = sizeof command;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRun, wide_name.c_str(), RRF_RT_REG_SZ, nullptr,
                         command, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kApproved, wide_name.c_str(), RRF_RT_ANY, nullptr,
                         nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(entry->disable().is_ok()) << "disabling twice is harmless";
}

TEST(WindowsOs, TheLoopbackPortIsProbedAsAServerBindsIt) {
  auto port = bind_loopback_listener(0);
  ASSERT_TRUE(port);
  EXPECT_GT(*port, 0);
  // A port held by a live listener reads as taken.
  SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(held, 1), 0);
  int length = sizeof address;
  getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
  EXPECT_FALSE(bind_loopback_listener(ntohs(address.sin_port)));
  closesocket(held);
}

}  // namespace tavrel::os

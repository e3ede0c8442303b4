// The local server's launch on Windows, under Wine: the stand-in server
// reports the command line and environment it got; started by a stand-in
// host, it ends when that host is killed.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "platform/os.h"
#include "platform/tests/test_support.h"
#include "src/lib/server_launch.h"

namespace tavrel {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path beside_tests(const char* name) {
  return os::executable_path()->parent_path() / name;
}

std::vector<std::string> lines_after(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0)
      out.push_back(line.substr(prefix.size()));
  return out;
}

// Opening the process is not proof enough, since an ended one can still be opened while somebody
// holds a handle to it. A wait of zero settles it: a timeout means that it still runs. SYNCHRONIZE
// is the right this wait needs. A process that cannot be opened counts as gone.
bool alive(uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process)
    return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace

TEST(WindowsServerLaunch, TheServerGetsItsArgumentsEnvironmentAndLog) {
  testing::TempFolder temp;
  testing::ScopedEnvironment env;
  const auto report = temp / "report";
  env.set("TAVREL_SIDECAR_REPORT", report.string());
  // One variable on Windows, whatever its spelling.
  env.set("no_proxy", std::nullopt);
  // Set after the other spelling is cleared; the other way round, the clearing would remove this
  // value. The launch has to keep corp and add the local addresses behind it, which gives the
  // longer list expected below.
  env.set("NO_PROXY", "corp");
  auto child = launch_server({beside_tests(TAVREL_TEST_SIDECAR), 4321, "the-token"}, temp.path());
  ASSERT_TRUE(child.is_ok()) << child.error();
  // The report and the log are read only after the server has ended, so both are complete.
  auto ended = child.value()->wait_for_exit(20s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->value, 0);

  const std::string text = testing::read_file(report);
  EXPECT_EQ(lines_after(text, "arg "),
            (std::vector<std::string>{"--host", "127.0.0.1", "--port", "4321"}));
  // Arguments are compared as a whole because their order matters. The environment holds many more
  // variables in no fixed order, so each expected one is searched for.
  auto environment = lines_after(text, "env ");
  for (const std::string& expected :
       {std::string("FERNWICK_EXIT_WITH_PARENT=1"),
        "FERNWICK_PARENT_PID=" + std::to_string(GetCurrentProcessId()),
        std::string("FERNWICK_API_TOKEN=the-token"), std::string("TAVREL_DAZAZE_BUNDLE=1"),
        std::string("NO_PROXY=corp,localhost,127.0.0.1,::1")})
    EXPECT_NE(std::find(environment.begin(), environment.end(), expected), environment.end())
        << expected << "\n"
        << text;
  EXPECT_EQ(lines_after(text, "console-window "), std::vector<std::string>{"no"});
  // Standard output and standard error share one log, in the order they were written.
  EXPECT_EQ(testing::read_file(temp / "logs" / "quillmarsh-server.log"),
            "to stdout\r\nto stderr\r\n");
}

TEST(WindowsServerLaunch, TheServerIsGoneWhenTheHostIsKilled) {
  testing::TempFolder temp;
  const auto record = temp / "server.pid";
  os::ChildSpec host;
  host.program = beside_tests(TAVREL_TEST_SERVER_HOST);
  host.arguments = {beside_tests(TAVREL_TEST_SIDECAR).string(), "tok", temp.path().string(),
                    record.string()};
  // These are set on the host, not on the server, and reach the server through the environment the
  // host passes on.
  host.environment_overrides = {{"TAVREL_SIDECAR_STAY", "1"},
                                {"TAVREL_SIDECAR_REPORT", (temp / "report").string()}};
  auto running = os::launch_process(host);
  ASSERT_TRUE(running.is_ok()) << running.error();
  // Two processes are involved: the host records the server's process id, and the server writes
  // the report. Each file is awaited before it is used, and std::stoul would throw on an empty
  // text.
  ASSERT_TRUE(testing::eventually([&] { return !testing::read_file(record).empty(); }));
  const auto server = static_cast<uint32_t>(std::stoul(testing::read_file(record)));
  ASSERT_TRUE(testing::eventually([&] { return !testing::read_file(temp / "report").empty(); }));
  const std::string text = testing::read_file(temp / "report");
  EXPECT_EQ(lines_after(text, "arg "),
            (std::vector<std::string>{"--host", "127.0.0.1", "--port", "4321"}));
  auto environment = lines_after(text, "env ");
  // The parent named to the server is the host that launched it, not this test.
  EXPECT_NE(std::find(environment.begin(), environment.end(),
                      "FERNWICK_PARENT_PID=" + std::to_string(running.value()->process_id())),
            environment.end());
  // Without this check a server that had already ended by itself would pass the last line.
  ASSERT_TRUE(alive(server));

  // Killed outright, as the task manager would: nothing of the host runs.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, running.value()->process_id());
  ASSERT_TRUE(process);
  ASSERT_TRUE(TerminateProcess(process, 1));
  // TerminateProcess only starts the ending, so this waits up to 10 seconds for the host to be
  // gone before the server is looked at.
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  // The host had no chance to stop its server, so the server's end has to come about without the
  // host's help.
  EXPECT_TRUE(testing::eventually([&] { return !alive(server); }, 10s));
}

TEST(WindowsServerLaunch, AServerThatEndsByItselfIsNamedWithItsExitAndLog) {
  // The stand-in host's own standard error is what the user would read.
  testing::TempFolder temp;
  const auto record = temp / "server.pid";
  const auto host_errors = temp / "host-stderr.txt";
  auto errors = os::open_file_for_writing(host_errors);
  ASSERT_TRUE(errors.is_ok()) << errors.error();
  os::ChildSpec host;
  host.program = beside_tests(TAVREL_TEST_SERVER_HOST);
  host.arguments = {beside_tests(TAVREL_TEST_SIDECAR).string(), "tok", temp.path().string(),
                    record.string()};
  host.environment_overrides = {{"TAVREL_SIDECAR_EXIT", "3"}};
  // The host gets the file by its raw handle, so errors must stay open until the launch has
  // returned. The reset after it closes this test's own copy.
  host.standard_error = {os::StreamTarget::Kind::File, errors.value().get()};
  auto running = os::launch_process(host);
  errors.value().reset();
  ASSERT_TRUE(running.is_ok()) << running.error();
  // The exit code 3 set above has to come back in the message, together with the full path of the
  // log, so that a user can find out more.
  const std::string expected = "[fernwick] the local server ended with exit code 3; its log is " +
                               (temp / "logs" / "quillmarsh-server.log").string();
  // The host writes the message some time after its server ends, so the file is read again until
  // the text appears; on failure its whole content is shown.
  EXPECT_TRUE(testing::eventually(
      [&] { return testing::read_file(host_errors).find(expected) != std::string::npos; }))
      << testing::read_file(host_errors);
  // The host goes on running after its server has ended, so the test stops it. Waiting for its
  // exit matters because Windows does not delete files that a process still holds open, and the
  // temporary folder is removed next.
  EXPECT_TRUE(running.value()->terminate().is_ok());
  EXPECT_TRUE(running.value()->wait_for_exit(10s));
}

}  // namespace tavrel

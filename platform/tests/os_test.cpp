#include "platform/os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/tests/test_support.h"

namespace tavrel::os {

namespace {

using testing::eventually;
using testing::read_file;

bool process_exists(pid_t pid) {
  return ::kill(pid, 0) == 0;
}

}  // namespace

TEST(Os, RandomBytesAreFilled) {
  std::vector<uint8_t> a(64), b(64);
  ASSERT_TRUE(fill_random_bytes(a).is_ok());
  ASSERT_TRUE(fill_random_bytes(b).is_ok());
  EXPECT_NE(a, b);
}

TEST(Os, ThreadGetsTheStackItAskedFor) {
  size_t seen = 0;
  auto status = run_on_thread_with_stack(8u << 20, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &seen);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(status.is_ok()) << status.error();
  EXPECT_EQ(seen, 8u << 20);
}

TEST(Os, OsVersionIsDotted) {
  std::string version = os_version();
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos);
}

TEST(Os, ChildGetsArgumentsEnvironmentAndStreams) {
  testing::TempFolder temp;
  const auto& folder = temp.path();
  auto log = folder / "child.log";
  auto fd = open_file_for_writing(log);
  ASSERT_TRUE(fd.is_ok()) << fd.error();
  ChildSpec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"-c", "echo \"out $0 $T_ONE $T_TWO\"; echo err >&2", "arg"};
  set_environment_variable("T_ONE", "old");
  spec.environment_overrides = {{"T_ONE", "one"}, {"T_TWO", "two"}};
  spec.standard_output = {StreamTarget::Kind::File, fd.value()};
  spec.standard_error = {StreamTarget::Kind::File, fd.value()};
  auto child = launch_process(spec);
  close_file(fd.value());
  ASSERT_TRUE(child.is_ok()) << child.error();
  pid_t pid = static_cast<pid_t>(child.value()->process_id());
  ASSERT_TRUE(eventually([&] { return read_file(log).find("err\n") != std::string::npos; }));
  EXPECT_EQ(read_file(log), "out arg one two\nerr\n");
  ::waitpid(pid, nullptr, 0);
}

TEST(Os, FailedStartCarriesTheSystemText) {
  ChildSpec spec;
  spec.program = "/nonexistent/tavrel-office-service-missing";
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_error());
  EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

TEST(Os, TerminateEndsTheWholeGroup) {
  testing::TempFolder temp;
  const auto& folder = temp.path();
  auto pid_file = folder / "grandchild.pid";
  ChildSpec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"-c", "sleep 60 & echo $! > \"$0\"; wait", pid_file.string()};
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_ok()) << child.error();
  ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
  pid_t grandchild = std::stoi(read_file(pid_file));
  pid_t pid = static_cast<pid_t>(child.value()->process_id());
  EXPECT_EQ(::getpgid(pid), pid) << "the child leads its own group";
  ASSERT_TRUE(child.value()->terminate().is_ok());
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(eventually([&] { return !process_exists(grandchild); }));
}

TEST(Os, ChildDiesWithItsParent) {
  // A middle process launches the child, then is killed with SIGKILL; the
  // kernel's parent-death signal must end the child.
  testing::TempFolder temp;
  const auto& folder = temp.path();
  auto pid_file = folder / "child.pid";
  pid_t middle = ::fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    ChildSpec spec;
    spec.program = "/bin/sleep";
    spec.arguments = {"60"};
    auto child = launch_process(spec);
    if (child.is_error())
      ::_exit(1);
    std::ofstream(pid_file) << child.value()->process_id();
    ::pause();
    ::_exit(0);
  }
  ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
  pid_t child = std::stoi(read_file(pid_file));
  ASSERT_TRUE(process_exists(child));
  ::kill(middle, SIGKILL);
  ::waitpid(middle, nullptr, 0);
  EXPECT_TRUE(eventually([&] {
    // The orphan is reaped by init, or lingers as a zombie until then.
    std::ifstream status("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(status, line);
    return line.empty() || line.find(") Z") != std::string::npos;
  }));
}

TEST(Os, ChildInheritsNoOtherDescriptor) {
  testing::TempFolder temp;
  const auto& folder = temp.path();
  auto out = folder / "fds.txt";
  int stray = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(stray, 0);
  auto fd = open_file_for_writing(out);
  ASSERT_TRUE(fd.is_ok());
  ChildSpec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"-c", "ls /proc/self/fd"};
  spec.standard_output = {StreamTarget::Kind::File, fd.value()};
  auto child = launch_process(spec);
  close_file(fd.value());
  ASSERT_TRUE(child.is_ok());
  ::waitpid(static_cast<pid_t>(child.value()->process_id()), nullptr, 0);
  std::istringstream listing(read_file(out));
  std::vector<int> fds;
  for (std::string entry; listing >> entry;)
    fds.push_back(std::stoi(entry));
  // 0, 1, 2 and the descriptor ls itself opens to read the folder.
  EXPECT_LE(fds.size(), 4u) << read_file(out);
  EXPECT_EQ(std::count(fds.begin(), fds.end(), stray), stray <= 3 ? 1 : 0);
  ::close(stray);
}

}  // namespace tavrel::os

/*
 * Runs the system layer against the real kernel: random bytes, thread stacks, the version text
 * and, above all, how child processes start, end and get reaped. The process tests fill a
 * ChildSpec, launch it, then wait for the exit or terminate first, and check the outcome by pid or
 * by what the child wrote. Children are mostly small shell scripts that report through files in a
 * temporary folder, which the tests poll. Checks under a refused system call run in a forked
 * process and answer with a string, empty for success, because a gtest failure recorded there
 * would not reach the parent.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/tests/refused_system_call.h"
#include "platform/tests/test_support.h"

namespace tavrel::os {

namespace {

using testing::eventually;
using testing::read_file;

// Signal 0 delivers nothing and only tests the pid. A zombie still counts as existing, so false
// for one of our children means it was reaped as well as ended.
bool process_exists(pid_t pid) {
  return ::kill(pid, 0) == 0;
}

}  // namespace

TEST(Os, RandomBytesAreFilled) {
  // Both buffers start as zeros, so a fill that reports success without writing leaves them equal
  // and fails the comparison. Two real 64-byte draws are equal with a chance of 1 in 2^512.
  std::vector<uint8_t> a(64), b(64);
  ASSERT_TRUE(fill_random_bytes(a).is_ok());
  ASSERT_TRUE(fill_random_bytes(b).is_ok());
  EXPECT_NE(a, b);
}

TEST(Os, AFailedRandomReadIsAnErrorNotZeros) {
  // The kernel's random source refused (ENOSYS: a kernel before 3.17, EPERM:
  // a sandbox's filter, EIO): nothing is answered as random.
  for (int error : {ENOSYS, EPERM, EIO}) {
    // The filter cannot be lifted once installed, but it lives in the forked child alone, so later
    // cases and tests still reach the real call.
    std::string problem = testing::with_refused_system_call(SYS_getrandom, error, [&] {
      std::vector<uint8_t> bytes(32, 0);
      Status status = fill_random_bytes(bytes);
      if (status.is_ok())
        return std::string("a refused read was reported as done");
      if (status.error() != error_text(error))
        return "the error is not the system's text: " + status.error();
      return std::string();
    });
    EXPECT_EQ(problem, "") << "getrandom refused with " << error;
  }
}

TEST(Os, ThreadGetsTheStackItAskedFor) {
  // Written on the other thread and read here without a lock, which relies on the call returning
  // only after the body has finished.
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
  // A plain "6.8.0" passes, while a kernel release such as "6.8.0-45-generic" fails at the dash.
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
  // With sh -c, the first argument after the script becomes $0, so "arg" shows that arguments
  // arrive in order and unsplit.
  spec.arguments = {"-c", "echo \"out $0 $T_ONE $T_TWO\"; echo err >&2", "arg"};
  // T_ONE already exists in this process, so the child must see the override replace it; T_TWO
  // exists only as an override.
  set_environment_variable("T_ONE", "old");
  spec.environment_overrides = {{"T_ONE", "one"}, {"T_TWO", "two"}};
  spec.standard_output = {StreamTarget::Kind::File, fd.value().get()};
  // Both streams use the same open file and so share one offset: the error line lands after the
  // output line instead of overwriting it.
  spec.standard_error = {StreamTarget::Kind::File, fd.value().get()};
  auto child = launch_process(spec);
  // The child holds its own duplicates by now, so dropping the parent's descriptor does not cut
  // off its output.
  fd.value().reset();
  ASSERT_TRUE(child.is_ok()) << child.error();
  // The script writes "err" last, so once it shows up the whole log is there to compare.
  ASSERT_TRUE(eventually([&] { return read_file(log).find("err\n") != std::string::npos; }));
  EXPECT_EQ(read_file(log), "out arg one two\nerr\n");
  auto ended = child.value()->wait_for_exit(std::chrono::seconds(10));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->kind, ChildExit::Kind::Exited);
  EXPECT_EQ(ended->value, 0);
}

TEST(Os, FailedStartCarriesTheSystemText) {
  ChildSpec spec;
  spec.program = "/nonexistent/tavrel-office-service-missing";
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_error());
  // The exec failure has to come back through the launch result, with the text of ENOENT (2), and
  // not as a child that started and then exited.
  EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

TEST(Os, TerminateEndsTheWholeGroup) {
  testing::TempFolder temp;
  const auto& folder = temp.path();
  auto pid_file = folder / "grandchild.pid";
  ChildSpec spec;
  spec.program = "/bin/sh";
  // The shell records the background sleep's pid and then waits, so both processes are alive when
  // the group is terminated.
  spec.arguments = {"-c", "sleep 60 & echo $! > \"$0\"; wait", pid_file.string()};
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_ok()) << child.error();
  ASSERT_TRUE(eventually([&] { return !read_file(pid_file).empty(); }));
  pid_t grandchild = std::stoi(read_file(pid_file));
  pid_t pid = static_cast<pid_t>(child.value()->process_id());
  EXPECT_EQ(::getpgid(pid), pid) << "the child leads its own group";
  ASSERT_TRUE(child.value()->terminate().is_ok());
  EXPECT_TRUE(child.value()->wait_for_exit(std::chrono::seconds(10)));
  // Checked at once, without polling: when wait_for_exit returns, the grandchild must already be
  // gone and reaped, not just signalled.
  EXPECT_FALSE(process_exists(grandchild));
  EXPECT_FALSE(process_exists(pid));
}

TEST(Os, TheWholeTreeDiesWithItsParent) {
  // A middle process plays the host: it launches a child that does not
  // exec its real work but forks it (one grandchild in the child's group,
  // one that leaves the group with a session of its own), then the middle
  // is killed with SIGKILL. Nothing of the tree may be left soon after.
  testing::TempFolder temp;
  const auto& folder = temp.path();
  auto pids = folder / "pids";
  pid_t middle = ::fork();
  ASSERT_GE(middle, 0);
  // The middle process leaves through _exit alone, so it never runs the copied TempFolder
  // destructor, which would delete the folder the test is still reading, nor carries on with the
  // test suite.
  if (middle == 0) {
    ChildSpec spec;
    spec.program = "/bin/sh";
    // The pids go to a temporary name and are then renamed into place, so the poll below sees
    // either no file or all three numbers.
    spec.arguments = {"-c",
                      "sleep 60 & a=$!; setsid sleep 60 & b=$!; "
                      "echo \"$$ $a $b\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; wait",
                      pids.string()};
    auto child = launch_process(spec);
    if (child.is_error())
      ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_TRUE(eventually([&] { return !read_file(pids).empty(); }));
  std::istringstream listed(read_file(pids));
  pid_t launcher = 0, in_group = 0, own_session = 0;
  listed >> launcher >> in_group >> own_session;
  for (pid_t pid : {launcher, in_group, own_session})
    ASSERT_TRUE(process_exists(pid)) << pid;
  // The background job calls setsid a moment after its pid is known.
  ASSERT_TRUE(eventually([&] { return ::getsid(own_session) == own_session; }))
      << "one grandchild leaves the launcher's session and group";
  ::kill(middle, SIGKILL);
  ::waitpid(middle, nullptr, 0);
  // The limit is 2 seconds instead of the default 20: the sleeps last 60, so a tree that is not
  // killed cannot pass by ending on its own.
  EXPECT_TRUE(eventually(
      [&] {
        return !process_exists(launcher) && !process_exists(in_group) &&
               !process_exists(own_session);
      },
      std::chrono::seconds(2)));
}

TEST(Os, AChildThatEndsByItselfIsReapedAndReported) {
  struct Case {
    const char* script;
    ChildExit::Kind kind;
    int value;
  };
  // The third case leaves a sleep running behind an exited shell: the exit must be reported
  // without waiting for that grandchild.
  for (const Case& c : {Case{"exit 3", ChildExit::Kind::Exited, 3},
                        Case{"kill -TERM $$", ChildExit::Kind::Signaled, SIGTERM},
                        Case{"sleep 60 & exit 0", ChildExit::Kind::Exited, 0}}) {
    // Declared before the child, so that the mutex and the result outlive it; the callback holds
    // references to both and may run on another thread.
    std::mutex lock;
    std::optional<ChildExit> reported;
    ChildSpec spec;
    spec.program = "/bin/sh";
    spec.arguments = {"-c", c.script};
    spec.on_exit = [&](const ChildExit& exit) {
      std::lock_guard guard(lock);
      reported = exit;
    };
    auto child = launch_process(spec);
    ASSERT_TRUE(child.is_ok()) << child.error();
    pid_t pid = static_cast<pid_t>(child.value()->process_id());
    auto ended = child.value()->wait_for_exit(std::chrono::seconds(10));
    ASSERT_TRUE(ended) << c.script;
    EXPECT_EQ(ended->kind, c.kind) << c.script;
    EXPECT_EQ(ended->value, c.value) << c.script;
    EXPECT_FALSE(process_exists(pid)) << "reaped, not a zombie: " << c.script;
    // The wait may return before the callback has run, so the report is polled for separately.
    ASSERT_TRUE(eventually([&] {
      std::lock_guard guard(lock);
      return reported.has_value();
    }));
    std::lock_guard guard(lock);
    EXPECT_EQ(reported->kind, c.kind) << c.script;
    EXPECT_EQ(reported->value, c.value) << c.script;
  }
}

TEST(Os, ATerminatedChildIsNotReportedAsEndingByItself) {
  bool reported = false;
  ChildSpec spec;
  spec.program = "/bin/sleep";
  spec.arguments = {"60"};
  spec.on_exit = [&](const ChildExit&) { reported = true; };
  auto child = launch_process(spec);
  ASSERT_TRUE(child.is_ok()) << child.error();
  ASSERT_TRUE(child.value()->terminate().is_ok());
  ASSERT_TRUE(child.value()->wait_for_exit(std::chrono::seconds(10)));
  // A call that should not come cannot be polled for, so a late report gets a fixed 50 ms to show
  // itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(reported);
}

namespace {

// Launches a child that lists its own descriptors while this process holds
// two inheritable ones (one of them far up); answers what it found wrong.
std::string check_child_inherits_no_other_descriptor() {
  // Answers with text instead of asserting, because it also runs inside the forked child of
  // with_refused_system_call.
  testing::TempFolder temp;
  auto out = temp / "fds.txt";
  int stray = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  // dup2 leaves the copy inheritable too. Number 900 lies far above the others, so closing just
  // the first few descriptors would not pass.
  int far = stray < 0 ? -1 : ::dup2(stray, 900);
  if (stray < 0 || far < 0)
    return "no descriptors to leave open";
  auto fd = open_file_for_writing(out);
  if (fd.is_error())
    return fd.error();
  ChildSpec spec;
  spec.program = "/bin/sh";
  spec.arguments = {"-c", "ls /proc/self/fd"};
  spec.standard_output = {StreamTarget::Kind::File, fd.value().get()};
  auto child = launch_process(spec);
  fd.value().reset();
  if (child.is_error())
    return child.error();
  if (!child.value()->wait_for_exit(std::chrono::seconds(10)))
    return "the child did not end";
  const std::string listed = read_file(out);
  std::istringstream listing(listed);
  // The free number ls takes for the folder is normally 3. If stray is also 3, a list of 0 1 2 3
  // is right and holds stray once; if stray is 7, it must not appear at all.
  std::vector<int> fds;
  for (std::string entry; listing >> entry;)
    fds.push_back(std::stoi(entry));
  ::close(stray);
  ::close(far);
  // 0, 1, 2 and the descriptor ls itself opens to read the folder.
  if (fds.size() > 4 || std::count(fds.begin(), fds.end(), far) != 0 ||
      std::count(fds.begin(), fds.end(), stray) != (stray <= 3 ? 1 : 0))
    return "the child holds: " + listed;
  return {};
}

}  // namespace

TEST(Os, ChildInheritsNoOtherDescriptor) {
  EXPECT_EQ(check_child_inherits_no_other_descriptor(), "");
}

TEST(Os, WithoutCloseRangeTheChildStillInheritsNoOtherDescriptor) {
  // close_range is missing before Linux 5.9 (ENOSYS) and may be refused by
  // a sandbox (EPERM): the descriptors are then closed one by one.
  for (int error : {ENOSYS, EPERM}) {
    std::string problem = testing::with_refused_system_call(SYS_close_range, error, [&] {
      // Proves that the refusal is in force before relying on it; otherwise the check could pass
      // through the normal path. The range covers descriptor 1000 alone, clear of the ones the
      // check opens.
      if (::syscall(SYS_close_range, 1000u, 1000u, 0) == 0 || errno != error)
        return std::string("close_range was not refused");
      return check_child_inherits_no_other_descriptor();
    });
    EXPECT_EQ(problem, "") << "close_range refused with " << error;
  }
}

}  // namespace tavrel::os

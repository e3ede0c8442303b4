/*
 * Checks the way from finding the local server's program to reporting its end. The search tests
 * lay out folders and compare the path chosen; the specification tests compare the arguments and
 * environment the child is to receive. The launch tests run small shell scripts in the server's
 * place and read back what those recorded and what reached the log. A missing program shows up
 * only at launch, because the search answers with a fixed path when it finds nothing.
 */
#include "src/lib/server_launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/tests/test_support.h"

namespace tavrel {

namespace {

namespace fs = std::filesystem;

// Waits for content, not just for the file to exist, so a writer must put the file in place whole;
// the launch test's script does so with mv. Otherwise the first few bytes would end the wait.
bool wait_for_file(const fs::path& path) {
  return testing::eventually([&] { return !testing::read_file(path).empty(); });
}

// Each entry ends at a NUL, and the final one adds no empty entry: "A=1\0B=2\0" has 8 characters,
// gives "A=1" and "B=2", and leaves "at" at 8, which ends the loop. A last entry without a NUL is
// kept as well.
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos)
      end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

TEST(ServerSearch, CandidatesInOrder) {
  // The resource folder comes first, then the program's own folder, then the Resources folder next
  // to that one. In each sidecar the first name is preferred; directly beside the program only the
  // second name is looked for.
  auto candidates = server_candidates(fs::path("/res"), fs::path("/opt/app/bin/tavrel-office"));
  const std::vector<fs::path> expected = {
      "/res/sidecar/tavrel-office-service",
      "/res/sidecar/quillmarsh-server",
      "/opt/app/bin/sidecar/tavrel-office-service",
      "/opt/app/bin/sidecar/quillmarsh-server",
      "/opt/app/Resources/sidecar/tavrel-office-service",
      "/opt/app/Resources/sidecar/quillmarsh-server",
      "/opt/app/bin/quillmarsh-server",
  };
  EXPECT_EQ(candidates, expected);
  EXPECT_EQ(server_candidates(std::nullopt, std::nullopt).size(), 0u);
  // The program's folder is the root here, which leaves two sidecar rows and the one beside the
  // program.
  EXPECT_EQ(server_candidates(std::nullopt, fs::path("/x")).size(), 3u)
      << "the root has no parent: no Resources rows";
}

TEST(ServerSearch, FirstRegularFileWins) {
  struct Case {
    std::string name;
    std::vector<std::string> files;    // relative to the program's folder
    std::vector<std::string> folders;  // in the way
    std::string expected;              // relative, or the missing path
  };
  // Each row creates its files and folders below the program's folder; an empty expected path
  // stands for finding nothing.
  const Case cases[] = {
      {"both names in sidecar",
       {"sidecar/tavrel-office-service", "sidecar/quillmarsh-server"},
       {},
       "sidecar/tavrel-office-service"},
      {"only the older name beside the program", {"quillmarsh-server"}, {}, "quillmarsh-server"},
      {"a folder by the preferred name is skipped",
       {"sidecar/quillmarsh-server"},
       {"sidecar/tavrel-office-service"},
       "sidecar/quillmarsh-server"},
      {"the preferred name only beside the program does not count",
       {"tavrel-office-service"},
       {},
       ""},
      {"nothing at all", {}, {}, ""},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    auto program_folder = temp.path() / "bin";
    fs::create_directories(program_folder / "sidecar");
    for (const auto& f : c.files)
      testing::write_file(program_folder / f, "x");
    for (const auto& d : c.folders)
      fs::create_directories(program_folder / d);
    auto found = find_server_executable(std::nullopt, program_folder / "tavrel-office");
    // The search reports failure through this fixed path and not an empty one, so the caller can
    // launch the result without a check and get the system's error.
    fs::path expected =
        c.expected.empty() ? fs::path(kMissingServerPath) : program_folder / c.expected;
    EXPECT_EQ(found, expected) << c.name;
  }
}

TEST(ServerSearch, LinksToFilesCount) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / "bin" / "sidecar");
  testing::write_file(temp.path() / "server.js", "x");
  fs::create_symlink(temp.path() / "server.js",
                     temp.path() / "bin" / "sidecar" / "quillmarsh-server");
  // The answer is the link's own path, not the file it points to.
  EXPECT_EQ(find_server_executable(std::nullopt, temp.path() / "bin" / "tavrel-office"),
            temp.path() / "bin" / "sidecar" / "quillmarsh-server");
}

TEST(ProxyExceptions, Merge) {
  struct Case {
    std::string lower, upper, expected;
  };
  // The lower-case value comes first, then the upper-case one; entries are split at commas,
  // trimmed and dropped when empty or already present. Missing loopback names are added at the
  // end. In the second row "intranet" and "Intranet" both stay because letter case counts,
  // "localhost" keeps its place, and only the two addresses are appended. Trimming also covers
  // white space outside ASCII, as the "wide" row shows.
  const Case cases[] = {
      {"", "", "localhost,127.0.0.1,::1"},
      {"", " intranet ,,localhost, Intranet", "intranet,localhost,Intranet,127.0.0.1,::1"},
      {"a,b", "b,c", "a,b,c,localhost,127.0.0.1,::1"},
      {"\xE3\x80\x80wide\xC2\xA0", "", "wide,localhost,127.0.0.1,::1"},
      {"::1,127.0.0.1", "", "::1,127.0.0.1,localhost"},
      {" , ,", "", "localhost,127.0.0.1,::1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(merge_proxy_exceptions(c.lower, c.upper), c.expected) << c.lower << "|" << c.upper;
}

TEST(ProxyExceptions, ValueComesFromTheChildThenTheHost) {
  testing::ScopedEnvironment env;
  env.set("no_proxy", "host-value");
  EXPECT_EQ(proxy_env_value({}, "no_proxy"), "host-value");
  EXPECT_EQ(proxy_env_value({{"no_proxy", "child-value"}}, "no_proxy"), "child-value");
  // Names are matched with their letter case, so the child's upper-case entry does not answer for
  // the lower-case name.
  EXPECT_EQ(proxy_env_value({{"NO_PROXY", "other case"}}, "no_proxy"), "host-value");
  env.set("no_proxy", std::nullopt);
  EXPECT_EQ(proxy_env_value({}, "no_proxy"), "");
}

TEST(ServerLaunch, SpecFollowsTheContract) {
  testing::ScopedEnvironment env;
  // With only the upper-case variable set, its value must still reach both names in the child.
  env.set("no_proxy", std::nullopt);
  env.set("NO_PROXY", "corp");
  auto spec = build_server_spec({"/srv/quillmarsh-server", 8765, "tok"});
  EXPECT_EQ(spec.program, "/srv/quillmarsh-server");
  EXPECT_EQ(spec.arguments, (std::vector<std::string>{"--host", "127.0.0.1", "--port", "8765"}));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FERNWICK_EXIT_WITH_PARENT", "1"},
      {"FERNWICK_PARENT_PID", std::to_string(::getpid())},
      {"FERNWICK_API_TOKEN", "tok"},
      {"TAVREL_DAZAZE_BUNDLE", "1"},
      {"no_proxy", "corp,localhost,127.0.0.1,::1"},
      {"NO_PROXY", "corp,localhost,127.0.0.1,::1"},
  };
  // The order is part of the comparison: the launch test below finds these same six as the last
  // entries of the child's environment.
  EXPECT_EQ(spec.environment_overrides, expected);
}

TEST(ServerLog, RotatesThePreviousRun) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / "logs");
  testing::write_file(temp.path() / "logs" / "quillmarsh-server.log", "previous run\n");
  testing::write_file(temp.path() / "logs" / "quillmarsh-server.log.old", "older run\n");
  auto fd = prepare_server_log(temp.path());
  ASSERT_TRUE(fd);
  // Closes the descriptor at once; the new log must exist and be empty although nothing was
  // written through it.
  fd->reset();
  // The previous run replaces the older one, so only one earlier log is kept.
  EXPECT_EQ(testing::read_file(temp.path() / "logs" / "quillmarsh-server.log.old"),
            "previous run\n");
  EXPECT_EQ(testing::read_file(temp.path() / "logs" / "quillmarsh-server.log"), "");
}

TEST(ServerLog, NoLogWhenTheFolderCannotBeMade) {
  testing::TempFolder temp;
  // A plain file by that name blocks creating the folder even for root, which missing permissions
  // would not.
  testing::write_file(temp.path() / "logs", "a file in the way");
  EXPECT_FALSE(prepare_server_log(temp.path()));
}

TEST(ServerLaunch, ChildGetsArgumentsEnvironmentInOrderAndTheLog) {
  testing::TempFolder temp;
  auto record = temp.path() / "record";
  auto server = temp.path() / "server.sh";
  // On Linux, /proc/<pid>/environ shows the environment as it was when the program started, so
  // variables the shell sets later do not disturb the order. The copy goes to a temporary name
  // first and is then renamed, so the test never reads half of it.
  testing::write_script(server,
                        "echo \"started $*\"\necho \"to stderr\" >&2\n"
                        "cat /proc/$$/environ > \"" +
                            record.string() +
                            ".tmp\"\n"
                            "mv \"" +
                            record.string() + ".tmp\" \"" + record.string() + "\"\n");
  auto child = launch_server({server, 4321, "the-token"}, temp.path());
  ASSERT_TRUE(child.is_ok()) << child.error();
  ASSERT_TRUE(wait_for_file(record));
  ASSERT_TRUE(child.value()->wait_for_exit(std::chrono::seconds(10)));
  auto environment = split_nul(testing::read_file(record));
  // Stops the test before the iterator arithmetic below, which would step in front of the first
  // entry if there were fewer than six.
  ASSERT_GE(environment.size(), 6u);
  std::vector<std::string> last(environment.end() - 6, environment.end());
  EXPECT_EQ(last[0], "FERNWICK_EXIT_WITH_PARENT=1");
  EXPECT_EQ(last[1], "FERNWICK_PARENT_PID=" + std::to_string(::getpid()));
  EXPECT_EQ(last[2], "FERNWICK_API_TOKEN=the-token");
  EXPECT_EQ(last[3], "TAVREL_DAZAZE_BUNDLE=1");
  // Only the start is compared, since the value depends on the proxy settings of the machine that
  // runs the tests.
  EXPECT_EQ(last[4].rfind("no_proxy=", 0), 0u);
  EXPECT_EQ(last[5].rfind("NO_PROXY=", 0), 0u);
  // Both output streams end up in one file, in the order in which they were written.
  EXPECT_EQ(testing::read_file(temp.path() / "logs" / "quillmarsh-server.log"),
            "started --host 127.0.0.1 --port 4321\nto stderr\n");
}

TEST(ServerLaunch, StartsWithOutputDiscardedWhenLogsAreBlocked) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "logs", "a file in the way");
  // With the output discarded, this file is the only sign that the script ran.
  auto marker = temp.path() / "ran";
  auto server = temp.path() / "server.sh";
  testing::write_script(server, "echo out\ntouch \"" + marker.string() + "\"\n");
  auto child = launch_server({server, 1, "t"}, temp.path());
  ASSERT_TRUE(child.is_ok()) << child.error();
  ASSERT_TRUE(child.value()->wait_for_exit(std::chrono::seconds(10)));
  EXPECT_TRUE(fs::exists(marker));
}

TEST(ServerLaunch, MissingProgramFails) {
  testing::TempFolder temp;
  auto child = launch_server({kMissingServerPath, 1, "t"}, temp.path());
  ASSERT_TRUE(child.is_error());
  EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

TEST(ServerLaunch, TheExitLineSaysHowTheServerEndedAndWhereItsLogIs) {
  const fs::path log = "/state/logs/quillmarsh-server.log";
  struct Case {
    os::ChildExit exit;
    std::optional<fs::path> log;
    std::string line;
  };
  // The number is an exit code or a signal depending on the kind, and the wording follows it.
  // Without a log path the line says that the output was discarded. server_exit_line takes the log
  // first and returns a function that is given the exit once it is known.
  for (const Case& c : {
           Case{{os::ChildExit::Kind::Exited, 3},
                log,
                "[fernwick] the local server ended with exit code 3; its log is " + log.string() +
                    "\n"},
           Case{{os::ChildExit::Kind::Signaled, 9},
                log,
                "[fernwick] the local server ended by signal 9; its log is " + log.string() + "\n"},
           Case{{os::ChildExit::Kind::Exited, 0},
                std::nullopt,
                "[fernwick] the local server ended with exit code 0; its output was discarded\n"},
       })
    EXPECT_EQ(server_exit_line(c.log)(c.exit), c.line);
}

}  // namespace tavrel

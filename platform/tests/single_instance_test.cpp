// The single-instance handover against a holder of the lock in another
// process, played by a child of the test with the lock and socket files of
// the running instance.

#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/tests/test_support.h"

namespace tavrel::desktop::linux_backend {

namespace {

constexpr const char* kApplication = "com.example.instance-test";

// What the holder does with the one start that reaches it.
enum class Holder {
  Acknowledges,       // Reads the message and answers "ok", as a running instance does.
  EndsWithoutAnswer,  // Reads the message and ends, as an instance that is quitting.
  EndsUnread,         // Ends with the message unread: the start sees a reset.
};

// A child process that holds the lock in `state`, listens on a socket in
// `runtime` that the lock file names, takes one connection and behaves as
// `holder` says. Returns its pid once it listens.
pid_t start_holder(const std::filesystem::path& state, const std::filesystem::path& runtime,
                   Holder holder) {
  int ready[2];
  if (::pipe(ready) != 0)
    return -1;
  pid_t pid = ::fork();
  if (pid != 0) {
    ::close(ready[1]);
    char byte;
    bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return listening ? pid : -1;
  }
  ::close(ready[0]);
  const std::string lock_path = (state / kInstanceLockName).string();
  const std::string socket_path = (runtime / "holder.sock").string();
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
  if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX) != 0)
    ::_exit(1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // The socket file of an earlier holder goes, as the instance's own start
  // removes it.
  ::unlink(socket_path.c_str());
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd, 4) != 0)
    ::_exit(1);
  const std::string named = socket_path + "\n";
  if (::ftruncate(lock_fd, 0) != 0 || ::write(lock_fd, named.data(), named.size()) < 0)
    ::_exit(1);
  (void)!::write(ready[1], "r", 1);
  int client = ::accept(listen_fd, nullptr, nullptr);
  if (holder == Holder::EndsUnread)
    ::_exit(0);
  std::string received;
  char chunk[256];
  while (received.find('\n') == std::string::npos) {
    ssize_t got = ::read(client, chunk, sizeof chunk);
    if (got <= 0)
      ::_exit(1);
    received.append(chunk, static_cast<size_t>(got));
  }
  if (holder == Holder::Acknowledges)
    (void)!::write(client, "ok\n", 3);
  // Ending closes the socket and releases the lock, in whichever order the
  // kernel takes them; the start that waits must cope with both.
  ::_exit(received.find("--from-test") != std::string::npos ? 0 : 2);
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& folder : {m_runtime, m_other_runtime, m_state}) {
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    m_environment.set("XDG_RUNTIME_DIR", m_runtime.string());
  }

  testing::TempFolder m_folder;
  const std::filesystem::path m_runtime = m_folder.path() / "run";
  const std::filesystem::path m_other_runtime = m_folder.path() / "other-run";
  const std::filesystem::path m_state = m_folder.path() / "state";
  testing::ScopedEnvironment m_environment;
};

}  // namespace

TEST_F(SingleInstance, TheFirstStartHoldsTheLockInTheStateFolderAndNamesItsSocket) {
  auto first = acquire_instance(kApplication, m_state, {});
  ASSERT_TRUE(first.is_ok()) << first.error();
  ASSERT_TRUE(first.value().has_value()) << "nobody else runs: this start is the instance";
  std::string named = testing::read_file(m_state / kInstanceLockName);
  ASSERT_FALSE(named.empty());
  ASSERT_EQ(named.back(), '\n');
  named.pop_back();
  EXPECT_EQ(std::filesystem::path(named).parent_path(), m_runtime);
  EXPECT_TRUE(std::filesystem::is_socket(named));
}

TEST_F(SingleInstance, OneInstancePerStateFolderWhateverTheRuntimeFolder) {
  // The later starts run with another runtime folder, or with none (the
  // user's cache then plays it): the state folder alone decides.
  m_environment.set("HOME", m_folder.path().string());
  for (const char* runtime : {"other", "unset"}) {
    pid_t holder = start_holder(m_state, m_runtime, Holder::Acknowledges);
    ASSERT_GT(holder, 0);
    if (std::string(runtime) == "other")
      m_environment.set("XDG_RUNTIME_DIR", m_other_runtime.string());
    else
      m_environment.set("XDG_RUNTIME_DIR", std::nullopt);
    auto later = acquire_instance(kApplication, m_state, {{"--from-test"}, "/srv"});
    ASSERT_TRUE(later.is_ok()) << runtime << ": " << later.error();
    EXPECT_FALSE(later.value().has_value()) << runtime << ": handed over, not a second instance";
    EXPECT_EQ(wait_for_exit(holder), 0) << runtime << ": the holder saw the arguments";
    m_environment.set("XDG_RUNTIME_DIR", m_runtime.string());
  }
  // Another state folder is another instance, in the same runtime folder.
  auto here = acquire_instance(kApplication, m_state, {});
  auto elsewhere = acquire_instance(kApplication, m_folder.path() / "run", {});
  ASSERT_TRUE(here.is_ok() && elsewhere.is_ok());
  EXPECT_TRUE(here.value().has_value());
  EXPECT_TRUE(elsewhere.value().has_value());
}

TEST_F(SingleInstance, ALockThatIsNoRegularFileFallsBackToTheUsersLock) {
  ASSERT_EQ(::mkfifo((m_state / kInstanceLockName).c_str(), 0600), 0);
  auto first = acquire_instance(kApplication, m_state, {});
  ASSERT_TRUE(first.is_ok()) << first.error();
  EXPECT_TRUE(first.value().has_value());
  EXPECT_TRUE(std::filesystem::exists(m_runtime / (std::string(kApplication) + ".lock")));
}

TEST_F(SingleInstance, ALaterStartHandsOverOrTakesOverFromAnInstanceThatEnds) {
  // An instance that is quitting takes the message and ends without an
  // answer, or ends before it reads it: the start then becomes the instance
  // instead of failing.
  struct Case {
    const char* name;
    Holder holder;
    bool takes_over;
  };
  const Case cases[] = {
      {"a running instance", Holder::Acknowledges, false},
      {"an instance that ends after reading", Holder::EndsWithoutAnswer, true},
      {"an instance that ends before reading", Holder::EndsUnread, true},
  };
  for (const auto& c : cases) {
    pid_t holder = start_holder(m_state, m_runtime, c.holder);
    ASSERT_GT(holder, 0) << c.name;
    auto later = acquire_instance(kApplication, m_state, {{"--from-test"}, "/srv"});
    ASSERT_TRUE(later.is_ok()) << c.name << ": " << later.error();
    EXPECT_EQ(later.value().has_value(), c.takes_over) << c.name;
    EXPECT_EQ(wait_for_exit(holder), 0) << c.name << ": the holder saw the arguments";
  }
}

}  // namespace tavrel::desktop::linux_backend

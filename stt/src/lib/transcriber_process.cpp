/*
 * Runs a transcription in a child process and turns the child's answer, or its abnormal end, into
 * a text or an error. The host checks the model, spawns the helper with a socket as standard input
 * and a pipe as standard output, sends a sample count and the raw floats, reads until end of file
 * and then reaps the child. transcriber_main is the child's side of that exchange. On Windows, or
 * with an empty helper path, the recognition runs in the calling process instead.
 */
#include "transcriber_process.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "transcription.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique_fd.h"
extern char** environ;
#endif

namespace tavrel::stt {

namespace fs = std::filesystem;

namespace {

// The helper's answer: one byte that says which, then the text.
constexpr char kTextAnswer = 'T';
constexpr char kErrorAnswer = 'E';

// The bracket stays open here; each use adds its cause and closes it, as in "signal 6).".
constexpr const char* kStoppedAbnormally =
    "Could not transcribe the recording: the speech recogniser stopped abnormally (";

}  // namespace

#ifdef _WIN32

fs::path transcriber_beside_program() {
  return {};
}

Result<std::string> transcribe_16k_in_helper(const fs::path&, std::span<const float> samples,
                                             const fs::path& model_path,
                                             const std::optional<WhisperHyperParameters>& layout) {
  return transcribe_16k(samples, model_path, layout);
}

int transcriber_main(int, char**) {
  return 2;
}

#else

namespace {

// One send may take only part of the data, so the loop moves on by what was taken. send works on
// sockets only, so `fd` cannot be a pipe end.
bool write_all(int fd, const void* data, size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    // A helper that has ended must not end the host with SIGPIPE.
    const ssize_t written = ::send(fd, at, bytes, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    at += written;
    bytes -= static_cast<size_t>(written);
  }
  return true;
}

// End of file is the success case, and it comes only when every write end is closed, the caller's
// own copy included.
bool read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    out.append(buffer, static_cast<size_t>(got));
  }
}

// Unlike read_all, an end of file before `bytes` have arrived is a failure, so a cut-off input is
// never taken for a whole one.
bool read_exact(int fd, void* data, size_t bytes) {
  char* at = static_cast<char*>(data);
  while (bytes > 0) {
    const ssize_t got = ::read(fd, at, bytes);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    at += got;
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

fs::path transcriber_beside_program() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    return {};
  const fs::path helper = program.parent_path() / std::string(TRANSCRIBER_NAME);
  return fs::is_regular_file(helper, error) ? helper : fs::path();
}

Result<std::string> transcribe_16k_in_helper(const fs::path& helper,
                                             std::span<const float> samples,
                                             const fs::path& model_path,
                                             const std::optional<WhisperHyperParameters>& layout) {
  if (helper.empty())
    return transcribe_16k(samples, model_path, layout);
  // The answers that need no recogniser come from here, in transcribe_16k's order.
  if (Status usable = check_model_before_loading(model_path, layout); usable.is_error())
    return make_error(usable.error());
  if (samples.empty())
    return make_error(kEmptyInput);

  // Both ends are closed on exec; the child's copies become its standard
  // input and output, and every other descriptor of the host stays behind.
  int input_pair[2];
  int output_pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_pair) != 0)
    return make_error(std::string(kStoppedAbnormally) + std::strerror(errno) + ").");
  os::UniqueFd to_helper(input_pair[0]);
  os::UniqueFd helper_input(input_pair[1]);
  if (::pipe2(output_pair, O_CLOEXEC) != 0)
    return make_error(std::string(kStoppedAbnormally) + std::strerror(errno) + ").");
  os::UniqueFd from_helper(output_pair[0]);
  os::UniqueFd helper_output(output_pair[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, helper_input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, helper_output.get(), STDOUT_FILENO);
  // This also covers descriptors that the host opened without close-on-exec. Standard error stays
  // shared with the host.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  const std::string helper_text = helper.string();
  const std::string model_text = model_path.string();
  // The helper receives only the model path; `layout` has already been compared in the check
  // above.
  char* arguments[] = {const_cast<char*>(helper_text.c_str()),
                       const_cast<char*>(model_text.c_str()), nullptr};
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, helper_text.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The host's copies must go before the reading starts: with helper_output still open here,
  // read_all would never see the end of file.
  helper_input.reset();
  helper_output.reset();
  // posix_spawn returns its error number instead of setting errno.
  if (spawned != 0)
    return make_error(std::string(kStoppedAbnormally) + std::strerror(spawned) + ").");

  // The helper reads everything before it answers, so writing first and
  // reading afterwards cannot block both sides.
  const uint64_t count = samples.size();
  // A failed send does not return at once, because the child must still be read out and reaped;
  // its exit status then goes into the error.
  bool sent = write_all(to_helper.get(), &count, sizeof count) &&
              write_all(to_helper.get(), samples.data(), samples.size_bytes());
  // After a send that broke off, this close gives the helper an end of file, so its read_exact
  // fails instead of waiting for the rest.
  to_helper.reset();
  std::string answer;
  const bool read = read_all(from_helper.get(), answer);
  from_helper.reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // The signal is tested before the answer, so even a complete answer is dropped when the helper
  // was killed.
  if (WIFSIGNALED(status))
    return make_error(std::string(kStoppedAbnormally) + "signal " +
                      std::to_string(WTERMSIG(status)) + ").");
  // A helper that refuses its input exits with 2 and writes nothing, which ends here as "exit
  // status 2).".
  if (!sent || !read || answer.empty() || (answer[0] != kTextAnswer && answer[0] != kErrorAnswer))
    return make_error(std::string(kStoppedAbnormally) + "exit status " +
                      std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").");
  if (answer[0] == kErrorAnswer)
    return make_error(answer.substr(1));
  // A lone tag byte is a valid answer and gives the empty text.
  return answer.substr(1);
}

int transcriber_main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODEL_PATH < samples\n", argv[0]);
    return 2;
  }
  uint64_t count = 0;
  // The count is bounded before it sizes the buffer: 2^31 floats already take 8 GiB.
  if (!read_exact(STDIN_FILENO, &count, sizeof count) || count > (uint64_t{1} << 31))
    return 2;
  std::vector<float> samples(static_cast<size_t>(count));
  if (!read_exact(STDIN_FILENO, samples.data(), samples.size() * sizeof(float)))
    return 2;
  Result<std::string> text = transcribe_16k(samples, argv[1]);
  // A failed recognition still exits with 0, as the tag carries the failure. Status 2 means
  // unusable arguments or input, and 1 means that the answer could not be written.
  std::string answer(1, text.is_ok() ? kTextAnswer : kErrorAnswer);
  answer += text.is_ok() ? text.value() : text.error();
  const char* at = answer.data();
  size_t left = answer.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, at, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return 1;
    at += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

#endif

}  // namespace tavrel::stt

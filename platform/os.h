#pragma once

// The OS layer: what the host needs of the operating system beyond windows.
// One header says what is promised; platform/linux/os_linux.cpp and
// platform/windows/os_windows.cpp keep those promises. Nothing here names a
// platform type, so code above this layer stays portable and testable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace tavrel::os {

// ---------------------------------------------------------------------------
// Environment

// The value of an environment variable when it is present and valid Unicode
// text (UTF-8 here, UTF-16 on Windows); nothing otherwise. The two cases that
// callers must tell apart are "absent" and "present but unreadable", so the
// second form reports both.
std::optional<std::string> environment_variable(const std::string& name);

enum class VariablePresence { Absent, PresentText, PresentNotText };
VariablePresence environment_variable_presence(const std::string& name);

// Sets a variable of this process, so that every child started later inherits it.
void set_environment_variable(const std::string& name, const std::string& value);

// The whole environment of this process in its own order, as name/value pairs.
std::vector<std::pair<std::string, std::string>> environment_snapshot();

// ---------------------------------------------------------------------------
// Identity of this process and this machine

uint32_t current_process_id();

// This start's arguments (without the program's name) as UTF-8 text. On
// Windows they come from the UTF-16 command line, since `argv` there is in
// the ANSI code page, which cannot spell every argument.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The path of the running program's own file, when the system can tell it.
std::optional<std::filesystem::path> executable_path();

// The operating system's version as dotted text ("6.1.0" for a Linux kernel,
// "10.0.22631" on Windows); empty when it cannot be read.
std::string os_version();

// ---------------------------------------------------------------------------
// Random bytes from the operating system's cryptographic source

Status fill_random_bytes(std::span<uint8_t> out);

// ---------------------------------------------------------------------------
// Threads

// Runs `body` on a new thread whose stack is exactly `stack_bytes`, and waits
// for it. The error carries the system's text when the thread cannot be made.
Status run_on_thread_with_stack(size_t stack_bytes, const std::function<void()>& body);

// ---------------------------------------------------------------------------
// Child processes

// Where a standard stream of a child goes.
struct StreamTarget {
  enum class Kind { NullDevice, File };
  Kind kind = Kind::NullDevice;
  // For Kind::File: a file that the child gets as its stream. The launcher
  // duplicates it, so the caller may close its own copy after the launch.
  int file_descriptor = -1;
};

// How a child ended.
struct ChildExit {
  enum class Kind { Exited, Signaled, Unknown };
  Kind kind = Kind::Unknown;
  int value = 0;  // The exit code, or the signal's number.
};

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // Not including the program itself.
  // Variables set on top of this process's environment, in order. A name
  // that is already present is replaced in place of its old entry being kept.
  std::vector<std::pair<std::string, std::string>> environment_overrides;
  StreamTarget standard_output;
  StreamTarget standard_error;
  // Called once, on a thread of the launcher's own, when the child ends by
  // itself (not after `terminate`). By then the child is reaped.
  std::function<void(const ChildExit&)> on_exit;
};

// A running child. The child is started in a process group of its own and
// can never outlive the host: on Linux a small supervisor process of ours
// stands between the host and the child and ends the child's whole tree
// (its group, and whatever left the group, which the supervisor inherits
// as their subreaper) as soon as the host is gone, however it ends; on
// Windows a job object does the same. Destroying the handle does not end
// the child: `terminate` does, explicitly.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual uint32_t process_id() const = 0;
  // Ends the child and every process of its tree, without waiting.
  virtual Status terminate() = 0;
  // Waits up to `limit` for the child to end and be reaped; nothing when it
  // still runs (or the platform cannot tell).
  virtual std::optional<ChildExit> wait_for_exit(std::chrono::milliseconds limit) {
    (void)limit;
    return std::nullopt;
  }
};

// Starts a child as `spec` says. Standard input is always the null device,
// and no handle of this process other than the three standard streams is
// inherited. The error is the system's text of why the start failed.
Result<std::unique_ptr<ChildProcess>> launch_process(const ChildSpec& spec);

// ---------------------------------------------------------------------------
// Loopback ports

// Opens a TCP listener on 127.0.0.1:`port` (backlog 128) the way a server
// binds it, with address reuse on, so that connections of an earlier run
// still in TIME_WAIT do not make the port look taken; then closes it. The
// result is the port it was bound to (the assigned one for port 0), or
// nothing when it could not be opened.
std::optional<uint16_t> bind_loopback_listener(uint16_t port);

// ---------------------------------------------------------------------------
// Keep-awake

// The operating system's request that the system stays awake although no
// one touches it. The display may still turn off. Linux takes an idle and
// sleep inhibitor of systemd-logind over the system bus and holds it until
// released; Windows sets the calling thread's execution state, so every
// call must come from the one thread that keeps the system awake.
class SystemAwakeRequest {
 public:
  virtual ~SystemAwakeRequest() = default;
  // Asks the system to stay awake. Called once when keeping awake starts and
  // again at every period after that, so that a request that was lost (or
  // could not be made yet) is made again.
  virtual Status hold() = 0;
  // Withdraws the request; the system may sleep again.
  virtual Status release() = 0;
  // Whether the service that keeps the system awake can be reached at all
  // (Linux: a system bus to connect to). Quick, and makes no request; a
  // switch that is turned on answers "off" when this fails.
  virtual Status reachable() { return Status::ok(); }
  // Cuts short a hold() that is still waiting for the system, and makes later
  // ones fail at once, so that stopping never waits on a slow service. Safe
  // from any thread.
  virtual void interrupt() {}
};

// `who` and `why` name the program and its reason where the system shows
// them (logind lists both for its inhibitors).
std::unique_ptr<SystemAwakeRequest> create_system_awake_request(const std::string& who,
                                                                const std::string& why);

// ---------------------------------------------------------------------------
// Start at login

struct StartAtLoginOptions {
  std::string identifier;         // Reverse-domain identifier; names the Linux entry's file.
  std::string product_name;       // Names the entry in the system's settings.
  std::filesystem::path program;  // The program to start, with no arguments.
};

// The user's setting that starts the program at login. Linux keeps it as
// the XDG autostart entry "<identifier>.desktop" in the user's autostart
// folder; Windows as a value of the current user's Run key, honouring the
// Explorer's StartupApproved switch.
class StartAtLogin {
 public:
  virtual ~StartAtLogin() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

std::unique_ptr<StartAtLogin> create_start_at_login(StartAtLoginOptions options);

// ---------------------------------------------------------------------------
// Files

// Opens `path` for writing, creating it or cutting it to zero length. The
// descriptor is not inherited by children unless handed to them explicitly.
Result<UniqueFd> open_file_for_writing(const std::filesystem::path& path);

enum class NewFile { Created, AlreadyExists };
// Creates `path` only if it does not exist yet, writes `text` and flushes it
// to the disk. When writing or flushing fails the file is closed and deleted
// (a failure to delete is ignored) and the error returned.
Result<NewFile> create_file_exclusively(const std::filesystem::path& path, std::string_view text);

// Reads a whole file that is a regular file of at most `max_bytes`. The file
// is opened without following a link at the last step and without blocking,
// so a FIFO or device under the name fails at once instead of hanging, and
// nothing past the cap is ever read into memory. A directory fails with the
// system's text, a FIFO or device with "not a regular file", a larger file
// with "larger than N bytes".
Result<std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes);

// Whether `path` itself (not what it points to) is a symbolic link, or on
// Windows another name-surrogate reparse point such as a junction.
Result<bool> is_link_itself(const std::filesystem::path& path);

// A path from the program's UTF-8 text, and back. The narrow form of a
// path on Windows is the ANSI code page, which cannot spell every name, so
// the conversions go through UTF-8 code units on every system.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The sentence of the last system error (errno, or GetLastError on Windows).
std::string last_error_text();
std::string error_text(int error_number);

}  // namespace tavrel::os

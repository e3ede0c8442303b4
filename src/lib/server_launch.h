#pragma once

// Finding and starting the local assistant server: which executable, which
// command line and environment, and where its output goes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/result.h"

namespace tavrel {

// Used when no candidate exists, so that the launch fails and is reported
// like any other failed launch.
inline constexpr const char* kMissingServerPath = "/nonexistent/tavrel-office-service-missing";

// The server's file names on this platform, preferred name first.
std::vector<std::string> server_executable_names();

// The places the server is looked for, in order (see the .cpp).
std::vector<std::filesystem::path> server_candidates(
    const std::optional<std::filesystem::path>& resource_dir,
    const std::optional<std::filesystem::path>& executable_path);

// The first candidate that is a regular file (after following links), or
// kMissingServerPath.
std::filesystem::path find_server_executable(
    const std::optional<std::filesystem::path>& resource_dir,
    const std::optional<std::filesystem::path>& executable_path);

// The value the child will see for `name`: what the child's own variables
// set, else the host's environment, else empty.
std::string proxy_env_value(const std::vector<std::pair<std::string, std::string>>& child_variables,
                            const std::string& name);

// The two lists, split at ",", then localhost, 127.0.0.1 and ::1: each item
// trimmed of Unicode white space, empty and repeated (case-sensitively)
// items dropped, the rest joined with ",".
std::string merge_proxy_exceptions(const std::string& lower_case_value,
                                   const std::string& upper_case_value);

// Prepares logs/quillmarsh-server.log in the state directory, the previous
// one moved to ".old": the open log (its owner), or nothing when there is
// no usable log (the server's output is then discarded).
std::optional<os::UniqueFd> prepare_server_log(const std::filesystem::path& state_directory);

struct ServerLaunch {
  std::filesystem::path program;
  uint16_t port = 0;
  std::string token;
};

// The child's command as the launch contract fixes it: the four arguments,
// the four variables in order, then no_proxy and NO_PROXY.
os::ChildSpec build_server_spec(const ServerLaunch& launch);

// The one line written to the host's standard error when the server ends by
// itself: how it ended, and where its log is (when it has one).
std::function<std::string(const os::ChildExit&)> server_exit_line(
    const std::optional<std::filesystem::path>& log);

// Builds the command, prepares the log and starts the child. When the
// server ends by itself, the host reaps it and writes server_exit_line. The error is
// the system's text; the caller reports it with the "[fernwick]" tag.
Result<std::unique_ptr<os::ChildProcess>> launch_server(
    const ServerLaunch& launch, const std::filesystem::path& state_directory);

}  // namespace tavrel

/*
 * Turns a port, a token and a state directory into a running server process. The executable is
 * searched for separately, and its path arrives in ServerLaunch; launch_server then builds the
 * command, opens the log, and wires both the output streams and the exit report to it. A missing
 * log does not stop the launch: the streams keep their defaults and the exit line says that the
 * output was discarded.
 */
#include "src/lib/server_launch.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace tavrel {

namespace fs = std::filesystem;

std::vector<std::string> server_executable_names() {
#if defined(_WIN32)
  return {"tavrel-office-service.exe", "quillmarsh-server.exe"};
#else
  return {"tavrel-office-service", "quillmarsh-server"};
#endif
}

std::vector<fs::path> server_candidates(const std::optional<fs::path>& resource_dir,
                                        const std::optional<fs::path>& executable_path) {
  const auto names = server_executable_names();
  std::vector<fs::path> out;
  // Order is priority, because the search takes the first hit: the resource directory comes before
  // the folders around the program, and in each folder the preferred name comes first.
  if (resource_dir) {
    for (const auto& name : names)
      out.push_back(*resource_dir / "sidecar" / name);
  }
  if (executable_path) {
    fs::path folder = executable_path->parent_path();
    for (const auto& name : names)
      out.push_back(folder / "sidecar" / name);
    // A program in /opt/app/bin also gets /opt/app/Resources/sidecar. The test skips a folder with
    // no parent, such as a bare relative "bin", and the root, whose parent_path is itself.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
      for (const auto& name : names)
        out.push_back(folder.parent_path() / "Resources" / "sidecar" / name);
    }
    // Only the older name is looked for right beside the program.
    out.push_back(folder / names.back());
  }
  return out;
}

fs::path find_server_executable(const std::optional<fs::path>& resource_dir,
                                const std::optional<fs::path>& executable_path) {
  for (const auto& candidate : server_candidates(resource_dir, executable_path)) {
    // The error_code overload keeps a missing or unreadable candidate from throwing, so the search
    // moves on to the next one.
    std::error_code error;
    if (fs::is_regular_file(candidate, error))
      return candidate;
  }
  return kMissingServerPath;
}

std::string proxy_env_value(const std::vector<std::pair<std::string, std::string>>& child_variables,
                            const std::string& name) {
  // The name is compared exactly, so no_proxy and NO_PROXY are separate lookups here, and the
  // first match wins.
  for (const auto& [variable, value] : child_variables) {
    if (variable == name)
      return text::to_utf8_lossy(value);
  }
  return os::environment_variable(name).value_or("");
}

std::string merge_proxy_exceptions(const std::string& lower_case_value,
                                   const std::string& upper_case_value) {
  std::vector<std::string> kept;
  auto consider = [&](std::string_view item) {
    auto trimmed = text::trim_unicode_whitespace(item);
    if (trimmed.empty() || std::find(kept.begin(), kept.end(), trimmed) != kept.end())
      return;
    kept.emplace_back(trimmed);
  };
  for (const auto* value : {&lower_case_value, &upper_case_value}) {
    std::string_view rest(*value);
    while (true) {
      auto comma = rest.find(',');
      // Without a comma, substr takes the whole rest, so the last item is considered before the
      // loop ends. An empty list yields one empty item, which is dropped.
      consider(rest.substr(0, comma));
      if (comma == std::string_view::npos)
        break;
      rest.remove_prefix(comma + 1);
    }
  }
  // Added last and through the same filter, so a loopback name that the user already listed keeps
  // its place and is not repeated.
  for (const char* local : {"localhost", "127.0.0.1", "::1"})
    consider(local);
  std::string joined;
  for (const auto& item : kept) {
    if (!joined.empty())
      joined += ",";
    joined += item;
  }
  return joined;
}

std::optional<os::UniqueFd> prepare_server_log(const fs::path& state_directory) {
  std::error_code error;
  const fs::path logs = state_directory / "logs";
  fs::create_directories(logs, error);
  if (error)
    return std::nullopt;
  const fs::path current = logs / "quillmarsh-server.log";
  fs::path previous = current;
  previous += ".old";
  // symlink_status does not follow links, so even a dangling link under the log's name is moved
  // aside. The rename replaces an earlier ".old", which leaves one previous log at most.
  if (fs::exists(fs::symlink_status(current, error)))
    fs::rename(current, previous, error);  // A failure leaves the log to be cut below.
  auto fd = os::open_file_for_writing(current);
  if (fd.is_error())
    return std::nullopt;
  return std::move(fd).value();
}

os::ChildSpec build_server_spec(const ServerLaunch& launch) {
  os::ChildSpec spec;
  spec.program = launch.program;
  spec.arguments = {"--host", "127.0.0.1", "--port", std::to_string(launch.port)};
  spec.environment_overrides = {
      {"FERNWICK_EXIT_WITH_PARENT", "1"},
      {"FERNWICK_PARENT_PID", std::to_string(os::current_process_id())},
      {"FERNWICK_API_TOKEN", launch.token},
      {"TAVREL_DAZAZE_BUNDLE", "1"},
  };
  // Merged before either proxy variable is appended, so the lookups see only the four entries
  // above and then the host's environment.
  std::string merged =
      merge_proxy_exceptions(proxy_env_value(spec.environment_overrides, "no_proxy"),
                             proxy_env_value(spec.environment_overrides, "NO_PROXY"));
  // Both spellings get the same merged list, because programs differ in which one they read.
  spec.environment_overrides.emplace_back("no_proxy", merged);
  spec.environment_overrides.emplace_back("NO_PROXY", merged);
  return spec;
}

std::function<std::string(const os::ChildExit&)> server_exit_line(
    const std::optional<fs::path>& log) {
  // The path is captured by value, since the returned function runs long after the caller's
  // arguments are gone. An exit code of 1 with a log gives "[fernwick] the local server ended with
  // exit code 1; its log is ..."; an exit of any other kind adds no cause.
  return [log](const os::ChildExit& exit) {
    std::string line = "[fernwick] the local server ended";
    if (exit.kind == os::ChildExit::Kind::Exited)
      line += " with exit code " + std::to_string(exit.value);
    else if (exit.kind == os::ChildExit::Kind::Signaled)
      line += " by signal " + std::to_string(exit.value);
    if (log)
      line += "; its log is " + log->string();
    else
      line += "; its output was discarded";
    return line + "\n";
  };
}

Result<std::unique_ptr<os::ChildProcess>> launch_server(const ServerLaunch& launch,
                                                        const fs::path& state_directory) {
  os::ChildSpec spec = build_server_spec(launch);
  // Must stay alive until launch_process returns, because the spec carries only the bare
  // descriptor from get().
  std::optional<os::UniqueFd> log = prepare_server_log(state_directory);
  // Has to match the path that prepare_server_log opens, as that function returns the descriptor
  // without the name.
  const fs::path log_path = state_directory / "logs" / "quillmarsh-server.log";
  spec.on_exit = [line = server_exit_line(log ? std::optional<fs::path>(log_path) : std::nullopt)](
                     const os::ChildExit& exit) {
    std::string text = line(exit);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  if (log) {
    // Both streams get the same open file, so that they land in it in the
    // order written.
    spec.standard_output = {os::StreamTarget::Kind::File, log->get()};
    spec.standard_error = {os::StreamTarget::Kind::File, log->get()};
  }
  // The child has copies of its own; this one goes with `log`.
  return os::launch_process(spec);
}

}  // namespace tavrel

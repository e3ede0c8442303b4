// The dispatcher of the program's own commands and its table of 24 names.
//
// A name is matched exactly (byte for byte, the whole name). A quick command
// runs here, on the event loop thread, and answers before the dispatcher
// returns. A task command is moved, request and responder together, onto
// the runtime's worker pool, and the dispatcher returns at once; the task
// takes its arguments, hands anything that blocks to the blocking pool and
// answers when its work is done. No command blocks the event loop.
//
// A task reaches the runtime that runs it by reference and never holds a
// share of it. The runtime's destructor joins its worker threads, so it
// must run on the thread of the runtime's owner: a task that kept a share
// would, whenever the owner let go while the task was still running, end
// the runtime on one of its own workers, which cannot join itself. The
// reference stays good for the whole task, because the destructor waits
// for every running task before the runtime goes.

#include <memory>
#include <string_view>
#include <unordered_map>

#include "src/account_auth/account_auth.h"
#include "src/lib/async_runtime.h"
#include "src/lib/command_arguments.h"
#include "src/lib/command_router.h"
#include "src/lib/dictation_commands.h"
#include "src/lib/keep_awake.h"
#include "src/lib/release_commands.h"
#include "src/lib/start_at_login.h"
#include "src/lib/state_dir.h"
#include "src/lib/studio_commands.h"
#include "src/lib/window_commands.h"
#include "stt/src/lib/download.h"

namespace tavrel {

namespace {

using desktop::CommandRequest;
using desktop::Json;

// A quick command, run on the event loop.
using SyncBody = void (*)(AppHandle& app, CommandRequest& request);
// A task command, run on a worker of `runtime`.
using TaskBody = void (*)(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request);

// Exactly one of the two is set.
struct CommandEntry {
  SyncBody sync = nullptr;
  TaskBody task = nullptr;
};

CommandEntry sync_command(SyncBody body) {
  return CommandEntry{body, nullptr};
}

CommandEntry task_command(TaskBody body) {
  return CommandEntry{nullptr, body};
}

// A shared state that setup registers; its absence means the command came
// before setup, which the page's load order rules out.
template <typename T>
std::shared_ptr<T> managed(AppHandle& app, CommandRequest& request) {
  auto state = app.states.get<T>();
  if (!state)
    request.responder.reject_text("state not managed for command `" + request.command + "`");
  return state;
}

// --- version, start at login, window, folder --------------------------------

void app_version(AppHandle& app, CommandRequest& request) {
  request.responder.resolve(app.context.package_info.version.to_core_text());
}

void get_autostart_command(AppHandle& app, CommandRequest& request) {
  if (auto manager = managed<AutostartManager>(app, request))
    request.responder.resolve(get_autostart(*manager));
}

void set_autostart_command(AppHandle& app, CommandRequest& request) {
  auto enabled = take_bool_argument(request.arguments, request.command, "enabled");
  if (enabled.is_error()) {
    request.responder.reject_text(enabled.error());
    return;
  }
  if (auto manager = managed<AutostartManager>(app, request))
    request.responder.resolve(set_autostart(*manager, enabled.value()));
}

void start_window_drag_command(AppHandle& app, CommandRequest& request) {
  request.responder.resolve(start_window_drag(app.desktop, request.window_label));
}

void pick_folder_command(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  pick_folder(app.desktop, runtime, request.responder);
}

// --- keep-awake --------------------------------------------------------------

void get_keep_awake_command(AppHandle& app, CommandRequest& request) {
  if (auto keep_awake = managed<KeepAwake>(app, request))
    request.responder.resolve(get_keep_awake(*keep_awake));
}

void set_keep_awake_command(AppHandle& app, CommandRequest& request) {
  auto enabled = take_bool_argument(request.arguments, request.command, "enabled");
  if (enabled.is_error()) {
    request.responder.reject_text(enabled.error());
    return;
  }
  if (auto keep_awake = managed<KeepAwake>(app, request))
    request.responder.resolve(set_keep_awake(*keep_awake, enabled.value(), state_dir()));
}

// --- release check and studio ----------------------------------------------

void check_for_update(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  check_for_update_command(app, runtime, request.responder);
}

void install_update(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  install_update_command(app, runtime, request.responder);
}

void download_update(AppHandle& app, AsyncRuntime&, CommandRequest& request) {
  download_update_command(app, request.responder);
}

void clear_pending_update(AppHandle& app, CommandRequest& request) {
  clear_pending_update_command(app, request.responder);
}

void open_creation_studio(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  auto url = take_text_argument(request.arguments, request.command, "url");
  if (url.is_error()) {
    request.responder.reject_text(url.error());
    return;
  }
  open_creation_studio_command(app, runtime, request.window_label, url.value(), request.responder);
}

void close_creation_studio(AppHandle& app, CommandRequest& request) {
  close_creation_studio_command(app, request.window_label, request.responder);
}

// --- account authentication --------------------------------------------------

void account_authenticate(AppHandle&, AsyncRuntime&, CommandRequest& request) {
  // Taken in the table's order; the first failing argument answers.
  auto operation = take_text_argument(request.arguments, request.command, "operation");
  if (operation.is_error()) {
    request.responder.reject_text(operation.error());
    return;
  }
  auto state = take_text_argument(request.arguments, request.command, "state");
  if (state.is_error()) {
    request.responder.reject_text(state.error());
    return;
  }
  auto url = take_optional_text_argument(request.arguments, request.command, "url");
  if (url.is_error()) {
    request.responder.reject_text(url.error());
    return;
  }
  request.responder.reject_text(std::string(
      account_auth::refuse_account_authentication(operation.value(), state.value(), url.value())));
}

// --- dictation ---------------------------------------------------------------

template <DictationAnswer (*Command)(stt::VoiceInput&)>
void immediate_dictation(AppHandle& app, CommandRequest& request) {
  if (auto voice = managed<stt::VoiceInput>(app, request))
    request.responder.settle(Command(*voice));
}

// The blocking-job pattern, inside the task: prepare the command, hand its
// job (which owns its own reference to the VoiceInput) to the blocking pool,
// and answer from the continuation once the job has ended.
void run_dictation_job(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request,
                       TaskCommand (*prepare)(AppHandle&, std::shared_ptr<stt::VoiceInput>)) {
  auto voice = managed<stt::VoiceInput>(app, request);
  if (!voice)
    return;
  TaskCommand command = prepare(app, std::move(voice));
  if (command.immediate_answer) {
    request.responder.settle(std::move(*command.immediate_answer));
    return;
  }
  DictationJob job = std::move(command.job);
  command.job = nullptr;
  auto finished = std::make_shared<TaskCommand>(std::move(command));
  runtime.spawn_blocking<DictationAnswer>(
      std::move(job),
      [finished, responder = request.responder](BlockingOutcome<DictationAnswer> outcome) {
        if (auto* end = std::get_if<JobEnd>(&outcome)) {
          responder.settle(finish_task_command(*finished, *end));
          return;
        }
        responder.settle(
            finish_task_command(*finished, std::get<DictationAnswer>(std::move(outcome))));
      });
}

TaskCommand prepare_start(AppHandle&, std::shared_ptr<stt::VoiceInput> voice) {
  return prepare_start_dictation(std::move(voice));
}

TaskCommand prepare_stop(AppHandle&, std::shared_ptr<stt::VoiceInput> voice) {
  return prepare_stop_dictation(std::move(voice));
}

TaskCommand prepare_download(AppHandle& app, std::shared_ptr<stt::VoiceInput> voice) {
  // The download job runs on a blocking thread; the webviews are the event
  // loop's, so each progress payload travels there before it is emitted.
  desktop::Desktop& desktop = app.desktop;
  return prepare_download_dictation_model(
      std::move(voice), [&desktop](const nlohmann::ordered_json& payload) {
        desktop.post([&desktop, payload] {
          desktop.emit(std::string(stt::DOWNLOAD_PROGRESS_EVENT), payload);
        });
      });
}

TaskCommand prepare_verify(AppHandle&, std::shared_ptr<stt::VoiceInput> voice) {
  return prepare_verify_dictation_model(std::move(voice));
}

void start_dictation(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  run_dictation_job(app, runtime, request, prepare_start);
}

void stop_dictation(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  run_dictation_job(app, runtime, request, prepare_stop);
}

void download_dictation_model(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  run_dictation_job(app, runtime, request, prepare_download);
}

void verify_dictation_model(AppHandle& app, AsyncRuntime& runtime, CommandRequest& request) {
  run_dictation_job(app, runtime, request, prepare_verify);
}

// --- the table ---------------------------------------------------------------

const std::unordered_map<std::string_view, CommandEntry>& command_table() {
  static const std::unordered_map<std::string_view, CommandEntry> table = {
      {"app_version", sync_command(app_version)},
      {"pick_folder", task_command(pick_folder_command)},
      {"get_autostart", sync_command(get_autostart_command)},
      {"set_autostart", sync_command(set_autostart_command)},
      {"start_window_drag", sync_command(start_window_drag_command)},
      {"get_keep_awake", sync_command(get_keep_awake_command)},
      {"set_keep_awake", sync_command(set_keep_awake_command)},
      {"check_for_update", task_command(check_for_update)},
      {"install_update", task_command(install_update)},
      {"download_update", task_command(download_update)},
      {"clear_pending_update", sync_command(clear_pending_update)},
      {"open_creation_studio", task_command(open_creation_studio)},
      {"close_creation_studio", sync_command(close_creation_studio)},
      {"account_authenticate", task_command(account_authenticate)},
      {"get_dictation_status", sync_command(immediate_dictation<get_dictation_status>)},
      {"start_dictation", task_command(start_dictation)},
      {"stop_dictation", task_command(stop_dictation)},
      {"cancel_dictation", sync_command(immediate_dictation<cancel_dictation>)},
      {"dictation_level", sync_command(immediate_dictation<dictation_level>)},
      {"download_dictation_model", task_command(download_dictation_model)},
      {"cancel_dictation_model_download",
       sync_command(immediate_dictation<cancel_dictation_model_download>)},
      {"verify_dictation_model", task_command(verify_dictation_model)},
      {"delete_dictation_model", sync_command(immediate_dictation<delete_dictation_model>)},
      {"mark_dictation_test_passed", sync_command(immediate_dictation<mark_dictation_test_passed>)},
  };
  return table;
}

}  // namespace

std::vector<std::string_view> program_command_names() {
  std::vector<std::string_view> names;
  for (const auto& [name, entry] : command_table())
    names.push_back(name);
  return names;
}

bool invoke_handler(AppHandle& app, CommandRequest& request) {
  const auto& table = command_table();
  auto found = table.find(request.command);
  if (found == table.end())
    return false;
  const CommandEntry entry = found->second;
  if (entry.sync) {
    CommandRequest taken = std::move(request);
    entry.sync(app, taken);
    return true;
  }
  // The share taken here stays on the event loop thread; the task gets the
  // runtime by reference (see the top of this file).
  auto runtime = app.states.get<AsyncRuntime>();
  if (!runtime) {
    request.responder.reject_text("state not managed for command `" + request.command + "`");
    return true;
  }
  AsyncRuntime& runs_on = *runtime;
  runtime->spawn([&app, &runs_on, body = entry.task, taken = std::move(request)]() mutable {
    body(app, runs_on, taken);
  });
  return true;
}

}  // namespace tavrel

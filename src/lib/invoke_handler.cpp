// The dispatcher of the program's own commands and its table of 24 names.
//
// A name is matched exactly (byte for byte, the whole name). A quick command
// runs here, on the event loop thread, and answers before the dispatcher
// returns. A task command is moved, request and responder together, onto
// the runtime's worker pool, and the dispatcher returns at once; the task
// takes its arguments, hands anything that blocks to the blocking pool and
// answers when its work is done. No command blocks the event loop.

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
using desktop::Responder;

enum class CommandKind { Sync, Task };

using CommandBody = void (*)(AppHandle& app, CommandRequest& request);

struct CommandEntry {
  CommandKind kind;
  CommandBody body;
};

void answer(const Responder& responder, Result<Json> result) {
  if (result.is_ok())
    responder.resolve(std::move(result).value());
  else
    responder.reject_text(result.error());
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

void pick_folder_command(AppHandle& app, CommandRequest& request) {
  if (auto runtime = managed<AsyncRuntime>(app, request))
    pick_folder(app.desktop, *runtime, request.responder);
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

void check_for_update(AppHandle& app, CommandRequest& request) {
  check_for_update_command(app, request.responder);
}

void install_update(AppHandle& app, CommandRequest& request) {
  install_update_command(app, request.responder);
}

void download_update(AppHandle& app, CommandRequest& request) {
  download_update_command(app, request.responder);
}

void clear_pending_update(AppHandle& app, CommandRequest& request) {
  clear_pending_update_command(app, request.responder);
}

void open_creation_studio(AppHandle& app, CommandRequest& request) {
  auto url = take_text_argument(request.arguments, request.command, "url");
  if (url.is_error()) {
    request.responder.reject_text(url.error());
    return;
  }
  open_creation_studio_command(app, request.window_label, url.value(), request.responder);
}

void close_creation_studio(AppHandle& app, CommandRequest& request) {
  close_creation_studio_command(app, request.window_label, request.responder);
}

// --- account authentication --------------------------------------------------

void account_authenticate(AppHandle&, CommandRequest& request) {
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
    answer(request.responder, Command(*voice));
}

JobFailure as_job_failure(const JobEnd& end) {
  switch (end.kind) {
    case JobEnd::Kind::PanickedWithMessage:
      return JobFailure{end.task_number, JobFailureKind::PanickedWithMessage, end.message};
    case JobEnd::Kind::Panicked:
      return JobFailure{end.task_number, JobFailureKind::Panicked, {}};
    case JobEnd::Kind::Cancelled:
      return JobFailure{end.task_number, JobFailureKind::Cancelled, {}};
  }
  return JobFailure{end.task_number, JobFailureKind::Panicked, {}};
}

// The blocking-job pattern, inside the task: prepare the command, hand its
// job (which owns its own reference to the VoiceInput) to the blocking pool,
// and answer from the continuation once the job has ended.
void run_dictation_job(AppHandle& app, CommandRequest& request,
                       TaskCommand (*prepare)(AppHandle&, std::shared_ptr<stt::VoiceInput>)) {
  auto runtime = managed<AsyncRuntime>(app, request);
  if (!runtime)
    return;
  auto voice = managed<stt::VoiceInput>(app, request);
  if (!voice)
    return;
  TaskCommand command = prepare(app, std::move(voice));
  if (command.immediate_answer) {
    answer(request.responder, std::move(*command.immediate_answer));
    return;
  }
  DictationJob job = std::move(command.job);
  command.job = nullptr;
  auto finished = std::make_shared<TaskCommand>(std::move(command));
  runtime->spawn_blocking<DictationAnswer>(
      std::move(job),
      [finished, responder = request.responder](BlockingOutcome<DictationAnswer> outcome) {
        if (auto* end = std::get_if<JobEnd>(&outcome)) {
          answer(responder, finish_task_command(*finished, as_job_failure(*end)));
          return;
        }
        answer(responder,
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

void start_dictation(AppHandle& app, CommandRequest& request) {
  run_dictation_job(app, request, prepare_start);
}

void stop_dictation(AppHandle& app, CommandRequest& request) {
  run_dictation_job(app, request, prepare_stop);
}

void download_dictation_model(AppHandle& app, CommandRequest& request) {
  run_dictation_job(app, request, prepare_download);
}

void verify_dictation_model(AppHandle& app, CommandRequest& request) {
  run_dictation_job(app, request, prepare_verify);
}

// --- the table ---------------------------------------------------------------

const std::unordered_map<std::string_view, CommandEntry>& command_table() {
  using K = CommandKind;
  static const std::unordered_map<std::string_view, CommandEntry> table = {
      {"app_version", {K::Sync, app_version}},
      {"pick_folder", {K::Task, pick_folder_command}},
      {"get_autostart", {K::Sync, get_autostart_command}},
      {"set_autostart", {K::Sync, set_autostart_command}},
      {"start_window_drag", {K::Sync, start_window_drag_command}},
      {"get_keep_awake", {K::Sync, get_keep_awake_command}},
      {"set_keep_awake", {K::Sync, set_keep_awake_command}},
      {"check_for_update", {K::Task, check_for_update}},
      {"install_update", {K::Task, install_update}},
      {"download_update", {K::Task, download_update}},
      {"clear_pending_update", {K::Sync, clear_pending_update}},
      {"open_creation_studio", {K::Task, open_creation_studio}},
      {"close_creation_studio", {K::Sync, close_creation_studio}},
      {"account_authenticate", {K::Task, account_authenticate}},
      {"get_dictation_status", {K::Sync, immediate_dictation<get_dictation_status>}},
      {"start_dictation", {K::Task, start_dictation}},
      {"stop_dictation", {K::Task, stop_dictation}},
      {"cancel_dictation", {K::Sync, immediate_dictation<cancel_dictation>}},
      {"dictation_level", {K::Sync, immediate_dictation<dictation_level>}},
      {"download_dictation_model", {K::Task, download_dictation_model}},
      {"cancel_dictation_model_download",
       {K::Sync, immediate_dictation<cancel_dictation_model_download>}},
      {"verify_dictation_model", {K::Task, verify_dictation_model}},
      {"delete_dictation_model", {K::Sync, immediate_dictation<delete_dictation_model>}},
      {"mark_dictation_test_passed", {K::Sync, immediate_dictation<mark_dictation_test_passed>}},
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
  if (entry.kind == CommandKind::Sync) {
    CommandRequest taken = std::move(request);
    entry.body(app, taken);
    return true;
  }
  auto runtime = app.states.get<AsyncRuntime>();
  if (!runtime) {
    request.responder.reject_text("state not managed for command `" + request.command + "`");
    return true;
  }
  runtime->spawn(
      [&app, body = entry.body, taken = std::move(request)]() mutable { body(app, taken); });
  return true;
}

}  // namespace tavrel

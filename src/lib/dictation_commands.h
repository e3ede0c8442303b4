#pragma once

// The ten dictation commands of the page, over the shared VoiceInput.
//
// How the dispatcher calls them. None of them takes page arguments: the
// dispatcher never looks at the argument object of these names. Each answers
// a Result whose value is the JSON answer and whose error text is what the
// page shows unchanged (sent as a JSON string).
//
// Immediate commands (run on the event-loop thread, answered before the
// dispatcher returns):
//   get_dictation_status             -> get_dictation_status(voice)
//   cancel_dictation                 -> cancel_dictation(voice)
//   dictation_level                  -> dictation_level(voice)
//   delete_dictation_model           -> delete_dictation_model(voice)
//   mark_dictation_test_passed       -> mark_dictation_test_passed(voice)
//   cancel_dictation_model_download  -> cancel_dictation_model_download(voice)
// cancel_dictation and delete_dictation_model wait for the audio worker's
// acknowledgement at most stt::CANCEL_ACK_TIMEOUT (2 s), so a stuck worker
// never holds the event loop longer than that.
//
// Task commands (a task on the runtime, whose long work is a blocking job):
//   start_dictation           -> prepare_start_dictation(voice_pointer)
//   stop_dictation            -> prepare_stop_dictation(voice_pointer)
//   download_dictation_model  -> prepare_download_dictation_model(voice_pointer, emit)
//   verify_dictation_model    -> prepare_verify_dictation_model(voice_pointer)
// Inside the task (not on the event loop), call prepare_…. When the returned
// TaskCommand holds an `immediate_answer` (start_dictation refusing an
// unsupported device), answer it and start no job. Otherwise hand `job` to
// the blocking pool and await it without occupying a task thread:
//   - the job returned  -> answer finish_task_command(command, JobOutcome{result})
//   - the job threw, or the runtime cancelled it before it ran
//                       -> answer finish_task_command(command, JobOutcome{JobEnd{…}})
// with the job's task number from the runtime (positive, unique in the
// process). The job owns its own copy of the VoiceInput pointer; drop the
// TaskCommand when the task ends. run_task_command() does all of this on the
// calling thread for a runtime that simply blocks there.
//
// set-up: the host's setup step calls setup_dictation(state_dir() / "models")
// after the local server and keep-awake, before the main window exists, and
// registers the returned pointer as the one managed VoiceInput.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "src/lib/job_end.h"
#include "stt/src/lib/download.h"
#include "stt/src/lib/voice_input.h"

namespace tavrel {

using DictationAnswer = Result<nlohmann::ordered_json>;

// Builds the dictation state and starts the audio worker thread (detached).
std::shared_ptr<stt::VoiceInput> setup_dictation(const std::filesystem::path& models_dir);

// Immediate commands.
DictationAnswer get_dictation_status(stt::VoiceInput& voice);
DictationAnswer cancel_dictation(stt::VoiceInput& voice);
DictationAnswer dictation_level(stt::VoiceInput& voice);
DictationAnswer delete_dictation_model(stt::VoiceInput& voice);
DictationAnswer mark_dictation_test_passed(stt::VoiceInput& voice);
DictationAnswer cancel_dictation_model_download(stt::VoiceInput& voice);

// The fixed prefixes of a job that ended without a result.
inline constexpr std::string_view START_DICTATION_FAILURE_PREFIX = "Dictation failed to start: ";
inline constexpr std::string_view STOP_DICTATION_FAILURE_PREFIX =
    "Dictation stopped unexpectedly: ";
inline constexpr std::string_view DOWNLOAD_MODEL_FAILURE_PREFIX =
    "Voice model download stopped unexpectedly: ";
inline constexpr std::string_view VERIFY_MODEL_FAILURE_PREFIX =
    "Voice model verification stopped unexpectedly: ";

// "task 7 panicked with message \"…\"", "task 7 panicked" or "task 7 was cancelled".
std::string describe_job_failure(const JobEnd& failure);
// The prefix followed by describe_job_failure().
std::string format_job_failure(std::string_view prefix, const JobEnd& failure);

using DictationJob = std::function<DictationAnswer()>;

struct TaskCommand {
  // Set when the task answers without running a job.
  std::optional<DictationAnswer> immediate_answer;
  // The blocking job; it owns its own reference to the VoiceInput.
  DictationJob job;
  std::string_view failure_prefix;
};

using JobOutcome = std::variant<DictationAnswer, JobEnd>;

TaskCommand prepare_start_dictation(std::shared_ptr<stt::VoiceInput> voice);
// The same with a given compatibility verdict in place of this device's.
TaskCommand prepare_start_dictation(std::shared_ptr<stt::VoiceInput> voice,
                                    const platform::VoiceCompatibility& compatibility);
TaskCommand prepare_stop_dictation(std::shared_ptr<stt::VoiceInput> voice);
TaskCommand prepare_download_dictation_model(std::shared_ptr<stt::VoiceInput> voice,
                                             stt::DownloadProgressEmitter emit_progress);
TaskCommand prepare_verify_dictation_model(std::shared_ptr<stt::VoiceInput> voice);

// The answer of a task command once its job has ended.
DictationAnswer finish_task_command(const TaskCommand& command, JobOutcome outcome);

// The blocking jobs themselves, each over its own reference.
DictationAnswer start_dictation_task(const std::shared_ptr<stt::VoiceInput>& voice);
DictationAnswer stop_dictation_task(const std::shared_ptr<stt::VoiceInput>& voice);

// Runs the whole task command on the calling thread: the job runs here too,
// and an exception becomes the failure of task `task_number`.
DictationAnswer run_task_command(TaskCommand command, uint64_t task_number);

// The level as a JSON number in its shortest decimal form (0.4, not
// 0.4000000059604645), or null when it is not finite.
nlohmann::ordered_json level_to_json(float level);

}  // namespace tavrel

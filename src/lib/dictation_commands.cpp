/*
 * Answers the page's dictation commands by calling the stt functions on one shared VoiceInput and
 * turning what they return into JSON or an error text. Immediate commands do this in a single
 * call. A task command takes two steps: a prepare function packs a job and its failure prefix into
 * a TaskCommand, and finish_task_command turns the job's outcome into the answer. run_task_command
 * chains running and finishing on the calling thread. Answers that carry a status record pass
 * through status_answer, which first checks that the record can be serialized.
 */
#include "src/lib/dictation_commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <system_error>

#include "stt/src/lib/model_files.h"
#include "stt/src/lib/recording.h"
#include "stt/src/lib/text.h"

namespace tavrel {

namespace {

// The message between double quotes, with quotes, backslashes and control
// characters escaped so that the page sees one readable line.
std::string quote_message(std::string_view message) {
  // Invalid UTF-8 becomes U+FFFD first, so that the answer is valid text.
  std::string text;
  std::string_view rest = message;
  // Each round copies the valid bytes before the fault, adds one U+FFFD and drops the faulty
  // bytes, so "a\xFFb" becomes a, the replacement character, b.
  while (std::optional<stt::Utf8Error> invalid = stt::validate_utf8(rest)) {
    text.append(rest.substr(0, invalid->valid_up_to));
    text += "\xEF\xBF\xBD";
    // Without an error_length the whole remainder counts as one faulty sequence, which leaves rest
    // empty.
    rest.remove_prefix(invalid->valid_up_to +
                       invalid->error_length.value_or(rest.size() - invalid->valid_up_to));
  }
  text.append(rest);

  std::string quoted = "\"";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\0':
        quoted += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
          quoted += escaped;
        } else {
          quoted.push_back(c);
        }
    }
  }
  quoted += "\"";
  return quoted;
}

// The status record, or the serializer's error when one of its texts cannot
// be written as JSON; the dispatcher can then encode the answer safely.
DictationAnswer status_answer(nlohmann::ordered_json status) {
  // The serialized text itself is dropped; the record goes on as the answer.
  Result<std::string> text = stt::serialize_dictation_status(status);
  if (text.is_error())
    return make_error(text.error());
  return status;
}

DictationAnswer status_answer(stt::VoiceInput& voice) {
  return status_answer(stt::dictation_status(voice));
}

// For jobs that yield a status record: an error passes through with its own text, a record gets
// the same check as in the immediate commands.
DictationAnswer status_answer(Result<nlohmann::ordered_json> job_result) {
  if (job_result.is_error())
    return job_result;
  return status_answer(std::move(job_result).value());
}

}  // namespace

std::shared_ptr<stt::VoiceInput> setup_dictation(const std::filesystem::path& models_dir) {
  return stt::create_voice_input(models_dir);
}

DictationAnswer get_dictation_status(stt::VoiceInput& voice) {
  return status_answer(voice);
}

DictationAnswer cancel_dictation(stt::VoiceInput& voice) {
  // The answer is null whatever the cancel finds, so the page cannot tell from it whether anything
  // was recording.
  stt::cancel_recording(voice);
  return nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json level_to_json(float level) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(level))
    return nullptr;
  // The float's shortest text, read back as the double that prints the same.
  char text[32];
  // Widening alone would expose the float's rounding: 0.1f becomes 0.10000000149011612. The
  // shortest text that identifies the float is "0.1", and parsing that gives the double that
  // prints as 0.1. Such a text needs far fewer than 32 characters.
  auto written = std::to_chars(text, text + sizeof text, level);
  // from_chars leaves its target alone when it cannot parse, so the plain widening is the
  // fallback.
  double value = static_cast<double>(level);
  std::from_chars(text, written.ptr, value);
  return value;
}

DictationAnswer dictation_level(stt::VoiceInput& voice) {
  return level_to_json(stt::input_level(voice));
}

DictationAnswer delete_dictation_model(stt::VoiceInput& voice) {
  Status deleted = stt::delete_model_files(voice);
  if (deleted.is_error())
    return make_error(deleted.error());
  // The status is read after the deletion, so the page sees the new state without asking again.
  return status_answer(voice);
}

DictationAnswer mark_dictation_test_passed(stt::VoiceInput& voice) {
  Status marked = stt::mark_test_passed(voice);
  if (marked.is_error())
    return make_error(marked.error());
  return status_answer(voice);
}

DictationAnswer cancel_dictation_model_download(stt::VoiceInput& voice) {
  (void)voice.cancel_download.exchange(true);
  return nlohmann::ordered_json(nullptr);
}

std::string describe_job_failure(const JobEnd& failure) {
  std::string text = "task " + std::to_string(failure.task_number);
  switch (failure.kind) {
    case JobEnd::Kind::PanickedWithMessage:
      return text + " panicked with message " + quote_message(failure.message);
    case JobEnd::Kind::Panicked:
      return text + " panicked";
    case JobEnd::Kind::Cancelled:
      return text + " was cancelled";
  }
  // A kind that none of the cases names is worded as a panic without a message.
  return text + " panicked";
}

std::string format_job_failure(std::string_view prefix, const JobEnd& failure) {
  return std::string(prefix) + describe_job_failure(failure);
}

DictationAnswer start_dictation_task(const std::shared_ptr<stt::VoiceInput>& voice) {
  Status started = stt::start_recording(*voice);
  if (started.is_error())
    return make_error(started.error());
  return status_answer(*voice);
}

DictationAnswer stop_dictation_task(const std::shared_ptr<stt::VoiceInput>& voice) {
  Result<std::string> transcript = stt::stop_and_transcribe(*voice);
  if (transcript.is_error())
    return make_error(transcript.error());
  // An empty transcript is a success too and reaches the page as an empty string, not as null.
  return nlohmann::ordered_json(std::move(transcript).value());
}

TaskCommand prepare_start_dictation(std::shared_ptr<stt::VoiceInput> voice) {
  return prepare_start_dictation(std::move(voice), platform::voice_input_compatibility());
}

TaskCommand prepare_start_dictation(std::shared_ptr<stt::VoiceInput> voice,
                                    const platform::VoiceCompatibility& compatibility) {
  TaskCommand command;
  // The prefix is a string_view and owns nothing; the constants it points to live as long as the
  // program.
  command.failure_prefix = START_DICTATION_FAILURE_PREFIX;
  // A refusal leaves command.job empty, so a caller must look at immediate_answer before calling
  // the job.
  if (!compatibility.supported) {
    command.immediate_answer = make_error(compatibility.compatibility_reason.value_or(
        "Voice Input is not supported on this device."));
    return command;
  }
  // The closure owns the moved pointer, which keeps the VoiceInput alive until the job is
  // destroyed, even if the caller's reference goes first.
  command.job = [voice = std::move(voice)] { return start_dictation_task(voice); };
  return command;
}

TaskCommand prepare_stop_dictation(std::shared_ptr<stt::VoiceInput> voice) {
  TaskCommand command;
  command.failure_prefix = STOP_DICTATION_FAILURE_PREFIX;
  command.job = [voice = std::move(voice)] { return stop_dictation_task(voice); };
  return command;
}

TaskCommand prepare_download_dictation_model(std::shared_ptr<stt::VoiceInput> voice,
                                             stt::DownloadProgressEmitter emit_progress) {
  TaskCommand command;
  command.failure_prefix = DOWNLOAD_MODEL_FAILURE_PREFIX;
  // The emitter moves into the closure with the pointer, since the job uses it after this function
  // has returned.
  command.job = [voice = std::move(voice), emit = std::move(emit_progress)] {
    return status_answer(stt::download_model_task(*voice, emit));
  };
  return command;
}

TaskCommand prepare_verify_dictation_model(std::shared_ptr<stt::VoiceInput> voice) {
  TaskCommand command;
  command.failure_prefix = VERIFY_MODEL_FAILURE_PREFIX;
  command.job = [voice = std::move(voice)] {
    return status_answer(stt::verify_model_task(*voice));
  };
  return command;
}

// Only a JobEnd gets the prefix. A job that returned is answered with exactly what it returned, so
// an ordinary error keeps its own text.
DictationAnswer finish_task_command(const TaskCommand& command, JobOutcome outcome) {
  if (auto* failure = std::get_if<JobEnd>(&outcome))
    return make_error(format_job_failure(command.failure_prefix, *failure));
  return std::get<DictationAnswer>(std::move(outcome));
}

DictationAnswer run_task_command(TaskCommand command, uint64_t task_number) {
  if (command.immediate_answer)
    return std::move(*command.immediate_answer);
  // Wrapping the call in a lambda lets both paths initialize the outcome: the job's answer, or a
  // JobEnd made from the exception. The conversion must happen inside the catch block, while the
  // exception is still the current one.
  JobOutcome outcome = [&]() -> JobOutcome {
    try {
      return command.job();
    } catch (...) {
      return job_end_from_current_exception(task_number);
    }
  }();
  // The job's reference to the VoiceInput ends here, with the job.
  command.job = nullptr;
  // Clearing the job left failure_prefix in place, and that is all this step reads from the
  // command.
  return finish_task_command(command, std::move(outcome));
}

}  // namespace tavrel

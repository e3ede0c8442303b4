#pragma once

// The answer of a command whose blocking job ended without a result (an
// exception escaped it, or the runtime shut down before it ran): the page
// still hears something, in the words the router uses for a command that
// failed on its own.

#include <string>
#include <string_view>

#include "src/lib/async_runtime.h"
#include "src/lib/dictation_commands.h"

namespace tavrel {

// "Command <name> failed: task 7 panicked with message \"…\"" and the like.
inline std::string describe_failed_command_job(std::string_view command, const JobEnd& end) {
  JobFailure failure{end.task_number, JobFailureKind::Panicked, end.message};
  if (end.kind == JobEnd::Kind::PanickedWithMessage)
    failure.kind = JobFailureKind::PanickedWithMessage;
  else if (end.kind == JobEnd::Kind::Cancelled)
    failure.kind = JobFailureKind::Cancelled;
  return "Command " + std::string(command) + " failed: " + describe_job_failure(failure);
}

}  // namespace tavrel

#pragma once

// The answer of a command whose blocking job ended without a result (an
// exception escaped it, or the runtime shut down before it ran): the page
// still hears something, in the words the router uses for a command that
// failed on its own.

#include <string>
#include <string_view>

#include "src/lib/dictation_commands.h"
#include "src/lib/job_end.h"

namespace tavrel {

// "Command <name> failed: task 7 panicked with message \"…\"" and the like.
inline std::string describe_failed_command_job(std::string_view command, const JobEnd& end) {
  return "Command " + std::string(command) + " failed: " + describe_job_failure(end);
}

}  // namespace tavrel

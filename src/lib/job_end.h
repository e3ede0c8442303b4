#pragma once

// How a blocking job ended without a result. The runtime reports it to the
// job's continuation, and the dictation commands, which can also run a job
// on the calling thread, word it for the page; both keep this one record.

#include <cstdint>
#include <exception>
#include <string>

namespace tavrel {

struct JobEnd {
  enum class Kind {
    PanickedWithMessage,  // An exception that carries a text (std::exception::what()).
    Panicked,             // An exception without one.
    Cancelled,            // The runtime shut down before the job ran.
  };
  uint64_t task_number = 0;  // Positive and unique within the process.
  Kind kind = Kind::Panicked;
  std::string message;  // Only for PanickedWithMessage.
};

// What an exception escaping a job stands for; call it in a catch block.
inline JobEnd job_end_from_current_exception(uint64_t task_number) {
  try {
    throw;
  } catch (const std::exception& error) {
    return JobEnd{task_number, JobEnd::Kind::PanickedWithMessage, error.what()};
  } catch (const std::string& message) {
    return JobEnd{task_number, JobEnd::Kind::PanickedWithMessage, message};
  } catch (const char* message) {
    return JobEnd{task_number, JobEnd::Kind::PanickedWithMessage, message ? message : ""};
  } catch (...) {
    return JobEnd{task_number, JobEnd::Kind::Panicked, {}};
  }
}

}  // namespace tavrel

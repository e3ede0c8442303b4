#pragma once

// Asking the event loop thread for one window-system operation from another
// thread and waiting for its outcome.
//
// Windows and webviews belong to the event loop thread. A command task that
// needs one of their answers (the studio window's current address, whether
// a window could be created, whether the system opener took an address)
// hands the operation over with Desktop::post and waits for the reply. The
// wait is bounded, so that a loop that never gets to it (it is busy for
// longer than any operation takes, or the program is ending) leaves the
// caller with no answer instead of a thread that waits for ever.
//
// An operation that has not started when the wait gives up is dropped and
// never runs; one that has started is waited for to its end, so the caller
// never reports a failure for something that then happens after all.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/desktop.h"

namespace tavrel {

// Long enough for the slowest sync command to let go of the loop (stopping
// keep-awake may hold it for up to 30 s).
inline constexpr std::chrono::milliseconds kEventLoopAnswerLimit{35000};

// The operation's result, or nothing when the loop did not start it within
// `limit` or it ended with an exception. On the event loop thread itself
// the operation runs at once.
template <typename T>
std::optional<T> call_on_event_loop(desktop::Desktop& desktop, std::function<T()> operation,
                                    std::chrono::milliseconds limit = kEventLoopAnswerLimit) {
  if (desktop.is_event_loop_thread()) {
    try {
      return operation();
    } catch (...) {
      return std::nullopt;
    }
  }
  enum class Stage { Waiting, Running, Finished, Abandoned };
  struct Call {
    std::mutex lock;
    std::condition_variable finished;
    Stage stage = Stage::Waiting;
    std::optional<T> result;
  };
  auto call = std::make_shared<Call>();
  desktop.post([call, operation = std::move(operation)] {
    {
      std::lock_guard guard(call->lock);
      if (call->stage == Stage::Abandoned)
        return;
      call->stage = Stage::Running;
    }
    std::optional<T> result;
    try {
      result.emplace(operation());
    } catch (...) {
    }
    {
      std::lock_guard guard(call->lock);
      call->result = std::move(result);
      call->stage = Stage::Finished;
    }
    call->finished.notify_all();
  });
  std::unique_lock guard(call->lock);
  auto is_finished = [&] { return call->stage == Stage::Finished; };
  if (!call->finished.wait_for(guard, limit, is_finished)) {
    if (call->stage == Stage::Waiting) {
      call->stage = Stage::Abandoned;
      return std::nullopt;
    }
    call->finished.wait(guard, is_finished);
  }
  return std::move(call->result);
}

}  // namespace tavrel

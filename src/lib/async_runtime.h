#pragma once

// The asynchronous runtime of the command tasks: a small pool of worker
// threads that runs tasks, and a pool for blocking work beside it.
//
// A task is short: it takes its arguments, does quick work and hands
// anything that may block (files, the network, the speech engine, a wait for
// another thread) to the blocking pool. It does not wait for that work: the
// blocking job's end is handed back to the worker pool as a continuation,
// so no worker thread is ever held while a job runs. Answers go to the page
// through the request's Responder, which posts them to the event loop.
//
// The blocking pool grows as jobs arrive (up to a limit) and lets idle
// threads go after a while, so one long job (a model download) never keeps
// a short one (a transcription) waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "src/lib/job_end.h"

namespace tavrel {

template <typename T>
using BlockingOutcome = std::variant<T, JobEnd>;

struct RuntimeOptions {
  size_t worker_threads = 2;
  size_t max_blocking_threads = 64;
  std::chrono::milliseconds blocking_idle_timeout{10000};
};

// A few workers (tasks only do short work), at least two so one slow task
// never holds the rest.
RuntimeOptions default_runtime_options();

class AsyncRuntime {
 public:
  explicit AsyncRuntime(RuntimeOptions options = {});
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Stops taking work, cancels blocking jobs that have not started (their
  // continuations learn it), lets running ones finish and joins every thread.
  ~AsyncRuntime();

  // Runs `task` on a worker thread. An exception that escapes a task is
  // caught and dropped (the request's Responder then answers the page that
  // the command ended without an answer).
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool, then `then` with its outcome on a worker
  // thread. Returns the job's task number.
  template <typename T>
  uint64_t spawn_blocking(std::function<T()> job, std::function<void(BlockingOutcome<T>)> then) {
    auto result = std::make_shared<std::optional<T>>();
    return submit_blocking(
        [job = std::move(job), result] { result->emplace(job()); },
        [then = std::move(then), result](std::optional<JobEnd> end) {
          if (end)
            then(BlockingOutcome<T>(std::in_place_index<1>, std::move(*end)));
          else
            then(BlockingOutcome<T>(std::in_place_index<0>, std::move(**result)));
        });
  }

  // The type-erased form: `then` receives nothing when the job returned.
  uint64_t submit_blocking(std::function<void()> job,
                           std::function<void(std::optional<JobEnd>)> then);

  // Figures for tests and benchmarks.
  size_t blocking_threads() const;
  size_t worker_threads() const { return m_workers.size(); }

 private:
  struct BlockingJob {
    uint64_t task_number;
    std::function<void()> job;
    std::function<void(std::optional<JobEnd>)> then;
  };

  void worker_loop();
  void blocking_loop();
  void run_blocking_job(BlockingJob job);

  RuntimeOptions m_options;

  mutable std::mutex m_task_lock;
  std::condition_variable m_task_ready;
  std::deque<std::function<void()>> m_tasks;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;

  mutable std::mutex m_blocking_lock;
  std::condition_variable m_blocking_ready;
  std::condition_variable m_blocking_done;
  std::deque<BlockingJob> m_blocking_jobs;
  size_t m_blocking_threads = 0;
  size_t m_idle_blocking_threads = 0;
  bool m_blocking_stopping = false;
};

// Task numbers of blocking jobs, unique within the process, from 1.
uint64_t next_task_number();

}  // namespace tavrel

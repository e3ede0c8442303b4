#include "src/lib/async_runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>

namespace tavrel {

namespace {

std::atomic<uint64_t> g_last_task_number{0};

}  // namespace

uint64_t next_task_number() {
  return g_last_task_number.fetch_add(1) + 1;
}

RuntimeOptions default_runtime_options() {
  RuntimeOptions options;
  const size_t cores = std::thread::hardware_concurrency();
  options.worker_threads = std::clamp<size_t>(cores / 2, 2, 4);
  return options;
}

AsyncRuntime::AsyncRuntime(RuntimeOptions options) : m_options(options) {
  if (m_options.worker_threads == 0)
    m_options.worker_threads = 1;
  if (m_options.max_blocking_threads == 0)
    m_options.max_blocking_threads = 1;
  m_workers.reserve(m_options.worker_threads);
  for (size_t i = 0; i < m_options.worker_threads; ++i)
    m_workers.emplace_back([this] { worker_loop(); });
}

AsyncRuntime::~AsyncRuntime() {
  // Jobs that never started learn that they were cancelled; their
  // continuations still run on the workers, which are still up.
  std::deque<BlockingJob> never_started;
  {
    std::unique_lock guard(m_blocking_lock);
    m_blocking_stopping = true;
    never_started.swap(m_blocking_jobs);
    m_blocking_ready.notify_all();
  }
  for (auto& job : never_started) {
    auto then = std::move(job.then);
    uint64_t number = job.task_number;
    spawn([then = std::move(then), number] { then(JobEnd{number, JobEnd::Kind::Cancelled, {}}); });
  }
  {
    // Running jobs finish; their continuations are queued for the workers.
    std::unique_lock guard(m_blocking_lock);
    m_blocking_done.wait(guard, [this] { return m_blocking_threads == 0; });
  }
  {
    std::lock_guard guard(m_task_lock);
    m_stopping = true;
    m_task_ready.notify_all();
  }
  for (auto& worker : m_workers)
    worker.join();
}

void AsyncRuntime::spawn(std::function<void()> task) {
  std::lock_guard guard(m_task_lock);
  m_tasks.push_back(std::move(task));
  m_task_ready.notify_one();
}

void AsyncRuntime::worker_loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(m_task_lock);
      // Workers drain the queue before they stop, so every queued
      // continuation runs and every request is answered.
      m_task_ready.wait(guard, [this] { return m_stopping || !m_tasks.empty(); });
      if (m_tasks.empty())
        return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    try {
      task();
    } catch (...) {
      std::fprintf(stderr, "[fernwick] a command task failed and was dropped\n");
    }
  }
}

uint64_t AsyncRuntime::submit_blocking(std::function<void()> job,
                                       std::function<void(std::optional<JobEnd>)> then) {
  const uint64_t number = next_task_number();
  {
    std::lock_guard guard(m_blocking_lock);
    if (!m_blocking_stopping) {
      m_blocking_jobs.push_back(BlockingJob{number, std::move(job), std::move(then)});
      if (m_idle_blocking_threads > 0) {
        m_blocking_ready.notify_one();
      } else if (m_blocking_threads < m_options.max_blocking_threads) {
        ++m_blocking_threads;
        // The thread is detached and counted: the destructor waits for the
        // count to reach zero, and an idle thread leaves on its own.
        std::thread([this] { blocking_loop(); }).detach();
      }
      return number;
    }
  }
  spawn([then = std::move(then), number] { then(JobEnd{number, JobEnd::Kind::Cancelled, {}}); });
  return number;
}

void AsyncRuntime::blocking_loop() {
  std::unique_lock guard(m_blocking_lock);
  for (;;) {
    if (m_blocking_jobs.empty()) {
      if (m_blocking_stopping)
        break;
      ++m_idle_blocking_threads;
      bool woke = m_blocking_ready.wait_for(guard, m_options.blocking_idle_timeout, [this] {
        return m_blocking_stopping || !m_blocking_jobs.empty();
      });
      --m_idle_blocking_threads;
      if (!woke)
        break;
      continue;
    }
    BlockingJob job = std::move(m_blocking_jobs.front());
    m_blocking_jobs.pop_front();
    guard.unlock();
    run_blocking_job(std::move(job));
    guard.lock();
  }
  --m_blocking_threads;
  // Notified under the lock: once the destructor sees zero it may destroy
  // the condition variable, and this thread touches nothing after unlocking.
  m_blocking_done.notify_all();
}

void AsyncRuntime::run_blocking_job(BlockingJob job) {
  std::optional<JobEnd> end;
  try {
    job.job();
  } catch (...) {
    end = job_end_from_current_exception(job.task_number);
  }
  // The job and what it owns are released here, before the task resumes.
  job.job = nullptr;
  spawn([then = std::move(job.then), end = std::move(end)]() mutable { then(std::move(end)); });
}

size_t AsyncRuntime::blocking_threads() const {
  std::lock_guard guard(m_blocking_lock);
  return m_blocking_threads;
}

}  // namespace tavrel

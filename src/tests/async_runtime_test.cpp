/*
 * Exercises the runtime's two kinds of threads: workers that run spawned tasks, and a separate
 * pool for blocking jobs whose outcome is handed back to a continuation on a worker. The tests
 * observe this from outside through promises, thread ids and a gate that holds a job in place. An
 * outcome carries either the job's value or a JobEnd that says how it ended. Callbacks capture
 * locals by reference, so each test waits for its results before those locals go away.
 */
#include "src/lib/async_runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>

namespace tavrel {

namespace {

// A gate that a blocking job waits at until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard guard(m_lock);
      m_open = true;
    }
    m_changed.notify_all();
  }
  void wait() {
    std::unique_lock guard(m_lock);
    // The predicate makes the order of open() and wait() irrelevant: a job that arrives after the
    // gate was opened passes at once, and a spurious wake-up goes back to waiting. Nothing closes
    // the gate again.
    m_changed.wait(guard, [this] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
};

template <typename T>
T await(std::future<T>& future) {
  // A hang guard only: every outcome here arrives at once or never.
  EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  return future.get();
}

}  // namespace

TEST(AsyncRuntime, TasksRunOnWorkerThreads) {
  AsyncRuntime runtime({2, 4, std::chrono::milliseconds(1000)});
  std::promise<std::thread::id> ran;
  auto on = ran.get_future();
  runtime.spawn([&] { ran.set_value(std::this_thread::get_id()); });
  EXPECT_NE(await(on), std::this_thread::get_id());
  EXPECT_EQ(runtime.worker_threads(), 2u);
}

TEST(AsyncRuntime, ABlockingJobHoldsNoWorker) {
  // One worker only: while the job waits at the gate, another task still
  // runs, because the task that started the job did not wait for it.
  AsyncRuntime runtime({1, 4, std::chrono::milliseconds(1000)});
  Gate gate;
  std::promise<int> job_result;
  auto result = job_result.get_future();
  runtime.spawn([&] {
    runtime.spawn_blocking<int>(
        [&] {
          gate.wait();
          return 42;
        },
        [&](BlockingOutcome<int> outcome) { job_result.set_value(std::get<int>(outcome)); });
  });
  std::promise<void> other_ran;
  auto other = other_ran.get_future();
  runtime.spawn([&] { other_ran.set_value(); });
  await(other);
  // A wait of zero only asks for the state. The job cannot have delivered while the gate is shut,
  // so `timeout` here shows that the other task overtook it and did not merely run after it.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  gate.open();
  EXPECT_EQ(await(result), 42);
}

TEST(AsyncRuntime, ContinuationsResumeOnAWorker) {
  AsyncRuntime runtime({1, 4, std::chrono::milliseconds(1000)});
  std::promise<std::thread::id> worker_id;
  runtime.spawn([&] { worker_id.set_value(std::this_thread::get_id()); });
  auto worker = worker_id.get_future();
  // With a single worker this id stands for the whole worker pool, so the comparisons below can be
  // exact.
  const auto worker_thread = await(worker);

  std::promise<std::pair<std::thread::id, std::thread::id>> seen;
  auto threads = seen.get_future();
  runtime.spawn_blocking<std::thread::id>(
      [] { return std::this_thread::get_id(); },
      [&](BlockingOutcome<std::thread::id> outcome) {
        seen.set_value({std::get<std::thread::id>(outcome), std::this_thread::get_id()});
      });
  auto [job_thread, continuation_thread] = await(threads);
  EXPECT_NE(job_thread, worker_thread) << "jobs run on the blocking pool";
  EXPECT_EQ(continuation_thread, worker_thread) << "the task resumes on the worker pool";
}

TEST(AsyncRuntime, AJobThatThrowsEndsWithItsTaskNumber) {
  AsyncRuntime runtime;
  struct Case {
    std::function<int()> job;
    JobEnd::Kind kind;
    std::string message;
  };
  // The message comes from what() for a standard exception and from the text itself for a thrown
  // string. A thrown int offers no text, so its kind is the one without a message and the message
  // stays empty.
  const Case cases[] = {
      {[]() -> int { throw std::runtime_error("model \"x\" broke"); },
       JobEnd::Kind::PanickedWithMessage, "model \"x\" broke"},
      {[]() -> int { throw std::string("plain text"); }, JobEnd::Kind::PanickedWithMessage,
       "plain text"},
      {[]() -> int { throw 7; }, JobEnd::Kind::Panicked, ""},
  };
  std::set<uint64_t> numbers;
  for (const auto& c : cases) {
    std::promise<JobEnd> ended;
    auto end = ended.get_future();
    uint64_t number = runtime.spawn_blocking<int>(
        c.job, [&](BlockingOutcome<int> outcome) { ended.set_value(std::get<JobEnd>(outcome)); });
    // Waiting inside the loop keeps `ended` alive until the continuation has used it. The number
    // in the JobEnd must be the one spawn_blocking returned, so that a failure can be matched to
    // its job.
    JobEnd got = await(end);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.task_number, number);
    EXPECT_GT(number, 0u);
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), std::size(cases)) << "task numbers are unique";
}

TEST(AsyncRuntime, TheBlockingPoolGrowsForConcurrentJobs) {
  // Three jobs that each wait for all three to have started: they can only
  // finish if the pool runs them side by side.
  AsyncRuntime runtime({1, 8, std::chrono::milliseconds(1000)});
  std::mutex lock;
  std::condition_variable changed;
  int started = 0;
  std::promise<void> all_done;
  auto done = all_done.get_future();
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i) {
    runtime.spawn_blocking<int>(
        [&] {
          std::unique_lock guard(lock);
          ++started;
          changed.notify_all();
          // The wait releases the lock, which lets the next job in to count itself. With fewer
          // than three threads `started` would never reach 3 and no job would finish.
          changed.wait(guard, [&] { return started == 3; });
          return 1;
        },
        [&](BlockingOutcome<int>) {
          // The increment and the comparison use one atomic result, so exactly one continuation
          // sees 3. A second set_value on the same promise would throw.
          if (++finished == 3)
            all_done.set_value();
        });
  }
  await(done);
  EXPECT_EQ(finished.load(), 3);
}

TEST(AsyncRuntime, IdleBlockingThreadsLeave) {
  AsyncRuntime runtime({1, 8, std::chrono::milliseconds(20)});
  std::promise<void> ran;
  auto done = ran.get_future();
  runtime.spawn_blocking<int>([] { return 1; }, [&](BlockingOutcome<int>) { ran.set_value(); });
  await(done);
  // Polled, not timed: the thread leaves once its idle wait runs out.
  for (int i = 0; i < 2000 && runtime.blocking_threads() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(runtime.blocking_threads(), 0u);
}

}  // namespace tavrel

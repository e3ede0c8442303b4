#pragma once

// Stand-ins for the operating system's keep-awake request and start-at-login
// entry that record what the host asks of them.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"
#include "src/lib/keep_awake.h"

namespace tavrel::testing {

// Shared by every request a factory makes: the calls in order, across threads.
class AwakeRecorder {
 public:
  void record(const std::string& call) {
    {
      std::lock_guard guard(m_lock);
      m_calls.push_back(call);
    }
    m_changed.notify_all();
  }
  std::vector<std::string> calls() const {
    std::lock_guard guard(m_lock);
    return m_calls;
  }
  int requests_made() const {
    std::lock_guard guard(m_lock);
    return m_requests;
  }
  void count_request() {
    std::lock_guard guard(m_lock);
    ++m_requests;
  }
  // Waits (with a hang guard) until `count` calls named `call` were recorded.
  bool wait_for_calls(const std::string& call, size_t count) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(20), [&] {
      return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), call)) >= count;
    });
  }

  // While set, every hold() waits until the request is interrupted, as a
  // call to a system service that never answers would.
  void stall_holds() {
    std::lock_guard guard(m_lock);
    m_stall = true;
  }

  // While set, reachable() fails with this text, as on a machine without a
  // system bus.
  void make_unreachable(std::string why) {
    std::lock_guard guard(m_lock);
    m_unreachable = std::move(why);
  }

  SystemAwakeFactory factory() {
    return [this] {
      count_request();
      return std::make_unique<Request>(*this);
    };
  }

 private:
  class Request final : public os::SystemAwakeRequest {
   public:
    explicit Request(AwakeRecorder& recorder) : m_recorder(recorder) {}
    Status reachable() override {
      std::lock_guard guard(m_recorder.m_lock);
      if (m_recorder.m_unreachable.empty())
        return Status::ok();
      return make_error(m_recorder.m_unreachable);
    }
    Status hold() override {
      m_recorder.record("hold");
      std::unique_lock guard(m_recorder.m_lock);
      if (!m_recorder.m_stall)
        return Status::ok();
      m_recorder.m_changed.wait(guard, [this] { return m_interrupted; });
      return make_error("interrupted");
    }
    void interrupt() override {
      {
        std::lock_guard guard(m_recorder.m_lock);
        m_interrupted = true;
      }
      m_recorder.m_changed.notify_all();
    }
    Status release() override {
      m_recorder.record("release");
      return Status::ok();
    }

   private:
    AwakeRecorder& m_recorder;
    bool m_interrupted = false;  // Guarded by the recorder's lock.
  };

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_calls;
  int m_requests = 0;
  bool m_stall = false;
  std::string m_unreachable;
};

// A start-at-login entry in memory, which may be told to refuse changes.
class FakeStartAtLogin final : public os::StartAtLogin {
 public:
  struct State {
    bool enabled = false;
    bool refuse_changes = false;
    bool unreadable = false;
    std::vector<std::string> calls;
  };
  explicit FakeStartAtLogin(std::shared_ptr<State> state) : m_state(std::move(state)) {}

  Result<bool> is_enabled() override {
    m_state->calls.push_back("is_enabled");
    if (m_state->unreadable)
      return make_error("the settings cannot be read");
    return m_state->enabled;
  }
  Status enable() override { return change(true); }
  Status disable() override { return change(false); }

 private:
  Status change(bool on) {
    m_state->calls.push_back(on ? "enable" : "disable");
    if (m_state->refuse_changes)
      return make_error("the system refused the change");
    m_state->enabled = on;
    return Status::ok();
  }
  std::shared_ptr<State> m_state;
};

}  // namespace tavrel::testing

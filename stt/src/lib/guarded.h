#pragma once

// A value behind a mutex that remembers when a holder failed abruptly.
//
// Dictation shares a few small values between threads (the recording flag,
// the level source, each recording's sample buffer). When a thread leaves a
// lock because an exception is unwinding through it, the value may be half
// written, so the lock is marked poisoned: it stays usable, and every later
// holder is told, so that it can skip a write, report a level of 0 or drop an
// audio block instead of trusting the value.

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace tavrel::stt {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : m_value(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Lock {
   public:
    explicit Lock(Guarded& owner)
        : m_owner(&owner),
          m_lock(owner.m_mutex),
          m_exceptions_on_entry(std::uncaught_exceptions()) {}
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      // An exception that started while the lock was held means the holder
      // did not finish its work on the value.
      if (m_owner && m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_on_entry)
        m_owner->m_poisoned.store(true);
    }

    bool is_poisoned() const { return m_owner->m_poisoned.load(); }
    T& operator*() { return m_owner->m_value; }
    T* operator->() { return &m_owner->m_value; }

   private:
    Guarded* m_owner;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions_on_entry;
  };

  Lock lock() { return Lock(*this); }
  bool is_poisoned() const { return m_poisoned.load(); }

 private:
  std::mutex m_mutex;
  T m_value{};
  std::atomic<bool> m_poisoned{false};
};

}  // namespace tavrel::stt

#pragma once

// Channels between the dictation callers and the audio worker thread.
//
// `Channel` is unbounded with many senders and one receiver: the receiver
// learns that the channel is closed once every sender has gone, and a send
// fails once the receiver has gone. `OneShot` carries exactly one reply; its
// receiver learns when the sender was dropped without answering.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel::stt {

namespace detail {

template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace detail

template <typename T>
class Receiver;

template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : m_state(other.m_state) { attach(); }
  Sender(Sender&& other) noexcept : m_state(std::move(other.m_state)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues a value; false when the receiver has gone, in which case the value is dropped.
  bool send(T value) const {
    if (!m_state)
      return false;
    {
      std::lock_guard lock(m_state->mutex);
      if (!m_state->receiver_alive)
        return false;
      m_state->queue.push_back(std::move(value));
    }
    m_state->ready.notify_one();
    return true;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {
    attach();
  }

  void attach() {
    if (!m_state)
      return;
    std::lock_guard lock(m_state->mutex);
    ++m_state->senders;
  }

  void detach() {
    if (!m_state)
      return;
    bool last = false;
    {
      std::lock_guard lock(m_state->mutex);
      last = --m_state->senders == 0;
    }
    if (last)
      m_state->ready.notify_all();
    m_state.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    m_state = std::move(other.m_state);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Waits with no time limit for the next value; nothing once the channel is
  // closed (every sender gone) and drained.
  std::optional<T> receive() {
    if (!m_state)
      return std::nullopt;
    std::unique_lock lock(m_state->mutex);
    m_state->ready.wait(lock, [&] { return !m_state->queue.empty() || m_state->senders == 0; });
    if (m_state->queue.empty())
      return std::nullopt;
    T value = std::move(m_state->queue.front());
    m_state->queue.pop_front();
    return value;
  }

  // Releases the receiving end: later sends fail and queued values are dropped.
  void close() {
    if (!m_state)
      return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->receiver_alive = false;
      dropped.swap(m_state->queue);
    }
    m_state.reset();
    // The dropped values (and the reply ends they carry) are destroyed here,
    // outside the lock, so that their waiters wake up.
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

namespace detail {

template <typename T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_gone = false;
};

}  // namespace detail

template <typename T>
class OneShotReceiver;

// The answering end of a one-shot reply. Dropping it unanswered closes the reply.
template <typename T>
class OneShotSender {
 public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    drop();
    m_state = std::move(other.m_state);
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  ~OneShotSender() { drop(); }

  // Delivers the reply; a requester that has gone away simply never reads it.
  void send(T value) {
    if (!m_state)
      return;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->value = std::move(value);
      m_state->sender_gone = true;
    }
    m_state->ready.notify_all();
    m_state.reset();
  }

 private:
  template <typename U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot();

  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state)
      : m_state(std::move(state)) {}

  void drop() {
    if (!m_state)
      return;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->sender_gone = true;
    }
    m_state->ready.notify_all();
    m_state.reset();
  }

  std::shared_ptr<detail::OneShotState<T>> m_state;
};

enum class ReplyWait { Answered, Closed, TimedOut };

template <typename T>
class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver(const OneShotReceiver&) = delete;

  // Waits with no time limit; nothing when the sender was dropped unanswered.
  std::optional<T> wait() {
    std::unique_lock lock(m_state->mutex);
    m_state->ready.wait(lock, [&] { return m_state->sender_gone; });
    return std::move(m_state->value);
  }

  // Waits at most `limit`; the reply (if any) is left in place on a time-out.
  ReplyWait wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_state->mutex);
    if (!m_state->ready.wait_for(lock, limit, [&] { return m_state->sender_gone; }))
      return ReplyWait::TimedOut;
    return m_state->value ? ReplyWait::Answered : ReplyWait::Closed;
  }

 private:
  template <typename U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot();

  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state)
      : m_state(std::move(state)) {}

  std::shared_ptr<detail::OneShotState<T>> m_state;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace tavrel::stt

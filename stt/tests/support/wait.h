#pragma once

#include <chrono>
#include <thread>

namespace tavrel::stt::testing {

// Polls until the condition holds; false if it did not within the limit.
// A synchronisation aid, not a timing assertion: the limit is generous.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tavrel::stt::testing

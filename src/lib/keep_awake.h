#pragma once

// Keep-awake: while it is on, a thread of its own keeps asking the operating
// system to stay awake (os::SystemAwakeRequest), once at the start and again
// every 30 seconds, and withdraws the request when it ends. The switch is
// remembered in "desktop.json" of the state directory as exactly
// {"keep_awake":true} or {"keep_awake":false}.
//
// The thread sleeps on a condition variable, so stopping it (turning the
// switch off, or quitting) wakes it at once instead of waiting out its
// period; the event loop that asks for the stop is never held for long.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os.h"
#include "platform/result.h"

namespace tavrel {

inline constexpr std::chrono::milliseconds kKeepAwakePeriod{30000};
inline constexpr const char* kDesktopSettingsFile = "desktop.json";

// Makes the operating system's request; the platform's by default, a
// recording fake in tests.
using SystemAwakeFactory = std::function<std::unique_ptr<os::SystemAwakeRequest>()>;
SystemAwakeFactory platform_system_awake_factory();

// A running keep-awake thread. Destroying it stops the thread first.
class KeepAwakeThread {
 public:
  KeepAwakeThread(std::unique_ptr<os::SystemAwakeRequest> request,
                  std::chrono::milliseconds period);
  KeepAwakeThread(const KeepAwakeThread&) = delete;
  KeepAwakeThread& operator=(const KeepAwakeThread&) = delete;
  ~KeepAwakeThread();

  // Asks the thread to end, wakes it and waits until it has withdrawn the
  // request and ended. A second call does nothing.
  void stop();

 private:
  void run();

  // Owned here rather than by the thread, so that stop() may interrupt a
  // request that is still waiting for the system.
  std::unique_ptr<os::SystemAwakeRequest> m_request;
  std::chrono::milliseconds m_period;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop_requested = false;
  std::thread m_thread;
};

// The shared state: the thread while keep-awake is on, nothing while off.
struct KeepAwake {
  explicit KeepAwake(SystemAwakeFactory make_request = platform_system_awake_factory(),
                     std::chrono::milliseconds period = kKeepAwakePeriod)
      : make_request(std::move(make_request)), period(period) {}

  std::mutex lock;
  std::unique_ptr<KeepAwakeThread> thread;
  const SystemAwakeFactory make_request;
  const std::chrono::milliseconds period;
};

// Whether keep-awake is on.
bool get_keep_awake(KeepAwake& keep_awake);

// Turns keep-awake on or off, rewrites "desktop.json" in `state_dir` with the
// outcome (a failure to write is ignored) and answers whether it is on.
bool set_keep_awake(KeepAwake& keep_awake, bool enabled, const std::filesystem::path& state_dir);

// Start-up: turns keep-awake on when "desktop.json" says {"keep_awake":true}
// (other members ignored); anything else leaves it off, silently, and the
// file untouched.
void restore_keep_awake(KeepAwake& keep_awake, const std::filesystem::path& state_dir);

// Exit: stops the thread, without touching "desktop.json", so the choice
// outlives the run.
void stop_keep_awake(KeepAwake& keep_awake);

// Whether the text of "desktop.json" turns keep-awake on.
bool desktop_settings_turn_keep_awake_on(std::string_view text);

// Replaces "desktop.json" with the one-member object. The text goes to the
// sibling "desktop.json.tmp" first, flushed to the disk, and is renamed over
// the file, so a crash leaves either the old file or the new one.
Status write_desktop_settings(const std::filesystem::path& state_dir, bool keep_awake_on);

}  // namespace tavrel

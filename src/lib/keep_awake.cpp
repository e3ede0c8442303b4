#include "src/lib/keep_awake.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace tavrel {

namespace fs = std::filesystem;

namespace {

void report_request_failure(const char* what, const Status& status, bool& reported) {
  // A machine without a reachable system bus fails every period the same
  // way; one line per run of the thread says it without flooding stderr.
  if (status.is_ok() || reported)
    return;
  reported = true;
  std::fprintf(stderr, "[fernwick] keep-awake: could not %s: %s\n", what, status.error().c_str());
}

std::unique_ptr<KeepAwakeThread> start_keep_awake(KeepAwake& keep_awake,
                                                  std::unique_ptr<os::SystemAwakeRequest> request) {
  try {
    return std::make_unique<KeepAwakeThread>(std::move(request), keep_awake.period);
  } catch (const std::system_error& error) {
    // Without its thread the switch would say "on" and do nothing; the
    // program stops instead, as it does for any thread it cannot make.
    std::fprintf(stderr, "[fernwick] failed to spawn the keep-awake thread: %s\n", error.what());
    std::fflush(nullptr);
    std::abort();
  }
}

}  // namespace

SystemAwakeFactory platform_system_awake_factory() {
  return [] { return os::create_system_awake_request("Tavrel Dazaze", "Agents are working"); };
}

KeepAwakeThread::KeepAwakeThread(std::unique_ptr<os::SystemAwakeRequest> request,
                                 std::chrono::milliseconds period)
    : m_request(std::move(request)), m_period(period) {
  m_thread = std::thread([this] { run(); });
}

KeepAwakeThread::~KeepAwakeThread() {
  stop();
}

void KeepAwakeThread::stop() {
  {
    std::lock_guard guard(m_lock);
    m_stop_requested = true;
  }
  m_wake.notify_all();
  if (m_request)
    m_request->interrupt();
  if (m_thread.joinable())
    m_thread.join();
}

void KeepAwakeThread::run() {
  os::SystemAwakeRequest* request = m_request.get();
  bool reported = false;
  auto hold = [&] {
    if (!request)
      return;
    Status held = request->hold();
    // A hold cut short by stop() is no failure worth a line.
    std::lock_guard guard(m_lock);
    if (!m_stop_requested)
      report_request_failure("keep the system awake", held, reported);
  };
  hold();
  std::unique_lock guard(m_lock);
  while (!m_stop_requested) {
    guard.unlock();
    hold();
    guard.lock();
    // Woken at once by stop(); otherwise the request is renewed every period.
    m_wake.wait_for(guard, m_period, [this] { return m_stop_requested; });
  }
  guard.unlock();
  if (request) {
    bool release_reported = false;
    report_request_failure("let the system sleep again", request->release(), release_reported);
  }
}

bool get_keep_awake(KeepAwake& keep_awake) {
  std::lock_guard guard(keep_awake.lock);
  return keep_awake.thread != nullptr;
}

bool set_keep_awake(KeepAwake& keep_awake, bool enabled, const fs::path& state_dir) {
  std::lock_guard guard(keep_awake.lock);
  if (!enabled) {
    std::unique_ptr<KeepAwakeThread> running = std::move(keep_awake.thread);
    if (running)
      running->stop();
  } else if (!keep_awake.thread) {
    // A switch that says "on" while nothing can keep the machine awake
    // would be a lie: without the service (no system bus) it stays off.
    auto request = keep_awake.make_request();
    Status reachable = request ? request->reachable() : Status::ok();
    if (reachable.is_ok())
      keep_awake.thread = start_keep_awake(keep_awake, std::move(request));
    else
      std::fprintf(stderr, "[fernwick] keep-awake stays off: %s\n", reachable.error().c_str());
  }
  const bool on = keep_awake.thread != nullptr;
  // Written under the lock, so two calls never interleave their writes; a
  // failure leaves the answer as it is.
  (void)write_desktop_settings(state_dir, on);
  return on;
}

void restore_keep_awake(KeepAwake& keep_awake, const fs::path& state_dir) {
  std::ifstream in(state_dir / kDesktopSettingsFile, std::ios::binary);
  if (!in)
    return;
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof())
    return;
  if (!desktop_settings_turn_keep_awake_on(text.str()))
    return;
  std::lock_guard guard(keep_awake.lock);
  // At start the thread is made even when the service cannot be reached
  // yet (the system bus may come up later); it retries every period.
  if (!keep_awake.thread)
    keep_awake.thread = start_keep_awake(keep_awake, keep_awake.make_request());
}

void stop_keep_awake(KeepAwake& keep_awake) {
  std::unique_ptr<KeepAwakeThread> running;
  {
    std::lock_guard guard(keep_awake.lock);
    running = std::move(keep_awake.thread);
    if (running)
      running->stop();
  }
}

bool desktop_settings_turn_keep_awake_on(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object())
    return false;
  auto member = value.find("keep_awake");
  return member != value.end() && member->is_boolean() && member->get<bool>();
}

Status write_desktop_settings(const fs::path& state_dir, bool keep_awake_on) {
  std::error_code error;
  fs::create_directories(state_dir, error);
  const fs::path path = state_dir / kDesktopSettingsFile;
  fs::path temporary = path;
  temporary += ".tmp";
  // A sibling left by a crash in the middle of a write is stale: the
  // callers hold the keep-awake lock, so no one else is writing it now.
  fs::remove(temporary, error);
  auto created = os::create_file_exclusively(
      temporary, keep_awake_on ? R"({"keep_awake":true})" : R"({"keep_awake":false})");
  if (created.is_error())
    return make_error(created.error());
  if (created.value() == os::NewFile::AlreadyExists)
    return make_error("desktop.json.tmp could not be replaced");
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return make_error(error.message());
  }
  return Status::ok();
}

}  // namespace tavrel

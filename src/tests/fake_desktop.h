#pragma once

// A Desktop with no window system: it records what the host asks of it, so
// that the window, tray and command code can be tested without a display.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"

namespace tavrel::testing {

class FakeWindow final : public desktop::Window {
 public:
  // `on_destroyed` runs when a close goes through, as a real window's
  // destruction does: the desktop forgets the window.
  FakeWindow(desktop::WindowOptions options, std::vector<std::string>& log,
             std::function<void(FakeWindow*)> on_destroyed = {})
      : m_options(std::move(options)),
        m_log(log),
        m_current_url(m_options.url),
        m_on_destroyed(std::move(on_destroyed)) {}

  const std::string& label() const override { return m_options.label; }
  Status show() override {
    return record("show", [&] { m_visible = true; });
  }
  Status hide() override {
    return record("hide", [&] { m_visible = false; });
  }
  Status minimize() override {
    return record("minimize", [&] { m_minimized = true; });
  }
  Status unminimize() override {
    return record("unminimize", [&] { m_minimized = false; });
  }
  Status toggle_maximize() override {
    return record("toggle_maximize", [&] { m_maximized = !m_maximized; });
  }
  Status set_focus() override {
    return record("set_focus", [] {});
  }
  Status request_close() override {
    m_log.push_back(m_options.label + ".request_close");
    if (m_handler &&
        m_handler(desktop::WindowEvent::CloseRequested) == desktop::CloseDecision::Veto)
      return Status::ok();
    m_closed = true;
    if (m_on_destroyed)
      m_on_destroyed(this);
    if (m_handler)
      m_handler(desktop::WindowEvent::Destroyed);
    return Status::ok();
  }
  bool is_visible() const override { return m_visible; }
  bool is_minimized() const override { return m_minimized; }
  bool is_maximized() const override { return m_maximized; }
  bool is_focused() const override { return false; }
  std::string title() const override { return m_options.title; }
  Status start_move_drag() override {
    return record("start_move_drag", [] {});
  }
  Status evaluate_script(const std::string& script) override {
    m_log.push_back(m_options.label + ".evaluate_script " + script);
    return Status::ok();
  }
  std::string current_url() const override { return m_current_url; }
  void set_current_url(std::string url) { m_current_url = std::move(url); }
  void set_event_handler(desktop::WindowEventHandler handler) override {
    m_handler = std::move(handler);
  }

  const desktop::WindowOptions& options() const { return m_options; }
  desktop::WindowEventHandler& handler() { return m_handler; }
  bool closed() const { return m_closed; }

 private:
  template <typename F>
  Status record(const std::string& what, F change) {
    m_log.push_back(m_options.label + "." + what);
    change();
    return Status::ok();
  }
  desktop::WindowOptions m_options;
  std::vector<std::string>& m_log;
  std::string m_current_url;
  std::function<void(FakeWindow*)> m_on_destroyed;
  desktop::WindowEventHandler m_handler;
  bool m_visible = true, m_minimized = false, m_maximized = false, m_closed = false;
};

class FakeDesktop final : public desktop::Desktop {
 public:
  // Closures posted to the "event loop" run when run_posted() is called.
  // Posting is safe from any thread, as the real desktop's is: task
  // commands answer from the runtime's threads.
  void post(std::function<void()> closure) override {
    if (on_post)
      on_post();
    {
      std::lock_guard guard(m_posted_lock);
      m_posted.push_back(std::move(closure));
    }
    m_posted_ready.notify_all();
  }
  void run_posted() {
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard guard(m_posted_lock);
        if (m_posted.empty())
          return;
        f = std::move(m_posted.front());
        m_posted.pop_front();
      }
      f();
    }
  }
  // Plays the event loop until `done` holds or `limit` has passed: runs what
  // is posted, and waits for more in between. Returns whether `done` held.
  bool run_posted_until(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      run_posted();
      if (done())
        return true;
      std::unique_lock guard(m_posted_lock);
      if (!m_posted_ready.wait_until(guard, deadline, [this] { return !m_posted.empty(); }))
        return done();
    }
  }
  // The thread that made the desktop plays its event loop (run_posted).
  bool is_event_loop_thread() const override { return std::this_thread::get_id() == m_loop_thread; }
  int run(std::function<void()> on_ready, std::function<void(desktop::RunEvent)>) override {
    on_ready();
    return exit_code.value_or(0);
  }
  void request_exit(int code) override {
    log.push_back("request_exit " + std::to_string(code));
    exit_code = code;
  }
  Status register_scheme(const std::string& scheme, desktop::SchemeHandler) override {
    log.push_back("register_scheme " + scheme);
    return Status::ok();
  }
  void set_command_handler(desktop::CommandHandler) override {}
  Result<desktop::Window*> create_window(const desktop::WindowOptions& options) override {
    log.push_back("create_window " + options.label);
    if (windows.contains(options.label))
      return make_error("a window with the label " + options.label + " already exists");
    auto& w = windows[options.label] =
        std::make_unique<FakeWindow>(options, log, [this](FakeWindow* gone) {
          // Kept until the desktop goes, so that a test may still look at it.
          auto it = windows.find(gone->label());
          if (it != windows.end() && it->second.get() == gone) {
            destroyed_windows.push_back(std::move(it->second));
            windows.erase(it);
          }
        });
    return static_cast<desktop::Window*>(w.get());
  }
  desktop::Window* find_window(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  void emit(const std::string& event, const desktop::Json& payload) override {
    log.push_back("emit " + event + " " + payload.dump());
  }
  Status create_tray(const desktop::TrayOptions& options) override {
    log.push_back("create_tray");
    tray = options;
    return Status::ok();
  }
  void show_message_dialog(const desktop::MessageDialogOptions& options,
                           std::function<void(bool)> done) override {
    log.push_back("message_dialog " + options.message);
    done(dialog_answer);
  }
  void show_file_dialog(
      const desktop::FileDialogOptions& options,
      std::function<void(std::optional<std::vector<std::string>>)> done) override {
    log.push_back(std::string("file_dialog ") +
                  (options.target == desktop::FileDialogTarget::Folder ? "folder" : "files"));
    last_file_dialog = options;
    if (hold_file_dialogs)
      held_file_dialogs.push_back(std::move(done));
    else
      done(file_answer);
  }
  Status open_url(const std::string& url) override {
    log.push_back("open_url " + url);
    if (fail_open_url)
      return make_error("no handler for " + url);
    return Status::ok();
  }
  std::optional<std::filesystem::path> resource_dir() const override { return resources; }

  FakeWindow* fake_window(const std::string& label) { return windows.at(label).get(); }

  // Answers a command as the bridge would, returning what reached the page.
  desktop::CommandRequest make_request(const std::string& command, desktop::Json arguments,
                                       std::vector<desktop::CommandAnswer>& answers) {
    desktop::Responder responder(
        [this](std::function<void()> f) { post(std::move(f)); },
        [&answers](desktop::CommandAnswer a) { answers.push_back(std::move(a)); });
    return desktop::CommandRequest{command, std::move(arguments), "main", "tavrel://localhost/",
                                   std::move(responder)};
  }

  std::vector<std::string> log;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::vector<std::unique_ptr<FakeWindow>> destroyed_windows;
  std::optional<desktop::TrayOptions> tray;
  std::optional<int> exit_code;
  std::optional<std::filesystem::path> resources;
  bool dialog_answer = true;
  bool fail_open_url = false;
  std::optional<std::vector<std::string>> file_answer;
  // While set, file dialogs stay "open": their completions wait here until
  // the test calls (or drops) them.
  bool hold_file_dialogs = false;
  std::vector<std::function<void(std::optional<std::vector<std::string>>)>> held_file_dialogs;
  std::optional<desktop::FileDialogOptions> last_file_dialog;
  // Called on the posting thread at every post, before the closure is
  // queued; set it before any other thread may post.
  std::function<void()> on_post;

 private:
  std::thread::id m_loop_thread = std::this_thread::get_id();
  std::mutex m_posted_lock;
  std::condition_variable m_posted_ready;
  std::deque<std::function<void()>> m_posted;
};

}  // namespace tavrel::testing

// The logind inhibitor against a real D-Bus daemon: a private bus stands in
// for the system bus, and a small service on it plays logind's Inhibit call,
// handing out one end of a pipe as logind hands out its inhibitor.

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/tests/test_support.h"

namespace tavrel::os {

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="pipe_fd" direction="out"/>
    </method>
  </interface>
</node>)";

// logind on a private bus, served from a thread of its own.
class FakeLogind {
 public:
  struct Call {
    std::string what, who, why, mode;
    int read_end;  // Sees end-of-file once every copy of the handed-out end is closed.
  };

  enum class Answer { AtOnce, Never };

  explicit FakeLogind(const std::string& address, Answer answer = Answer::AtOnce)
      : m_answer(answer) {
    m_thread = std::thread([this, address] { serve(address); });
    std::unique_lock guard(m_lock);
    m_ready_changed.wait(guard, [this] { return m_ready; });
  }
  ~FakeLogind() {
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        m_loop);
    m_thread.join();
    for (const auto& call : m_calls)
      ::close(call.read_end);
  }

  std::vector<Call> calls() {
    std::lock_guard guard(m_lock);
    return m_calls;
  }

  // Waits (with a hang guard) until a call is being held unanswered.
  bool wait_for_stalled_call() {
    std::unique_lock guard(m_lock);
    return m_stalled_changed.wait_for(guard, std::chrono::seconds(20),
                                      [this] { return !m_stalled.empty(); });
  }

 private:
  void serve(const std::string& address) {
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeLogind::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (owned)
      g_variant_unref(owned);
    {
      std::lock_guard guard(m_lock);
      m_ready = true;
    }
    m_ready_changed.notify_all();
    g_main_loop_run(m_loop);
    for (GDBusMethodInvocation* invocation : m_stalled)
      g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "gone");
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* logind = static_cast<FakeLogind*>(self);
    const gchar *what, *who, *why, *mode;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    if (logind->m_answer == Answer::Never) {
      // A logind that hangs: the call is kept and answered only at the end.
      std::lock_guard guard(logind->m_lock);
      logind->m_stalled.push_back(invocation);
      logind->m_stalled_changed.notify_all();
      return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "pipe");
      return;
    }
    // The call is on record before its answer leaves: the caller may look
    // at the calls as soon as its hold() returns, which can be before this
    // thread runs again.
    {
      std::lock_guard guard(logind->m_lock);
      logind->m_calls.push_back({what, who, why, mode, ends[0]});
    }
    GUnixFDList* list = g_unix_fd_list_new();
    gint index = g_unix_fd_list_append(list, ends[1], nullptr);
    ::close(ends[1]);
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index),
                                                            list);
    g_object_unref(list);
  }

  std::thread m_thread;
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  std::mutex m_lock;
  std::condition_variable m_ready_changed;
  bool m_ready = false;
  std::vector<Call> m_calls;
  Answer m_answer;
  std::condition_variable m_stalled_changed;
  std::vector<GDBusMethodInvocation*> m_stalled;
};

// Whether every holder of the handed-out end has let go (the read end hangs up).
bool released(int read_end) {
  pollfd watch{read_end, POLLIN, 0};
  return ::poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP);
}

// Waits (with a hang guard) until the daemon's copies are gone as well.
bool wait_released(int read_end) {
  pollfd watch{read_end, POLLIN, 0};
  return ::poll(&watch, 1, 20000) == 1 && (watch.revents & POLLHUP);
}

class SystemBus : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(m_bus);
    m_address = g_test_dbus_get_bus_address(m_bus);
    m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", m_address);
  }
  void TearDown() override {
    g_test_dbus_down(m_bus);
    g_object_unref(m_bus);
  }

  GTestDBus* m_bus = nullptr;
  std::string m_address;
  testing::ScopedEnvironment m_environment;
};

}  // namespace

TEST_F(SystemBus, TheInhibitorIsHeldUntilReleased) {
  FakeLogind logind(m_address);
  auto request = create_system_awake_request("Tavrel Dazaze", "Agents are working");
  ASSERT_TRUE(request->hold().is_ok());
  // Renewals keep the one inhibitor: logind is asked once.
  ASSERT_TRUE(request->hold().is_ok());
  auto calls = logind.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "idle:sleep");
  EXPECT_EQ(calls[0].who, "Tavrel Dazaze");
  EXPECT_EQ(calls[0].why, "Agents are working");
  EXPECT_EQ(calls[0].mode, "block");
  EXPECT_FALSE(released(calls[0].read_end)) << "held while keep-awake is on";

  ASSERT_TRUE(request->release().is_ok());
  EXPECT_TRUE(wait_released(calls[0].read_end));
  // A second release is harmless; a new hold takes a new inhibitor.
  EXPECT_TRUE(request->release().is_ok());
  ASSERT_TRUE(request->hold().is_ok());
  calls = logind.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(released(calls[1].read_end));
  request.reset();
  EXPECT_TRUE(wait_released(calls[1].read_end)) << "dropping the request releases it";
}

TEST_F(SystemBus, AnInterruptEndsARequestThatLogindLeavesWaiting) {
  FakeLogind logind(m_address, FakeLogind::Answer::Never);
  auto request = create_system_awake_request("Tavrel Dazaze", "Agents are working");
  auto held = std::async(std::launch::async, [&] { return request->hold(); });
  ASSERT_TRUE(logind.wait_for_stalled_call());
  request->interrupt();
  Status outcome = held.get();
  ASSERT_TRUE(outcome.is_error());
  // Cut short by the interrupt, not by the call's own time limit.
  EXPECT_NE(outcome.error().find("cancelled"), std::string::npos) << outcome.error();
  EXPECT_TRUE(request->hold().is_error()) << "an interrupted request stays ended";
  EXPECT_TRUE(request->release().is_ok());
}

TEST_F(SystemBus, WithoutLogindTheRequestFailsWithAReason) {
  // The bus answers, but nobody owns logind's name.
  auto request = create_system_awake_request("Tavrel Dazaze", "Agents are working");
  Status held = request->hold();
  ASSERT_TRUE(held.is_error());
  EXPECT_TRUE(held.error().starts_with("logind refused the inhibitor: ")) << held.error();
  EXPECT_TRUE(request->release().is_ok());
}

TEST(SystemAwakeRequest, WithoutASystemBusTheRequestFailsWithAReason) {
  testing::ScopedEnvironment environment;
  environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavrel-system-bus");
  auto request = create_system_awake_request("Tavrel Dazaze", "Agents are working");
  for (Status status : {request->reachable(), request->hold()}) {
    ASSERT_TRUE(status.is_error());
    EXPECT_TRUE(status.error().starts_with("the system bus is not reachable: ")) << status.error();
  }
}

}  // namespace tavrel::os

// Keep-awake on Linux: an idle and sleep inhibitor of systemd-logind.
//
// logind hands out an inhibitor as a file descriptor: the system stays awake
// for as long as any process holds it open. Holding the descriptor is the
// whole request, so hold() only takes it when it is not held yet, and
// release() closes it.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <utility>

#include "platform/linux/glib_holders.h"
#include "platform/os.h"

namespace tavrel::os {

namespace {

constexpr int kCallTimeoutMs = 5000;

class LogindInhibitor final : public SystemAwakeRequest {
 public:
  LogindInhibitor(std::string who, std::string why)
      : m_who(std::move(who)), m_why(std::move(why)), m_cancellable(g_cancellable_new()) {}
  ~LogindInhibitor() override { (void)release(); }

  void interrupt() override { g_cancellable_cancel(m_cancellable.get()); }

  Status reachable() override {
    TRY_ASSIGN(auto bus, connect_to_system_bus());
    (void)g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return Status::ok();
  }

  Status hold() override {
    if (m_fd.is_open())
      return Status::ok();
    TRY_ASSIGN(m_fd, take_inhibitor());
    return Status::ok();
  }

  Status release() override {
    if (!m_fd.is_open())
      return Status::ok();
    // Closed here rather than by the holder, so that a failed close is told.
    if (::close(m_fd.release()) != 0)
      return make_error(last_error_text());
    return Status::ok();
  }

 private:
  // A connection of our own rather than the process's shared one: the
  // shared system bus connection ends the whole program when the bus goes
  // away, and a keep-awake switch must never do that.
  Result<glib::ObjectRef<GDBusConnection>> connect_to_system_bus() const {
    glib::ErrorHolder error;
    glib::StringHolder address{
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, m_cancellable.get(), &error.error)};
    if (!address)
      return make_error("no system bus: " + error.text());
    glib::ObjectRef<GDBusConnection> bus{g_dbus_connection_new_for_address_sync(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_cancellable.get(), &error.error)};
    if (!bus.get())
      return make_error("the system bus is not reachable: " + error.text());
    return bus;
  }

  Result<UniqueFd> take_inhibitor() const {
    TRY_ASSIGN(auto bus, connect_to_system_bus());
    glib::ErrorHolder error;

    GUnixFDList* returned_fds = nullptr;
    glib::VariantHolder reply{g_dbus_connection_call_with_unix_fd_list_sync(
        bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle:sleep", m_who.c_str(), m_why.c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &returned_fds,
        m_cancellable.get(), &error.error)};
    glib::ObjectRef<GUnixFDList> fds{returned_fds};
    (void)g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply)
      return make_error("logind refused the inhibitor: " + error.text());
    gint32 index = -1;
    g_variant_get(reply.get(), "(h)", &index);
    if (!fds.get())
      return make_error("logind answered without a file descriptor");
    // The list keeps its own descriptor; this one is a close-on-exec copy,
    // so the local server never inherits the inhibitor.
    UniqueFd fd(g_unix_fd_list_get(fds.get(), index, &error.error));
    if (!fd.is_open())
      return make_error("logind's file descriptor is unusable: " + error.text());
    return fd;
  }

  std::string m_who;
  std::string m_why;
  glib::ObjectRef<GCancellable> m_cancellable;
  UniqueFd m_fd;
};

}  // namespace

std::unique_ptr<SystemAwakeRequest> create_system_awake_request(const std::string& who,
                                                                const std::string& why) {
  return std::make_unique<LogindInhibitor>(who, why);
}

}  // namespace tavrel::os

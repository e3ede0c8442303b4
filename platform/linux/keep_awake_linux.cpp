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

#include "platform/os.h"

namespace tavrel::os {

namespace {

constexpr int kCallTimeoutMs = 5000;

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error)
      g_error_free(error);
  }
  std::string text(const char* fallback) const { return error ? error->message : fallback; }
};

template <typename T>
struct GObjectHolder {
  T* object = nullptr;
  GObjectHolder() = default;
  explicit GObjectHolder(T* adopted) : object(adopted) {}
  GObjectHolder(GObjectHolder&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
  GObjectHolder(const GObjectHolder&) = delete;
  GObjectHolder& operator=(const GObjectHolder&) = delete;
  ~GObjectHolder() {
    if (object)
      g_object_unref(object);
  }
};

struct GVariantHolder {
  GVariant* value = nullptr;
  ~GVariantHolder() {
    if (value)
      g_variant_unref(value);
  }
};

struct GCharHolder {
  gchar* text = nullptr;
  ~GCharHolder() { g_free(text); }
};

class LogindInhibitor final : public SystemAwakeRequest {
 public:
  LogindInhibitor(std::string who, std::string why)
      : m_who(std::move(who)), m_why(std::move(why)), m_cancellable(g_cancellable_new()) {}
  ~LogindInhibitor() override {
    (void)release();
    g_object_unref(m_cancellable);
  }

  void interrupt() override { g_cancellable_cancel(m_cancellable); }

  Status reachable() override {
    TRY_ASSIGN(auto bus, connect_to_system_bus());
    (void)g_dbus_connection_close_sync(bus.object, nullptr, nullptr);
    return Status::ok();
  }

  Status hold() override {
    if (m_fd >= 0)
      return Status::ok();
    auto fd = take_inhibitor();
    if (fd.is_error())
      return make_error(fd.error());
    m_fd = fd.value();
    return Status::ok();
  }

  Status release() override {
    if (m_fd < 0)
      return Status::ok();
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
      return make_error(last_error_text());
    return Status::ok();
  }

 private:
  // A connection of our own rather than the process's shared one: the
  // shared system bus connection ends the whole program when the bus goes
  // away, and a keep-awake switch must never do that.
  Result<GObjectHolder<GDBusConnection>> connect_to_system_bus() const {
    GErrorHolder error;
    GCharHolder address{
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, m_cancellable, &error.error)};
    if (!address.text)
      return make_error("no system bus: " + error.text("unknown error"));
    GObjectHolder<GDBusConnection> bus{g_dbus_connection_new_for_address_sync(
        address.text,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_cancellable, &error.error)};
    if (!bus.object)
      return make_error("the system bus is not reachable: " + error.text("unknown error"));
    return bus;
  }

  Result<int> take_inhibitor() const {
    TRY_ASSIGN(auto bus, connect_to_system_bus());
    GErrorHolder error;

    GUnixFDList* returned_fds = nullptr;
    GVariantHolder reply{g_dbus_connection_call_with_unix_fd_list_sync(
        bus.object, "org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "idle:sleep", m_who.c_str(), m_why.c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &returned_fds,
        m_cancellable, &error.error)};
    GObjectHolder<GUnixFDList> fds{returned_fds};
    (void)g_dbus_connection_close_sync(bus.object, nullptr, nullptr);
    if (!reply.value)
      return make_error("logind refused the inhibitor: " + error.text("unknown error"));
    gint32 index = -1;
    g_variant_get(reply.value, "(h)", &index);
    if (!fds.object)
      return make_error("logind answered without a file descriptor");
    // The list keeps its own descriptor; this one is a close-on-exec copy,
    // so the local server never inherits the inhibitor.
    int fd = g_unix_fd_list_get(fds.object, index, &error.error);
    if (fd < 0)
      return make_error("logind's file descriptor is unusable: " + error.text("unknown error"));
    return fd;
  }

  std::string m_who;
  std::string m_why;
  GCancellable* m_cancellable;
  int m_fd = -1;
};

}  // namespace

std::unique_ptr<SystemAwakeRequest> create_system_awake_request(const std::string& who,
                                                                const std::string& why) {
  return std::make_unique<LogindInhibitor>(who, why);
}

}  // namespace tavrel::os

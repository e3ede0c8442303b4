#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/os.h"

namespace tavrel::desktop::linux_backend {

namespace {

using Json = nlohmann::json;

// A later start's message is a few arguments; anything larger is refused
// rather than buffered without bound.
constexpr size_t kMaxMessageBytes = size_t{256} * 1024;

bool is_private_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 077) == 0;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path)
    return make_error("the instance socket path is too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// What became of one attempt to hand this start over.
struct Handover {
  enum class Outcome {
    Acknowledged,  // The running instance answered "ok".
    NotListening,  // Nothing takes connections on the socket (yet, or any more).
    HolderEnded,   // The instance took the message and closed without an answer.
  };
  Outcome outcome;
  std::string reason;  // Why it was not acknowledged.
};

// Sends the handover once and waits for the running instance's "ok".
Result<Handover> send_handover(const sockaddr_un& address, const std::string& text) {
  os::UniqueFd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = socket_fd.get();
  if (fd < 0)
    return make_error(os::last_error_text());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return Handover{Handover::Outcome::NotListening, os::last_error_text()};
  // The arguments go only to an instance of this same user.
  ucred peer{};
  socklen_t peer_length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_length) != 0 ||
      peer.uid != ::getuid())
    return make_error("the instance socket belongs to another user");
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  size_t sent = 0;
  int send_error = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      send_error = errno;
      break;
    }
    sent += static_cast<size_t>(n);
  }
  char reply[8] = {};
  ssize_t got = -1;
  int receive_error = 0;
  if (sent == text.size()) {
    got = ::recv(fd, reply, sizeof reply - 1, 0);
    if (got < 0)
      receive_error = errno;
  }
  socket_fd.reset();
  if (got > 0)
    return Handover{Handover::Outcome::Acknowledged, {}};
  // An instance that is ending still holds its socket until its last thread
  // is gone: the kernel takes the connection, and the close (or, with the
  // message unread, a reset) comes instead of an answer.
  const bool ended =
      got == 0 || receive_error == ECONNRESET || send_error == EPIPE || send_error == ECONNRESET;
  if (ended)
    return Handover{Handover::Outcome::HolderEnded, "the running instance ended"};
  return make_error("the running instance did not acknowledge this start");
}

struct Client {
  os::UniqueFd fd;
  std::string buffer;
  std::function<void(InstanceHandover)>* on_handover;
};

gboolean on_client_readable(gint fd, GIOCondition, gpointer data) {
  auto* client = static_cast<Client*>(data);
  char chunk[4096];
  ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR))
    return G_SOURCE_CONTINUE;
  bool finished = got <= 0;
  if (got > 0)
    client->buffer.append(chunk, static_cast<size_t>(got));
  auto newline = client->buffer.find('\n');
  if (newline == std::string::npos && !finished && client->buffer.size() <= kMaxMessageBytes)
    return G_SOURCE_CONTINUE;

  if (newline != std::string::npos) {
    Json message = Json::parse(client->buffer.substr(0, newline), nullptr, false);
    InstanceHandover handover;
    if (message.is_object()) {
      if (auto a = message.find("arguments"); a != message.end() && a->is_array()) {
        for (const auto& item : *a) {
          if (item.is_string())
            handover.arguments.push_back(item.get<std::string>());
        }
      }
      if (auto w = message.find("working_folder"); w != message.end() && w->is_string())
        handover.working_folder = w->get<std::string>();
    }
    ::send(fd, "ok\n", 3, MSG_NOSIGNAL);
    if (*client->on_handover)
      (*client->on_handover)(std::move(handover));
  }
  delete client;
  return G_SOURCE_REMOVE;
}

gboolean on_listen_readable(gint listen_fd, GIOCondition, gpointer data) {
  auto* on_handover = static_cast<std::function<void(InstanceHandover)>*>(data);
  os::UniqueFd accepted(::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  const int fd = accepted.get();
  if (fd < 0)
    return G_SOURCE_CONTINUE;
  // Only a start by the same user may bring the window forward. The folder
  // is private already; the peer check holds even if it were not.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
    return G_SOURCE_CONTINUE;
  auto* client = new Client{std::move(accepted), {}, on_handover};
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_client_readable,
                client);
  return G_SOURCE_CONTINUE;
}

}  // namespace

InstanceLock::InstanceLock(os::UniqueFd lock_fd, os::UniqueFd listen_fd,
                           std::filesystem::path socket_path)
    : m_lock_fd(std::move(lock_fd)),
      m_listen_fd(std::move(listen_fd)),
      m_socket_path(std::move(socket_path)) {}

InstanceLock::~InstanceLock() {
  if (m_watch)
    g_source_remove(m_watch);
  // The socket is removed before the lock is let go: the next start to take
  // the lock makes its socket at the same path, and must not lose it to this
  // unlink.
  if (m_listen_fd.is_open()) {
    m_listen_fd.reset();
    ::unlink(m_socket_path.c_str());
  }
  m_lock_fd.reset();
}

void InstanceLock::listen(std::function<void(InstanceHandover)> on_handover) {
  m_on_handover = std::move(on_handover);
  m_watch = g_unix_fd_add(m_listen_fd.get(), G_IO_IN, on_listen_readable, &m_on_handover);
}

Result<std::filesystem::path> instance_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (is_private_folder(runtime))
      return std::filesystem::path(runtime);
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path cache =
      std::filesystem::path(home && *home ? home : ".") / ".cache" / "tavrel-instance";
  std::error_code error;
  std::filesystem::create_directories(cache, error);
  ::chmod(cache.c_str(), 0700);
  if (!is_private_folder(cache))
    return make_error("no private folder for the instance lock: " + cache.string());
  return cache;
}

namespace {

// Opens the lock file without following a link and without blocking on
// anything that is not a regular file (a FIFO put there would hang).
Result<os::UniqueFd> open_lock_file(const std::filesystem::path& path) {
  os::UniqueFd fd(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.is_open())
    return make_error(os::last_error_text());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return make_error("the instance lock is not a regular file: " + path.string());
  return fd;
}

// The running instance's socket as its lock file names it; empty while it
// has not written it yet.
std::string socket_named_in(int lock_fd) {
  char buffer[sizeof(sockaddr_un::sun_path) + 2] = {};
  ssize_t got = ::pread(lock_fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0)
    return {};
  std::string text(buffer, static_cast<size_t>(got));
  auto newline = text.find('\n');
  if (newline == std::string::npos)
    return {};  // Still being written, or not ours.
  text.resize(newline);
  if (text.empty() || text.front() != '/')
    return {};
  return text;
}

}  // namespace

Result<std::optional<std::unique_ptr<InstanceLock>>> acquire_instance(
    const std::string& application_id, const std::filesystem::path& state_folder,
    const InstanceHandover& handover) {
  TRY_ASSIGN(auto folder, instance_folder());
  // The lock lives in the state directory, so that two starts that share it
  // find each other whatever their environment says (another runtime folder,
  // or none). Without a usable state directory, the user's runtime folder
  // holds it instead. The lock file names the running instance's socket.
  std::filesystem::path lock_path = folder / (application_id + ".lock");
  if (!state_folder.empty()) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(state_folder, error);
    // The probe's descriptor closes at the end of the test: only whether the
    // file opens matters here.
    if (open_lock_file((error ? state_folder : absolute) / kInstanceLockName).is_ok())
      lock_path = (error ? state_folder : absolute) / kInstanceLockName;
  }
  // One socket per lock: several state directories may share a runtime folder.
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016zx", std::hash<std::string>{}(lock_path.string()));
  auto socket_path = folder / (application_id + "-" + tag + ".sock");
  TRY_ASSIGN(auto address, socket_address(socket_path));
  Json message = {{"arguments", handover.arguments}, {"working_folder", handover.working_folder}};
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";

  // The lock is asked for again after every handover that found nobody to
  // take it: right after its start the running instance may not listen yet,
  // and an instance that is ending keeps the lock a moment longer than its
  // answers. Either way a few seconds settle it.
  os::UniqueFd lock_fd;
  for (int attempt = 0;; ++attempt) {
    TRY_ASSIGN(lock_fd, open_lock_file(lock_path));
    if (::flock(lock_fd.get(), LOCK_EX | LOCK_NB) == 0)
      break;
    int error = errno;
    std::string running_socket = socket_named_in(lock_fd.get());
    lock_fd.reset();
    if (error != EWOULDBLOCK)
      return make_error(os::error_text(error));
    Handover handed{Handover::Outcome::NotListening, "the running instance names no socket yet"};
    if (!running_socket.empty()) {
      if (auto running = socket_address(running_socket); running.is_ok()) {
        TRY_ASSIGN(handed, send_handover(running.value(), text));
      }
    }
    if (handed.outcome == Handover::Outcome::Acknowledged)
      return std::optional<std::unique_ptr<InstanceLock>>();
    if (attempt == 49)
      return make_error("the running instance does not answer: " + handed.reason);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // We hold the lock, so a socket file left by a crashed run is stale.
  ::unlink(socket_path.c_str());
  os::UniqueFd listen_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listen_fd.is_open() ||
      ::bind(listen_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(sockaddr_un)) != 0 ||
      ::listen(listen_fd.get(), 16) != 0)
    return make_error(os::last_error_text());
  ::chmod(socket_path.c_str(), 0600);
  // Only now, with the socket listening, does the lock file name it.
  const std::string named = socket_path.string() + "\n";
  if (::ftruncate(lock_fd.get(), 0) != 0 ||
      ::pwrite(lock_fd.get(), named.data(), named.size(), 0) !=
          static_cast<ssize_t>(named.size())) {
    std::string error = os::last_error_text();
    listen_fd.reset();
    ::unlink(socket_path.c_str());
    return make_error("could not name the instance socket in its lock: " + error);
  }
  return std::optional<std::unique_ptr<InstanceLock>>(
      std::make_unique<InstanceLock>(std::move(lock_fd), std::move(listen_fd), socket_path));
}

}  // namespace tavrel::desktop::linux_backend

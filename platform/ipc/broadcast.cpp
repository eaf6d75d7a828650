/*
 * Posts one datagram to each listener socket found in the runtime folder and reports how the sends
 * went. Broadcaster::post encodes the message, scans the folder and hands each socket of this user
 * to try_send, whose Outcome decides what is counted and whether the socket file is removed. The
 * set of congested paths, guarded by the mutex, carries over from post to post, so a listener that
 * was full last time gets no wait. post_message adds name registration and one process-wide
 * Broadcaster that keeps this memory between calls.
 */
#include "platform/ipc/broadcast.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc/ipc_error.hpp"
#include "platform/ipc/message_registry.hpp"
#include "platform/ipc/runtime_dir.hpp"
#include "platform/ipc/unique_fd.hpp"

namespace qp::platform::ipc {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

enum class Outcome { Delivered, Full, Stale, Gone };

Outcome try_send(const std::string& path, const std::string& datagram, Clock::time_point deadline,
                 bool may_wait) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its closing NUL, since the copy below takes size() + 1 bytes.
  if (path.size() >= sizeof addr.sun_path) return Outcome::Gone;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  UniqueFd s(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Without a socket nothing is known about the listener, so its file must stay: this counts as a
  // drop, not as stale.
  if (!s) return Outcome::Full;
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A refused connection means the socket file exists but no process is bound to it; only this
    // result lets post unlink the file.
    if (errno == ECONNREFUSED) return Outcome::Stale;
    return errno == EAGAIN ? Outcome::Full : Outcome::Gone;
  }
  for (;;) {
    if (::send(s.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
      return Outcome::Delivered;
    if (errno == EINTR) continue;
    if (errno == ECONNREFUSED) return Outcome::Stale;
    if (errno != EAGAIN || !may_wait) return errno == EAGAIN ? Outcome::Full : Outcome::Gone;
    // The time left shrinks across listeners because they share one deadline: if the first full
    // one uses 15 of 20 ms, the next has at most 5. A remainder below 1 ms rounds to 0 and ends
    // the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Outcome::Full;
    pollfd p{s.get(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 && errno != EINTR) return Outcome::Full;
  }
}

}  // namespace

Broadcaster::Broadcaster(fs::path runtime) : runtime_(std::move(runtime)) {}

PostResult Broadcaster::post(const Message& m) {
  // Encoding comes first, so a bad message throws before any folder or socket is touched.
  const std::string datagram = encode_message(m);
  const fs::path dir = listeners_dir(runtime_.empty() ? runtime_dir() : runtime_);
  const auto deadline = Clock::now() + patience;
  const uid_t me = ::geteuid();

  std::lock_guard lock(mutex_);
  PostResult result;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".sock") continue;
    const std::string path = p.string();
    struct stat st {};
    // lstat does not follow symbolic links, so a link named like a socket is skipped, as is
    // anything owned by another user.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != me) continue;
    const bool was_congested = congested_.count(path) != 0;
    switch (try_send(path, datagram, deadline, !was_congested)) {
      case Outcome::Delivered:
        ++result.delivered;
        congested_.erase(path);
        break;
      case Outcome::Full:
        ++result.dropped;
        congested_.insert(path);
        break;
      case Outcome::Stale:
        if (::unlink(path.c_str()) == 0) ++result.stale_removed;
        congested_.erase(path);
        break;
      // A socket that vanished during the scan or failed in another way enters no count.
      case Outcome::Gone:
        congested_.erase(path);
        break;
    }
  }
  return result;
}

PostResult post_message(std::string_view name, std::uint64_t wparam, std::int64_t lparam, std::string_view text) {
  static Broadcaster shared;
  Message m;
  m.name = std::string(name);
  // A name the registry refuses gives id 0. If it is empty or too long, post then throws; one with
  // a line break is still sent.
  m.id = register_window_message(name);
  m.wparam = wparam;
  m.lparam = lparam;
  m.text = std::string(text);
  return shared.post(m);
}

}  // namespace qp::platform::ipc

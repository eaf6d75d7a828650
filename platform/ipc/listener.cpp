/*
 * Binds a uniquely named datagram socket and hands out the messages that pass every check. The
 * constructor sets the socket's options before binding, because datagrams can arrive as soon as
 * the name exists. wait then takes datagrams one by one, testing completeness, sender, layout and
 * name in that order, and sleeps in poll only when the queue is empty. A non-empty path_ means
 * this object owns the socket file and must unlink it, so moves empty it in the source.
 */
#include "platform/ipc/listener.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/ipc/credentials.hpp"
#include "platform/ipc/ipc_error.hpp"
#include "platform/ipc/name_table.hpp"
#include "platform/ipc/runtime_dir.hpp"

namespace qp::platform::ipc {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Gives 16 hex digits, four from the low 16 bits of each random number, lowest digit first: 0x12AB
// adds "ba21".
std::string random_tag() {
  std::random_device rd;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 4; ++i) {
    unsigned v = rd();
    for (int j = 0; j < 4; ++j, v >>= 4) tag += kDigits[v & 0xF];
  }
  return tag;
}

}  // namespace

Listener::Listener(std::vector<std::string> names) : Listener(std::move(names), runtime_dir()) {}

Listener::Listener(std::vector<std::string> names, fs::path runtime)
    : names_(std::move(names)), uid_(::geteuid()) {
  const fs::path dir = listeners_dir(runtime);
  fd_.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd_) throw_errno("cannot create a listening socket", errno);
  const int on = 1;
  // This must precede bind, or an early datagram could arrive without credentials and be rejected.
  if (::setsockopt(fd_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
    throw_errno("cannot ask for sender credentials", errno);
  const int rcvbuf = 1 << 20;
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);  // best effort

  for (int attempt = 0;; ++attempt) {
    const fs::path p = dir / (std::to_string(::getpid()) + "-" + random_tag() + ".sock");
    const std::string s = p.string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (s.size() >= sizeof addr.sun_path) throw IpcError("socket path too long: " + s, ErrorKind::limit);
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      path_ = p;
      return;
    }
    // Only a name clash is retried, with a fresh tag each time; the ninth failure throws.
    if (errno != EADDRINUSE || attempt >= 8) throw_errno("cannot bind " + s, errno);
  }
}

Listener::~Listener() { unbind(); }

// Emptying the source's path keeps its destructor from unlinking the socket that now belongs to
// this object.
Listener::Listener(Listener&& o) noexcept
    : names_(std::move(o.names_)), path_(std::exchange(o.path_, {})), fd_(std::move(o.fd_)),
      uid_(o.uid_), rejected_(o.rejected_) {}

Listener& Listener::operator=(Listener&& o) noexcept {
  if (this != &o) {
    unbind();
    names_ = std::move(o.names_);
    path_ = std::exchange(o.path_, {});
    fd_ = std::move(o.fd_);
    uid_ = o.uid_;
    rejected_ = o.rejected_;
  }
  return *this;
}

// Also serves move assignment, which must drop its own socket before taking over another. A second
// call finds no path and unlinks nothing.
void Listener::unbind() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  fd_.reset();
}

bool Listener::wanted(const Message& m) const {
  return names_.empty() ||
         std::any_of(names_.begin(), names_.end(), [&](const std::string& n) { return same_name(n, m.name); });
}

std::optional<Message> Listener::wait(std::chrono::milliseconds timeout) {
  if (!fd_) return std::nullopt;
  // Negative timeouts count as zero. The deadline is set once, so rejected datagrams and repeated
  // polls do not restart the timeout.
  const auto deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  // The largest valid datagram has 30 + 255 + 32768 = 33053 bytes, so one that does not fit here
  // cannot be a message.
  std::string buf(64 * 1024, '\0');
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct ucred)) + 64];
  for (;;) {
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    // recvmsg overwrites the header's lengths and flags, so the header is rebuilt on each pass.
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_.get(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n >= 0) {
      const auto cred = received_credentials(msg);
      std::optional<Message> m;
      if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 && accept_sender(cred ? &*cred : nullptr, uid_))
        m = decode_message(std::string_view(buf.data(), static_cast<std::size_t>(n)));
      if (m && wanted(*m)) {
        // A decoded message implies that accept_sender saw credentials, so cred holds a value
        // here.
        m->sender_pid = cred->pid;
        m->sender_uid = cred->uid;
        return m;
      }
      ++rejected_;
      continue;
    }
    // A signal ends the wait early so that the caller can react to it; nothing has been taken from
    // the queue.
    if (errno == EINTR) return std::nullopt;
    if (errno != EAGAIN) throw_errno("cannot receive a message", errno);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_.get(), POLLIN, 0};
    // The cap keeps the value within int; if poll ends before a longer deadline, the loop simply
    // polls again.
    const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (r < 0 && errno == EINTR) return std::nullopt;
  }
}

}  // namespace qp::platform::ipc

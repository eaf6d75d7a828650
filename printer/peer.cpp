// The peer check of the agent's socket.
#include "printer/peer.hpp"

#include <pwd.h>
#include <sys/socket.h>

#include <vector>

namespace qp::printer {

std::optional<uid_t> peer_uid(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // A length other than the full struct counts as failure: cred starts zeroed, and an unfilled uid
  // of 0 would read as root.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return cred.uid;
}

std::optional<uid_t> lp_uid() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // An unknown name gives return value 0 with a null result, so both are tested.
  if (::getpwnam_r("lp", &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  return found->pw_uid;
}

bool may_hand_over_jobs(uid_t uid, std::optional<uid_t> lp) { return uid == 0 || (lp && uid == *lp); }

}  // namespace qp::printer

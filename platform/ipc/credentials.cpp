/*
 * Finds the kernel's sender record in the control data of a received message and compares its uid
 * with the expected one; a missing record is refused just like a foreign uid.
 */
#include "platform/ipc/credentials.hpp"

#include <cstring>

namespace qp::platform::ipc {

bool accept_sender(const struct ucred* cred, uid_t own_uid) { return cred != nullptr && cred->uid == own_uid; }

std::optional<struct ucred> received_credentials(const struct msghdr& msg) {
  // CMSG_NXTHDR takes a non-const header; walking the records changes nothing.
  auto& m = const_cast<struct msghdr&>(msg);
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(struct ucred))) {
      struct ucred cred {};
      // The length test above guarantees a whole record, and copying it out avoids relying on its
      // alignment.
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      return cred;
    }
  }
  return std::nullopt;
}

}  // namespace qp::platform::ipc

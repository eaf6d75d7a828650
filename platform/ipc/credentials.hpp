#pragma once
// Who may talk to a listener: only processes of the same user. The kernel
// attaches the sender's credentials to every datagram (SO_PASSCRED), and the
// listener drops datagrams whose sender is not its own effective user.
#include <sys/socket.h>
#include <sys/types.h>

#include <optional>

namespace qp::platform::ipc {

// True when credentials are present and their uid is own_uid.
bool accept_sender(const struct ucred* cred, uid_t own_uid);

// The SCM_CREDENTIALS record among the control messages of a received
// message, or nothing.
std::optional<struct ucred> received_credentials(const struct msghdr& msg);

}  // namespace qp::platform::ipc

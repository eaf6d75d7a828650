#pragma once
// Who is at the other end of the agent's socket: the kernel's record of
// the connecting process (SO_PEERCRED). Only root and the "lp" user (the
// users CUPS runs its backends as) may hand jobs to an agent.
#include <sys/types.h>

#include <optional>

namespace qp::printer {

// The uid of the peer of a connected Unix socket, or nothing.
std::optional<uid_t> peer_uid(int fd);

// The uid of the "lp" user, or nothing when the system has none.
std::optional<uid_t> lp_uid();

// True for root and for the lp user.
bool may_hand_over_jobs(uid_t uid, std::optional<uid_t> lp);

}  // namespace qp::printer

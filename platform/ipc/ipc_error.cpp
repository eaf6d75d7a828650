/*
 * Turns an errno value into an IpcError with readable text.
 */
#include "platform/ipc/ipc_error.hpp"

#include <cstring>

namespace qp::platform::ipc {

void throw_errno(const std::string& what, int err) {
  throw IpcError(what + ": " + std::strerror(err));
}

}  // namespace qp::platform::ipc

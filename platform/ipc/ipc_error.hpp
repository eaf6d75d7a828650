#pragma once
// Errors of the inter-process services: the runtime folder is unsafe or
// missing, a socket or shared-memory call failed.
#include "platform/error.hpp"

namespace qp::platform::ipc {

class IpcError : public PlatformError {
 public:
  using PlatformError::PlatformError;
};

// "<what>: <strerror(err)>" as an IpcError.
[[noreturn]] void throw_errno(const std::string& what, int err);

}  // namespace qp::platform::ipc

#pragma once
// Errors raised by the platform layer. Each service derives its own class so
// callers can tell a damaged file from an unavailable service.
#include <stdexcept>
#include <string>

namespace qp::platform {

class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qp::platform

#pragma once
// The root of the project's errors. Every error the project raises derives
// from qp::Error and says what kind of failure it is, so a caller can tell a
// damaged file from one that is merely unsupported, a limit from a bug:
//   catch (const qp::Error& e) { if (e.kind() == qp::ErrorKind::damaged) … }
// Code catches only these types (or a narrower one of its own); anything
// else, out-of-memory and bugs included, travels up untouched.
#include <stdexcept>
#include <string>
#include <string_view>

namespace qp {

enum class ErrorKind {
  damaged,      // the input breaks its format (bad counts, offsets, sizes)
  unsupported,  // the input is valid but uses something not implemented
  limit,        // the input asks for more than a fixed limit allows
  unavailable,  // something the system should provide is missing or refused
  internal,     // a broken promise inside the project
};

// "damaged input", "unsupported input", "over a limit", "unavailable", "internal error".
std::string_view error_kind_name(ErrorKind kind);

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

class DamagedInput : public Error {
 public:
  explicit DamagedInput(const std::string& what) : Error(ErrorKind::damaged, what) {}
};

class UnsupportedInput : public Error {
 public:
  explicit UnsupportedInput(const std::string& what) : Error(ErrorKind::unsupported, what) {}
};

class OverLimit : public Error {
 public:
  explicit OverLimit(const std::string& what) : Error(ErrorKind::limit, what) {}
};

class InternalError : public Error {
 public:
  explicit InternalError(const std::string& what) : Error(ErrorKind::internal, what) {}
};

inline std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::damaged: return "damaged input";
    case ErrorKind::unsupported: return "unsupported input";
    case ErrorKind::limit: return "over a limit";
    case ErrorKind::unavailable: return "unavailable";
    case ErrorKind::internal: return "internal error";
  }
  return "error";
}

}  // namespace qp

namespace qp::platform {

// Errors raised by the platform layer. Each service derives its own class so
// callers can tell a damaged file from an unavailable service.
class PlatformError : public Error {
 public:
  explicit PlatformError(const std::string& what, ErrorKind kind = ErrorKind::unavailable)
      : Error(kind, what) {}
};

}  // namespace qp::platform

#pragma once
// The library's own errors. Every error raised by the engine's support
// classes derives from TtwException, so callers can catch them together; it
// is a qp::Error, and each class says which kind of failure it reports.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/error.hpp"

namespace qp {

// Raised directly with the kind the raiser knows (a broken promise unless
// told otherwise).
class TtwException : public Error {
 public:
  explicit TtwException(const std::string& what, ErrorKind kind = ErrorKind::internal)
      : Error(kind, what) {}
};

// A negative key given to an object list: "Invalid unique ID (%d)". Internal.
class EInvalidID : public TtwException {
 public:
  explicit EInvalidID(std::int32_t id);
  std::int32_t ID() const { return id_; }

 private:
  std::int32_t id_;
};

// An operation the stream does not allow (writing to a read-only filter,
// reading from a write-only one, moving a sequential stream backwards,
// seeking before the start). Internal.
class EInvalidStream : public TtwException {
 public:
  EInvalidStream();  // "Invalid stream operation"
  explicit EInvalidStream(const std::string& detail);  // "Invalid stream operation: " + detail
};

// Fewer bytes available than a read asked for: damaged (truncated) input.
class EReadError : public TtwException {
 public:
  EReadError();  // "Stream read error"
  explicit EReadError(const std::string& detail);  // "Stream read error: " + detail
};

// A write that could not store all its bytes: unavailable (the disk refused),
// or over a limit when a memory stream would grow beyond its own.
class EWriteError : public TtwException {
 public:
  EWriteError();  // "Stream write error"
  explicit EWriteError(const std::string& detail, ErrorKind kind = ErrorKind::unavailable);
};

// A file that cannot be opened or created: unavailable.
class EFOpenError : public TtwException {
 public:
  explicit EFOpenError(const std::string& what) : TtwException(what, ErrorKind::unavailable) {}
};

// An index outside a list: "List index out of bounds (%d)". Internal.
class EListError : public TtwException {
 public:
  explicit EListError(long long index);
};

// Text that is not a number: damaged input.
class EConvertError : public TtwException {
 public:
  explicit EConvertError(const std::string& what) : TtwException(what, ErrorKind::damaged) {}
};

}  // namespace qp

#pragma once
// The library's own errors. Every error raised by the engine's support
// classes derives from TtwException, so callers can catch them together.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qp {

class TtwException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A negative key given to an object list: "Invalid unique ID (%d)".
class EInvalidID : public TtwException {
 public:
  explicit EInvalidID(std::int32_t id);
  std::int32_t ID() const { return id_; }

 private:
  std::int32_t id_;
};

// An operation the stream does not allow (writing to a read-only filter,
// reading from a write-only one, moving a sequential stream backwards,
// seeking before the start).
class EInvalidStream : public TtwException {
 public:
  EInvalidStream();  // "Invalid stream operation"
  explicit EInvalidStream(const std::string& detail);  // "Invalid stream operation: " + detail
};

// Fewer bytes available than a read asked for.
class EReadError : public TtwException {
 public:
  EReadError();  // "Stream read error"
  explicit EReadError(const std::string& detail);  // "Stream read error: " + detail
};

// A write that could not store all its bytes.
class EWriteError : public TtwException {
 public:
  EWriteError();  // "Stream write error"
  explicit EWriteError(const std::string& detail);
};

// A file that cannot be opened or created.
class EFOpenError : public TtwException {
 public:
  using TtwException::TtwException;
};

// An index outside a list: "List index out of bounds (%d)".
class EListError : public TtwException {
 public:
  explicit EListError(long long index);
};

// Text that is not a number.
class EConvertError : public TtwException {
 public:
  using TtwException::TtwException;
};

}  // namespace qp

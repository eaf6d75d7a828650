/*
 * Builds the messages of the support classes' errors, adding the offending number or an optional
 * detail to a fixed text, and passes them with the failure kind to TtwException.
 */
#include "engine/twExceptions.hpp"

#include <charconv>

namespace qp {

namespace {

// A 64-bit value needs at most 20 characters with its sign, so the buffer suffices. to_chars
// writes no terminator, hence the end pointer.
std::string decimal(long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// An empty detail gives the base text alone, without a dangling colon.
std::string with_detail(const char* base, const std::string& detail) {
  return detail.empty() ? std::string(base) : std::string(base) + ": " + detail;
}

}  // namespace

EInvalidID::EInvalidID(std::int32_t id)
    : TtwException("Invalid unique ID (" + decimal(id) + ")"), id_(id) {}

EInvalidStream::EInvalidStream() : TtwException("Invalid stream operation") {}
EInvalidStream::EInvalidStream(const std::string& detail)
    : TtwException(with_detail("Invalid stream operation", detail)) {}

EReadError::EReadError() : TtwException("Stream read error", ErrorKind::damaged) {}
EReadError::EReadError(const std::string& detail)
    : TtwException(with_detail("Stream read error", detail), ErrorKind::damaged) {}

EWriteError::EWriteError() : TtwException("Stream write error", ErrorKind::unavailable) {}
EWriteError::EWriteError(const std::string& detail, ErrorKind kind)
    : TtwException(with_detail("Stream write error", detail), kind) {}

EListError::EListError(long long index)
    : TtwException("List index out of bounds (" + decimal(index) + ")") {}

}  // namespace qp

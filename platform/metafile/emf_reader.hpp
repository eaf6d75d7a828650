#pragma once
// Enumeration of the records of an enhanced metafile held in memory.
// Records come in file order; enumeration stops after EMR_EOF. Damage ends
// the enumeration with a ReadError that names the byte offset and the record;
// the records read before it stay valid.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/emf_records.hpp"

namespace qp::platform::emf {

struct RecordEntry {
  std::uint64_t offset = 0;  // of the record in the file
  std::uint32_t size = 0;    // the record's nSize
  Record record;
  // Set when the record is well framed but its contents are damaged (with
  // skip_damaged): record is then a GenericRecord of its bytes.
  std::optional<std::string> damage;
};

struct ReadError {
  std::uint64_t offset = 0;  // of the damaged record (or of the missing bytes)
  std::uint32_t type = 0;    // the damaged record's type, 0 when it could not be read
  std::string message;       // "offset 120: EMR_POLYLINE16 (size 40): …"
};

class Enumerator {
 public:
  // The bytes must outlive the enumerator. With skip_damaged, a record whose
  // size frames it correctly but whose contents cannot be decoded is handed
  // on with `damage` set instead of ending the enumeration (its size is
  // enough to find the next record). The header is always decoded.
  explicit Enumerator(std::span<const std::uint8_t> bytes, bool skip_damaged = false)
      : bytes_(bytes), skip_damaged_(skip_damaged) {}

  // The next record, or nullopt when the enumeration has ended: after EMR_EOF
  // (error() empty) or at damage (error() set).
  std::optional<RecordEntry> next();

  const std::optional<ReadError>& error() const { return error_; }
  bool finished() const { return done_; }
  std::size_t count() const { return count_; }

 private:
  std::optional<RecordEntry> fail(std::uint64_t off, std::uint32_t type, std::string what);

  std::span<const std::uint8_t> bytes_;
  bool skip_damaged_ = false;
  std::uint64_t pos_ = 0;
  std::size_t count_ = 0;
  bool done_ = false;
  std::optional<ReadError> error_;
};

struct ReadResult {
  std::vector<RecordEntry> records;  // every record read before any damage
  std::optional<ReadError> error;
  bool ok() const { return !error; }
};

// Reads every record; never throws for damaged input.
ReadResult read_records(std::span<const std::uint8_t> bytes);

// The header of an EMF, or nullopt when the bytes do not start with a valid one.
std::optional<HeaderRecord> read_header(std::span<const std::uint8_t> bytes);

}  // namespace qp::platform::emf

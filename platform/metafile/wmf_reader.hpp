#pragma once
// Reading of Windows metafiles, placeable or not. The reader never throws for
// damaged input: it keeps every record read before the damage and says in
// `error` where (byte offset) and in which record the file went wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/wmf_records.hpp"

namespace qp::platform::wmf {

// The 22-byte header that placeable metafiles carry before META_HEADER.
struct PlaceableHeader {
  std::int16_t hwmf = 0;
  RectS bounds;                 // in logical units
  std::uint16_t inch = 1440;    // logical units per inch
  std::uint32_t reserved = 0;
  std::uint16_t checksum = 0;   // as stored in the file
  bool checksum_ok = true;      // the stored checksum matches the computed one
};

// META_HEADER.
struct Header {
  std::uint16_t type = kMemoryMetafile;
  std::uint16_t header_words = kHeaderWords;
  std::uint16_t version = kVersion3;
  std::uint32_t size_words = 0;       // of the metafile without the placeable header
  std::uint16_t object_count = 0;     // size of the object table
  std::uint32_t max_record_words = 0;
  std::uint16_t members = 0;          // unused
};

struct Record {
  std::uint64_t offset = 0;           // byte offset in the file
  std::uint32_t size_words = 0;       // RecordSize
  std::uint16_t function = 0;         // RecordFunction
  Body body;
  std::optional<std::uint16_t> object_index;  // the table slot a create record takes
  std::string problem;  // why a record of a typed function was kept generic
  std::uint64_t size_bytes() const { return std::uint64_t{size_words} * 2; }
};

struct Metafile {
  std::optional<PlaceableHeader> placeable;
  std::optional<Header> header;       // absent when the header itself is unreadable
  std::vector<Record> records;        // up to and including META_EOF
  std::vector<std::string> warnings;  // oddities that did not stop reading
  std::optional<std::string> error;   // the damage that ended reading
  bool ok() const { return !error.has_value(); }
};

Metafile read_wmf(std::span<const std::uint8_t> bytes);

// The checksum of a placeable header: the XOR of its first ten 16-bit words.
std::uint16_t placeable_checksum(std::span<const std::uint8_t> first_20_bytes);

}  // namespace qp::platform::wmf

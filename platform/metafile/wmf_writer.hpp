#pragma once
// Writing of Windows metafiles from typed records. The header's file size,
// object-table size and largest record are computed from the records; the
// output depends on nothing but the input.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/metafile/wmf_records.hpp"

namespace qp::platform::wmf {

struct PlaceableOptions {
  RectS bounds;
  std::uint16_t inch = 1440;  // logical units per inch
};

struct WriteOptions {
  std::optional<PlaceableOptions> placeable;  // write the 22-byte placeable header
  std::uint16_t type = kMemoryMetafile;
  std::uint16_t version = kVersion3;
};

// The metafile bytes. META_EOF is appended unless the records already end
// with it. Throws WmfError for a record that cannot be encoded, for META_EOF
// before the last record and for a file too large for the header's fields.
std::vector<std::uint8_t> write_wmf(std::span<const Body> records, const WriteOptions& options = {});

}  // namespace qp::platform::wmf

#pragma once
// A human-readable listing of the records of a metafile, as printed by
// `quillpress inspect`: one line per record, and the error that ended the
// listing when the file is damaged.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/file_kind.hpp"

namespace qp::platform::metafile {

struct RecordLine {
  std::uint64_t offset = 0;  // byte offset of the record in the file
  std::uint32_t type = 0;    // the record's type number
  std::string name;          // "EMR_HEADER", "META_LINETO", "SPL_PAGE" …
  std::uint64_t size = 0;    // the record's size in bytes
  std::string fields;        // the main fields, "key=value" separated by spaces
};

struct Listing {
  FileKind kind = FileKind::Unknown;
  std::vector<RecordLine> records;   // every record read before any damage
  std::optional<std::string> error;  // set when the file is damaged; names offset and record
};

// Lists the records of an EMF, WMF (placeable or not) or EMF spool file.
// Never throws for damaged input: the damage ends up in Listing::error.
Listing list_records(std::span<const std::uint8_t> bytes);

}  // namespace qp::platform::metafile

#pragma once
// What kind of file a metafile reader is given, told from its leading bytes.
#include <cstdint>
#include <span>

namespace qp::platform::metafile {

enum class FileKind { Emf, Wmf, PlaceableWmf, EmfSpool, Unknown };

// The kind of a file from its first bytes (64 are plenty):
// - Emf: an EMR_HEADER record (type 1) first, carrying the " EMF" signature
//   at offset 40; bytes too few to reach the signature count by the record
//   type alone, so that a cut file still goes to the EMF reader, which names
//   the damage.
// - PlaceableWmf: the placeable key 0x9AC6CDD7.
// - Wmf: a plain Windows metafile header: type 1 or 2, 9 header words,
//   version 0x100 or 0x300.
// - EmfSpool: the spool header's version 0x00010000.
FileKind sniff_file_kind(std::span<const std::uint8_t> leading);

// True for both kinds of Windows metafile.
constexpr bool is_wmf(FileKind kind) { return kind == FileKind::Wmf || kind == FileKind::PlaceableWmf; }

}  // namespace qp::platform::metafile

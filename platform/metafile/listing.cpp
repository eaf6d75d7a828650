#include "platform/metafile/listing.hpp"

#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/spool_listing.hpp"
#include "platform/metafile/wmf_listing.hpp"

namespace qp::platform::metafile {

namespace {
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

Listing list_emf(std::span<const std::uint8_t> bytes) {
  Listing l;
  l.kind = FileKind::Emf;
  emf::Enumerator en(bytes);
  while (auto e = en.next()) {
    std::uint32_t type = emf::record_type(e->record);
    l.records.push_back({e->offset, type, emf::record_name(type), e->size, emf::describe_record(e->record)});
  }
  if (en.error()) l.error = en.error()->message;
  return l;
}
}  // namespace

FileKind detect_kind(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return FileKind::Unknown;
  const std::uint32_t first = le32(bytes, 0);
  if (first == 0x9AC6CDD7) return FileKind::PlaceableWmf;
  if (first == emf::EMR_HEADER) return FileKind::Emf;
  if (first == 0x00010000) return FileKind::EmfSpool;
  if (bytes.size() >= 6) {
    std::uint16_t kind = le16(bytes, 0), words = le16(bytes, 2), version = le16(bytes, 4);
    if ((kind == 1 || kind == 2) && words == 9 && (version == 0x100 || version == 0x300))
      return FileKind::Wmf;
  }
  return FileKind::Unknown;
}

Listing list_records(std::span<const std::uint8_t> bytes) {
  switch (detect_kind(bytes)) {
    case FileKind::Emf: return list_emf(bytes);
    case FileKind::Wmf:
    case FileKind::PlaceableWmf: return list_wmf(bytes);
    case FileKind::EmfSpool: return list_spool(bytes);
    case FileKind::Unknown: break;
  }
  Listing l;
  l.error = bytes.empty() ? "the file is empty"
                          : "not an EMF, WMF or EMF spool file (unknown first bytes)";
  return l;
}

}  // namespace qp::platform::metafile

/*
 * Chooses the EMF, WMF or spool lister from the leading bytes and returns that lister's result, or
 * an error when the kind is unknown. The EMF lister is here and is driven by an emf::Enumerator.
 */
#include "platform/metafile/listing.hpp"

#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/spool_listing.hpp"
#include "platform/metafile/wmf_listing.hpp"

namespace qp::platform::metafile {

namespace {
Listing list_emf(std::span<const std::uint8_t> bytes) {
  Listing l;
  l.kind = FileKind::Emf;
  emf::Enumerator en(bytes);
  while (auto e = en.next()) {
    std::uint32_t type = emf::record_type(e->record);
    l.records.push_back({e->offset, type, emf::record_name(type), e->size, emf::describe_record(e->record)});
  }
  // Asked only after the loop, to tell a damaged file from one that simply ended; the records
  // gathered before the damage stay listed.
  if (en.error()) l.error = en.error()->message;
  return l;
}
}  // namespace

Listing list_records(std::span<const std::uint8_t> bytes) {
  switch (sniff_file_kind(bytes)) {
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

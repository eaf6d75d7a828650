#include "platform/metafile/spool_listing.hpp"

namespace qp::platform::metafile {

Listing list_spool(std::span<const std::uint8_t>) {
  Listing l;
  l.kind = FileKind::EmfSpool;
  l.error = "EMF spool files cannot be listed yet";
  return l;
}

}  // namespace qp::platform::metafile

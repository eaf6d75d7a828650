#include "platform/metafile/wmf_listing.hpp"

namespace qp::platform::metafile {

Listing list_wmf(std::span<const std::uint8_t>) {
  Listing l;
  l.kind = FileKind::Wmf;
  l.error = "Windows metafiles cannot be listed yet";
  return l;
}

}  // namespace qp::platform::metafile

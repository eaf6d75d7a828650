#pragma once
// Record listing of EMF spool files (.spl).
#include "platform/metafile/listing.hpp"

namespace qp::platform::metafile {

Listing list_spool(std::span<const std::uint8_t> bytes);

}  // namespace qp::platform::metafile

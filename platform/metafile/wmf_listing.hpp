#pragma once
// Record listing of Windows metafiles (placeable or not).
#include "platform/metafile/listing.hpp"

namespace qp::platform::metafile {

Listing list_wmf(std::span<const std::uint8_t> bytes);

}  // namespace qp::platform::metafile

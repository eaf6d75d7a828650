#pragma once
// JPEG writer over libjpeg: baseline or progressive, quality 1..100.
#include <memory>

#include "engine/twBitmap.hpp"
#include "engine/twExtMemStream.hpp"

namespace qp {

// The bitmap as a JFIF file in 8-bit RGB (YCbCr inside). Quality outside
// 1..100 is clamped. Throws TtwException for an empty bitmap or when the
// library reports an error.
std::unique_ptr<TtwExtMemStream> EncodeJPEG(const TBitmap& bitmap, int quality, bool progressive = false);

}  // namespace qp

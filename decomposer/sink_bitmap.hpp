#pragma once
// Device-independent bitmaps of metafile records turned into the form the
// library's bitmap entry point takes: uncompressed, bottom-up, 1, 4, 8 or 24
// bits per pixel, with a palette of (red, green, blue, 0) entries. Pictures
// keep their own resolution and, where the entry point can carry it (a whole
// uncompressed bottom-up picture of 1, 4, 8 or 24 bits), their own depth and
// bytes; every other picture (16 and 32 bits, bit fields, RLE, top-down,
// part of a picture) is decoded by the playback core and becomes 24 bits.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/metafile/emf_types.hpp"

namespace qp::decomposer {

struct SinkBitmap {
  std::int32_t bit_count = 24;
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> bits;
  std::vector<std::uint8_t> palette;
};

// The source rectangle of the DIB in pixels, or the whole picture when w or
// h is 0. y counts from the top, or from the bottom of a bottom-up picture
// when from_bottom (as StretchDIBits counts).
struct SourceRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool from_bottom = false;
};

// Nothing when the DIB is damaged, of a kind the core cannot decode, empty,
// or larger than the pixel limit of playback.
std::optional<SinkBitmap> dib_for_sink(const platform::emf::Dib& dib, SourceRect src);

}  // namespace qp::decomposer

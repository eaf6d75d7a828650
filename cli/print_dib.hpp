#pragma once
// Device-independent bitmaps of metafile records turned into the form the
// library's bitmap entry point takes: uncompressed, bottom-up, 1, 4, 8 or 24
// bits per pixel, with a palette of (red, green, blue, 0) entries. Pictures
// keep their own resolution and, where the entry point can carry it, their
// own depth; other depths (16, 32 bits, bit fields) become 24 bits.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/metafile/emf_types.hpp"

namespace qp::cli::print {

struct SinkBitmap {
  std::int32_t bit_count = 24;
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> bits;
  std::vector<std::uint8_t> palette;
};

// The source rectangle of the DIB in pixels from its top-left corner
// (clamped to the picture), or the whole picture when w or h is 0.
struct SourceRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Nothing when the DIB is damaged, compressed (RLE, JPEG, PNG), empty, or
// larger than 64 million pixels.
std::optional<SinkBitmap> dib_for_sink(const platform::emf::Dib& dib, SourceRect src);

}  // namespace qp::cli::print

/*
 * Turns one metafile DIB, or a rectangle of it, into a SinkBitmap. The header is parsed and
 * limited first, then the source rectangle is brought to top-down coordinates and clamped. Two
 * paths follow: a whole bottom-up uncompressed picture of a depth the sink takes is copied byte
 * for byte with its palette, and everything else is decoded, cropped and written out again as 24
 * bits. Bad input on either path gives nullopt instead of an exception of its own.
 */
#include "decomposer/sink_bitmap.hpp"

#include <algorithm>
#include <climits>

#include "engine/metafile_dib.hpp"

namespace qp::decomposer {

namespace emf = platform::emf;

namespace {

// Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes.
std::size_t stride_of(std::int64_t width, int bpp) { return static_cast<std::size_t>(((width * bpp + 31) / 32) * 4); }

}  // namespace

std::optional<SinkBitmap> dib_for_sink(const emf::Dib& dib, SourceRect src) {
  emf::DibHeader h;
  if (dib.empty() || !emf::parse_dib_header(dib, h)) return std::nullopt;
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return std::nullopt;
  const std::int64_t height = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
  // Multiplied in 64 bits, since the product of two 32-bit sides would overflow 32.
  if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(height) > emf::kMaxDibPixels)
    return std::nullopt;

  // The source rectangle from the top, clamped to the picture.
  std::int64_t sy = src.y;
  // With height 100, y 10 and h 20 counted from the bottom, the rectangle starts at row 70 from
  // the top.
  if (src.from_bottom && h.height > 0 && src.h > 0) sy = height - (static_cast<std::int64_t>(src.y) + src.h);
  const std::int64_t x0 = std::clamp<std::int64_t>(src.x, 0, h.width), y0 = std::clamp<std::int64_t>(sy, 0, height);
  const std::int64_t w = src.w > 0 ? std::min<std::int64_t>(src.w, h.width - x0) : h.width - x0;
  const std::int64_t hh = src.h > 0 ? std::min<std::int64_t>(src.h, height - y0) : height - y0;
  if (w <= 0 || hh <= 0) return std::nullopt;

  const int bpp = h.bit_count;
  const bool whole = x0 == 0 && y0 == 0 && w == h.width && hh == height;
  if (whole && h.height > 0 && h.compression == emf::BI_RGB && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24)) {
    const std::size_t size = stride_of(h.width, bpp) * static_cast<std::size_t>(height);
    if (size > dib.bits.size()) return std::nullopt;
    SinkBitmap out;
    out.bit_count = bpp;
    out.width = h.width;
    out.height = static_cast<std::int32_t>(height);
    out.bits.assign(dib.bits.begin(), dib.bits.begin() + static_cast<std::ptrdiff_t>(size));
    if (bpp <= 8) {
      // The palette has full size for the depth, 1024 bytes at 8 bits; entries the DIB's own table
      // lacks stay black.
      out.palette.assign(static_cast<std::size_t>(4) << bpp, 0);
      const auto table = mfp::dib_palette(dib.info);
      for (std::size_t i = 0; i < table.size() && i < (std::size_t(1) << bpp); ++i) {
        out.palette[4 * i] = static_cast<std::uint8_t>(table[i] >> 16);
        out.palette[4 * i + 1] = static_cast<std::uint8_t>(table[i] >> 8);
        out.palette[4 * i + 2] = static_cast<std::uint8_t>(table[i]);
      }
    }
    return out;
  }

  const auto pic = mfp::decode_dib(dib.info, dib.bits);
  if (!pic) return std::nullopt;
  const auto part = mfp::crop(*pic, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                              static_cast<std::int32_t>(w), static_cast<std::int32_t>(hh));
  if (part.empty()) return std::nullopt;
  SinkBitmap out;
  out.bit_count = 24;
  out.width = part.width;
  out.height = part.height;
  const std::size_t ostride = stride_of(part.width, 24);
  out.bits.assign(ostride * static_cast<std::size_t>(part.height), 0);
  for (std::int32_t y = 0; y < part.height; ++y) {
    std::uint8_t* line = out.bits.data() + static_cast<std::size_t>(part.height - 1 - y) * ostride;
    for (std::int32_t x = 0; x < part.width; ++x) {
      std::uint32_t px = part.at(x, y);
      if ((px >> 24) == 0) px = 0xFFFFFF;  // pixels an RLE picture leaves out: the page
      line[3 * x] = static_cast<std::uint8_t>(px);
      line[3 * x + 1] = static_cast<std::uint8_t>(px >> 8);
      line[3 * x + 2] = static_cast<std::uint8_t>(px >> 16);
    }
  }
  return out;
}

}  // namespace qp::decomposer

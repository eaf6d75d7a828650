#pragma once
// Device-independent bitmaps of metafile records decoded to 32-bit pixels.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/metafile_region.hpp"
#include "engine/metafile_transform.hpp"
#include "platform/metafile/emf_types.hpp"

namespace qp::mfp {

// Pixels 0xAARRGGBB, rows from the top. Alpha 0xFF is opaque.
struct MfpBitmap {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint16_t source_bits = 0;  // bit count of the DIB it came from
  std::uint32_t& at(std::int32_t x, std::int32_t y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const MfpBitmap&) const = default;
};

// Pictures larger than this many pixels are refused.
using platform::emf::kMaxDibPixels;

// A bitmap of the size filled with one pixel value (nullopt beyond the cap).
std::optional<MfpBitmap> make_bitmap(std::int32_t width, std::int32_t height, std::uint32_t fill);

// Decodes a BITMAPINFO (header and colour table) and its bits: 1, 4, 8, 16,
// 24 and 32 bits per pixel, BI_RGB, BI_BITFIELDS, BI_RLE8, BI_RLE4, BI_JPEG and BI_PNG,
// bottom-up and top-down. `rows`, when given, is the number of scan lines the
// bits hold (EMR_SETDIBITSTODEVICE sends a band of the picture). Pixels an RLE
// stream leaves out are transparent. nullopt when the header is unusable or
// the bits are shorter than the header says. With `alpha`, 32-bit pixels keep
// their alpha byte (premultiplied pictures of EMR_ALPHABLEND); otherwise they are opaque.
std::optional<MfpBitmap> decode_dib(std::span<const std::uint8_t> info,
                                    std::span<const std::uint8_t> bits,
                                    std::optional<std::uint32_t> rows = std::nullopt,
                                    bool alpha = false);

// The picture of a DIB whose bits are a JPEG (compression BI_JPEG, 4) or PNG
// (BI_PNG, 5) file, at the file's own size; nullopt for other compressions
// or bits that cannot be read. decode_dib hands such DIBs here.
std::optional<MfpBitmap> decode_compressed_dib(std::uint32_t compression, std::span<const std::uint8_t> bits);

// The colour table of a BITMAPINFO as opaque 0xAARRGGBB pixels (empty when
// the header is unusable or has no table).
std::vector<std::uint32_t> dib_palette(std::span<const std::uint8_t> info);

// The part (x, y, w, h) of a bitmap, clipped to it; empty when nothing remains.
MfpBitmap crop(const MfpBitmap& b, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// A copy resized to w × h by nearest neighbour (negative sizes mirror).
std::optional<MfpBitmap> resize(const MfpBitmap& b, std::int32_t w, std::int32_t h);

// The picture drawn into the parallelogram with corners o (the picture's
// top-left), ox (top-right) and oy (bottom-left), as pixels of its upright
// bounding box (set in `box`); pixels outside the parallelogram are
// transparent. nullopt for a flat parallelogram or a box too large.
std::optional<MfpBitmap> turned_picture(const MfpBitmap& pic, MfpPoint o, MfpPoint ox, MfpPoint oy,
                                        MfpRect& box);

// The picture as a packed DIB: BITMAPINFOHEADER and 24-bit rows, bottom-up,
// alpha dropped. Empty for an empty picture.
std::vector<std::uint8_t> packed_dib(const MfpBitmap& b);

}  // namespace qp::mfp

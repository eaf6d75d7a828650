// Conversion of record DIBs for the bitmap entry point.
#include "cli/print_dib.hpp"

#include <algorithm>
#include <bit>

namespace qp::cli::print {

namespace emf = qp::platform::emf;

namespace {

// Turns a record's DIB into a bitmap the sink can take, either by copying its rows unchanged or by
// rebuilding them at 24 bits. dib_for_sink checks the header and the length of the bits, fills a
// Reader with geometry, palette and masks, then clamps the source rectangle. Only when the rows
// cannot be copied are pixels fetched one by one through Reader::rgb. That method tests no bounds
// on the bits, so it relies on the checks made before it.
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;

// Little-endian. A value that runs past the end reads as 0, so a mask cut off by short header data
// gives an empty channel.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t off) {
  if (off + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(b[off]) | static_cast<std::uint32_t>(b[off + 1]) << 8 |
         static_cast<std::uint32_t>(b[off + 2]) << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}

// Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, which round up to 8
// words, or 32 bytes.
std::size_t stride_of(std::int64_t width, int bpp) {
  return static_cast<std::size_t>(((width * bpp + 31) / 32) * 4);
}

// One colour channel of a 16- or 32-bit pixel: its mask, and the shift and
// largest value that scale it to 0..255.
struct Channel {
  std::uint32_t mask = 0, max = 1;
  int shift = 0;
  // For the mask 0x7C00 the shift is 10 and max is 31, so a field value of 16 scales to 16 * 255 /
  // 31 = 131.
  void set(std::uint32_t m) {
    mask = m;
    shift = m ? std::countr_zero(m) : 0;
    max = m ? m >> shift : 1;
  }
  std::uint8_t operator()(std::uint32_t v) const {
    if (mask == 0) return 0;
    if (max == 255) return static_cast<std::uint8_t>((v & mask) >> shift);
    return static_cast<std::uint8_t>(((v & mask) >> shift) * 255 / max);
  }
};

struct Reader {
  // Borrowed, so the DIB must outlive the Reader.
  const emf::Dib& dib;
  emf::DibHeader h;
  std::int32_t width = 0, height = 0;  // height positive
  bool top_down = false;
  std::size_t stride = 0;
  std::vector<std::uint8_t> palette;  // RGBx
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  Channel ch[3];
  // Must run once the masks are final, because rgb uses the channels and never looks at the masks.
  void prepare() {
    for (int i = 0; i < 3; ++i) ch[i].set(masks[i]);
  }

  // The pixel at (x, y), y from the top, as red, green, blue.
  void rgb(std::int32_t x, std::int32_t y, std::uint8_t out[3]) const {
    // In a bottom-up picture 100 rows high, y 0 is stored row 99.
    const std::int32_t row = top_down ? y : height - 1 - y;
    const std::uint8_t* line = dib.bits.data() + static_cast<std::size_t>(row) * stride;
    std::uint32_t index = 0;
    switch (h.bit_count) {
      // The leftmost pixel sits in the highest bit: x 10 is bit 5 of byte 1.
      case 1: index = (line[x >> 3] >> (7 - (x & 7))) & 1; break;
      case 4: index = (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF; break;
      case 8: index = line[x]; break;
      case 16: {
        const std::uint32_t v = line[2 * x] | line[2 * x + 1] << 8;
        out[0] = ch[0](v);
        out[1] = ch[1](v);
        out[2] = ch[2](v);
        return;
      }
      case 24: out[0] = line[3 * x + 2]; out[1] = line[3 * x + 1]; out[2] = line[3 * x]; return;
      default: {
        const std::uint32_t v = line[4 * x] | line[4 * x + 1] << 8 | line[4 * x + 2] << 16 |
                                static_cast<std::uint32_t>(line[4 * x + 3]) << 24;
        out[0] = ch[0](v);
        out[1] = ch[1](v);
        out[2] = ch[2](v);
        return;
      }
    }
    const std::size_t p = static_cast<std::size_t>(index) * 4;
    // An index beyond a short colour table becomes black for 0 and white otherwise.
    if (p + 3 <= palette.size()) {
      out[0] = palette[p];
      out[1] = palette[p + 1];
      out[2] = palette[p + 2];
    } else {
      out[0] = out[1] = out[2] = index ? 255 : 0;
    }
  }
};

}  // namespace

std::optional<SinkBitmap> dib_for_sink(const emf::Dib& dib, SourceRect src) {
  emf::DibHeader h;
  if (dib.empty() || !emf::parse_dib_header(dib, h)) return std::nullopt;
  const int bpp = h.bit_count;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  const bool bitfields = h.compression == emf::BI_BITFIELDS && (bpp == 16 || bpp == 32);
  if (h.compression != emf::BI_RGB && !bitfields) return std::nullopt;
  // A negative height marks top-down rows; INT32_MIN is refused because negating it below would
  // overflow.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return std::nullopt;
  Reader r{dib, h};
  r.width = h.width;
  r.height = h.height < 0 ? -h.height : h.height;
  r.top_down = h.height < 0;
  if (static_cast<std::int64_t>(r.width) * r.height > kMaxPixels) return std::nullopt;
  r.stride = stride_of(r.width, bpp);
  if (r.stride * static_cast<std::size_t>(r.height) > dib.bits.size()) return std::nullopt;

  // Colour table or masks after the header.
  const bool core = h.size == 12;
  if (bpp <= 8) {
    // A clr_used of 0 stands for the full table, and larger counts are cut to 2^bpp.
    const std::size_t entries = h.clr_used ? std::min<std::size_t>(h.clr_used, 1u << bpp) : (1u << bpp);
    const std::size_t entry_size = core ? 3 : 4;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t off = h.size + i * entry_size;
      if (off + 3 > dib.info.size()) break;
      r.palette.insert(r.palette.end(), {dib.info[off + 2], dib.info[off + 1], dib.info[off], 0});
    }
  } else if (bitfields) {
    for (int i = 0; i < 3; ++i) r.masks[i] = read32(dib.info, 40 + 4 * static_cast<std::size_t>(i));
  } else if (bpp == 32) {
    r.masks[0] = 0xFF0000;
    r.masks[1] = 0x00FF00;
    r.masks[2] = 0x0000FF;
  }

  r.prepare();

  // The source rectangle, clamped.
  std::int32_t sx = std::clamp(src.x, 0, r.width), sy = std::clamp(src.y, 0, r.height);
  // A width of 0 or less takes all that remains: at x 30 of a picture 100 wide that is 70 pixels,
  // and a request for 90 is cut to 70 as well.
  std::int32_t sw = src.w > 0 ? std::min(src.w, r.width - sx) : r.width - sx;
  std::int32_t sh = src.h > 0 ? std::min(src.h, r.height - sy) : r.height - sy;
  if (sw <= 0 || sh <= 0) return std::nullopt;

  SinkBitmap out;
  out.width = sw;
  out.height = sh;
  const bool whole = sx == 0 && sy == 0 && sw == r.width && sh == r.height;
  // Only an uncropped bottom-up picture already has the row order and padding the sink expects.
  if (whole && !r.top_down && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24)) {
    out.bit_count = bpp;
    out.bits.assign(dib.bits.begin(), dib.bits.begin() + static_cast<std::ptrdiff_t>(r.stride * r.height));
    out.palette = r.palette;
    // The table is filled up with black to its full size, 8 bytes at 1 bit and 1024 at 8 bits.
    if (bpp <= 8) out.palette.resize(static_cast<std::size_t>(4) << bpp, 0);
    return out;
  }
  out.bit_count = 24;
  const std::size_t ostride = stride_of(sw, 24);
  out.bits.assign(ostride * static_cast<std::size_t>(sh), 0);
  for (std::int32_t y = 0; y < sh; ++y) {
    // Output rows are bottom-up, so the top row is written last in the buffer, with blue first in
    // each pixel.
    std::uint8_t* line = out.bits.data() + static_cast<std::size_t>(sh - 1 - y) * ostride;
    for (std::int32_t x = 0; x < sw; ++x) {
      std::uint8_t c[3] = {0, 0, 0};
      r.rgb(sx + x, sy + y, c);
      line[3 * x] = c[2];
      line[3 * x + 1] = c[1];
      line[3 * x + 2] = c[0];
    }
  }
  return out;
}

}  // namespace qp::cli::print

/*
 * Decodes device-independent bitmaps into 32-bit pixels with alpha in the top byte, reshapes them,
 * and writes them back as packed 24-bit DIBs. read_layout turns the header, masks and colour table
 * into a Layout, which dib_palette and decode_dib both start from. decode_dib then checks the
 * format and size before it reads pixels, sending run-length data to decode_rle and compression 4
 * or 5 to decode_compressed_dib. Pictures are stored top row first, so bottom-up data is flipped
 * on the way in and again in packed_dib. New full pictures get their storage from make_bitmap,
 * which enforces the pixel limit, while crop builds its smaller copy directly.
 */
#include "engine/metafile_dib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qp::mfp {
namespace {

// Assembles the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters. The caller must have checked that four bytes are present at off.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

constexpr std::uint32_t kOpaque = 0xFF000000;

// Scales a masked channel value to 8 bits.
std::uint32_t channel(std::uint32_t v, std::uint32_t mask) {
  // Without this, the search for the lowest set bit would never end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t m = mask >> shift, c = (v & mask) >> shift;
  // Rounds to nearest: 16 under a five-bit mask gives (16 * 255 + 15) / 31 = 132, and the full 31
  // gives 255. The product is 64-bit because a mask may be up to 32 bits wide.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(c) * 255 + m / 2) / m);
}

struct Layout {
  std::int32_t width = 0, height = 0;  // height > 0 bottom-up
  std::uint16_t bits = 0;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> palette;
  std::uint32_t rmask = 0, gmask = 0, bmask = 0;
};

bool read_layout(std::span<const std::uint8_t> info, Layout& l) {
  platform::emf::DibHeader h;
  if (!platform::emf::parse_dib_header(info, h)) return false;
  if (h.size != 12 && h.size > info.size()) return false;
  l.width = h.width;
  l.height = h.height;
  l.bits = h.bit_count;
  l.compression = h.compression;
  // The 12-byte core header is followed by three-byte colours; the larger headers use four bytes,
  // the last of which is ignored here.
  const std::size_t entry = h.size == 12 ? 3 : 4;
  std::size_t table = h.size;
  if (l.compression == 3) {  // BI_BITFIELDS
    // Headers of 52 bytes or more hold the masks inside themselves at offset 40. With shorter ones
    // the masks follow the header and push the colour table back by 12 bytes.
    const std::size_t at = h.size >= 52 ? 40 : h.size;
    if (at + 12 > info.size()) return false;
    l.rmask = u32(info, at);
    l.gmask = u32(info, at + 4);
    l.bmask = u32(info, at + 8);
    if (h.size < 52) table += 12;
  }
  if (l.bits <= 8 || h.clr_used) {
    std::size_t n = h.clr_used ? h.clr_used : (l.bits <= 8 ? (1u << l.bits) : 0);
    // Cuts the table to the entries really present: an 8-bit picture asks for 256, but 64 bytes
    // after the header yield 16. The inner min keeps the unsigned subtraction from wrapping when
    // the table would start past the end.
    n = std::min(n, (info.size() - std::min(info.size(), table)) / entry);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t o = table + i * entry;
      l.palette.push_back(kOpaque | (static_cast<std::uint32_t>(info[o + 2]) << 16) |
                          (static_cast<std::uint32_t>(info[o + 1]) << 8) | info[o]);
    }
  }
  return true;
}

// An index beyond a short table reads as opaque black, so a truncated palette does not stop the
// decoding.
std::uint32_t from_palette(const Layout& l, std::uint32_t index) {
  return index < l.palette.size() ? l.palette[index] : kOpaque;
}

// Reads byte pairs: a nonzero first byte repeats the second as colour, and a zero first byte makes
// the second an escape or the length of a literal run. Data that ends early keeps what was drawn
// so far, and the result is true in every case.
bool decode_rle(const Layout& l, std::span<const std::uint8_t> bits, MfpBitmap& out) {
  bool four = l.compression == 2;
  std::int32_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](std::uint32_t index) {
    // Pixels outside the picture are dropped, yet x still advances, so an overlong run does not
    // spill into the next row.
    if (x >= 0 && x < out.width && y >= 0 && y < out.height)
      out.at(x, out.height - 1 - y) = from_palette(l, index);
    ++x;
  };
  std::size_t p = 0;
  while (p + 1 < bits.size()) {
    std::uint8_t n = bits[p], v = bits[p + 1];
    p += 2;
    if (n > 0) {
      // In the 4-bit form one byte holds two colours used in turn, high half first: count 3 with
      // 0x12 gives 1, 2, 1.
      for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    if (v == 0) { x = 0; ++y; continue; }
    if (v == 1) return true;
    // A move right and up by the next two bytes; the pixels passed over keep their initial fill.
    if (v == 2) {
      if (p + 1 >= bits.size()) return true;
      x += bits[p];
      y += bits[p + 1];
      p += 2;
      continue;
    }
    // Absolute run of v pixels, padded to a 16-bit boundary.
    std::size_t bytes = four ? (v + 1u) / 2 : v;
    if (p + bytes > bits.size()) return true;
    for (int i = 0; i < v; ++i) {
      std::uint8_t b = bits[p + (four ? i / 2 : i)];
      put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
    }
    // Five 8-bit pixels take 5 bytes and advance by 6; five 4-bit pixels take 3 bytes and advance
    // by 4.
    p += (bytes + 1) & ~std::size_t{1};
    if (y >= out.height) return true;
  }
  return true;
}

}  // namespace

std::vector<std::uint32_t> dib_palette(std::span<const std::uint8_t> info) {
  Layout l;
  if (!read_layout(info, l)) return {};
  return l.palette;
}

std::optional<MfpBitmap> make_bitmap(std::int32_t width, std::int32_t height, std::uint32_t fill) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // The product is taken in 64 bits, since 65536 by 65536 would come out as 0 in 32 bits and pass
  // the limit.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxDibPixels)
    return std::nullopt;
  MfpBitmap b;
  b.width = width;
  b.height = height;
  b.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  return b;
}

std::optional<MfpBitmap> decode_dib(std::span<const std::uint8_t> info,
                                    std::span<const std::uint8_t> bits,
                                    std::optional<std::uint32_t> rows, bool alpha) {
  Layout l;
  if (!read_layout(info, l)) return std::nullopt;
  // These formats leave before the size and depth checks, as their stream is decoded without the
  // header's dimensions.
  if (l.compression == 4 || l.compression == 5) return decode_compressed_dib(l.compression, bits);
  if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN) return std::nullopt;
  bool top_down = l.height < 0;
  std::int64_t height = std::llabs(static_cast<long long>(l.height));
  // A caller holding just part of the scan lines lowers the height. For bottom-up data the result
  // is then the lowest rows of the picture.
  if (rows) height = std::min<std::int64_t>(height, *rows);
  if (height <= 0) return std::nullopt;
  bool rle = l.compression == 1 || l.compression == 2;
  if (rle) {
    // A short RLE stream may claim a large picture; allow at most 512 pixels per byte.
    if (static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(height) >
        std::max<std::uint64_t>(1u << 20, 512 * static_cast<std::uint64_t>(bits.size())))
      return std::nullopt;
    if ((l.compression == 1 && l.bits != 8) || (l.compression == 2 && l.bits != 4) || top_down)
      return std::nullopt;
  } else if (l.compression == 3) {
    if (l.bits != 16 && l.bits != 32) return std::nullopt;
  } else if (l.compression != 0) {
    return std::nullopt;
  }
  switch (l.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  // Run-length pictures start as transparent white, so pixels the stream skips stay see-through.
  auto made = make_bitmap(l.width, static_cast<std::int32_t>(height), rle ? 0x00FFFFFF : kOpaque);
  if (!made) return std::nullopt;
  MfpBitmap out = std::move(*made);
  out.source_bits = l.bits;
  if (rle) {
    decode_rle(l, bits, out);
    return out;
  }
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, giving (271 / 32) * 4 = 32
  // bytes.
  std::uint64_t stride = ((static_cast<std::uint64_t>(l.width) * l.bits + 31) / 32) * 4;
  // This one check covers every read in the loops below, which index bits without further tests.
  if (stride * static_cast<std::uint64_t>(height) > bits.size()) return std::nullopt;
  // Uncompressed 16-bit pixels carry no masks of their own and are read as five bits per channel.
  if (l.compression == 0 && l.bits == 16) {
    l.rmask = 0x7C00;
    l.gmask = 0x03E0;
    l.bmask = 0x001F;
  }
  for (std::int64_t row = 0; row < height; ++row) {
    std::size_t base = static_cast<std::size_t>(row * static_cast<std::int64_t>(stride));
    std::int32_t y = static_cast<std::int32_t>(top_down ? row : height - 1 - row);
    for (std::int32_t x = 0; x < l.width; ++x) {
      std::uint32_t px = kOpaque;
      switch (l.bits) {
        // The leftmost pixel sits in the highest bit of the byte.
        case 1: px = from_palette(l, (bits[base + x / 8] >> (7 - x % 8)) & 1); break;
        case 4: px = from_palette(l, (x & 1) ? (bits[base + x / 2] & 0x0F) : (bits[base + x / 2] >> 4)); break;
        case 8: px = from_palette(l, bits[base + x]); break;
        case 16: {
          std::uint32_t v = u16(bits, base + 2 * static_cast<std::size_t>(x));
          px = kOpaque | (channel(v, l.rmask) << 16) | (channel(v, l.gmask) << 8) | channel(v, l.bmask);
          break;
        }
        case 24: {
          std::size_t o = base + 3 * static_cast<std::size_t>(x);
          px = kOpaque | (static_cast<std::uint32_t>(bits[o + 2]) << 16) |
               (static_cast<std::uint32_t>(bits[o + 1]) << 8) | bits[o];
          break;
        }
        case 32: {
          std::uint32_t v = u32(bits, base + 4 * static_cast<std::size_t>(x));
          if (l.compression == 3)
            px = kOpaque | (channel(v, l.rmask) << 16) | (channel(v, l.gmask) << 8) | channel(v, l.bmask);
          else
            px = alpha ? v : kOpaque | (v & 0x00FFFFFF);
          break;
        }
      }
      out.at(x, y) = px;
    }
  }
  return out;
}

// Keeps the part of the rectangle that overlaps the picture: x = -2 with w = 5 gives columns 0 to
// 2. The sums are 64-bit so that x + w cannot overflow. Without overlap the result is empty but
// still carries source_bits.
MfpBitmap crop(const MfpBitmap& b, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
  std::int64_t x1 = std::min<std::int64_t>(static_cast<std::int64_t>(x) + w, b.width);
  std::int64_t y1 = std::min<std::int64_t>(static_cast<std::int64_t>(y) + h, b.height);
  MfpBitmap out;
  out.source_bits = b.source_bits;
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = static_cast<std::int32_t>(x1 - x0);
  out.height = static_cast<std::int32_t>(y1 - y0);
  out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (auto yy = y0; yy < y1; ++yy)
    for (auto xx = x0; xx < x1; ++xx)
      out.pixels.push_back(b.at(static_cast<std::int32_t>(xx), static_cast<std::int32_t>(yy)));
  return out;
}

// Picks the nearest earlier source pixel without blending, and a negative width or height mirrors
// that axis. Four columns resized to 2 take columns 0 and 2; resized to -2 they take 3 and 1.
// INT32_MIN is refused because its absolute value does not fit.
std::optional<MfpBitmap> resize(const MfpBitmap& b, std::int32_t w, std::int32_t h) {
  if (b.empty() || w == 0 || h == 0 || w == INT32_MIN || h == INT32_MIN) return std::nullopt;
  std::int32_t aw = std::abs(w), ah = std::abs(h);
  auto out = make_bitmap(aw, ah, 0);
  if (!out) return std::nullopt;
  out->source_bits = b.source_bits;
  for (std::int32_t y = 0; y < ah; ++y) {
    std::int32_t sy = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * b.height / ah);
    if (h < 0) sy = b.height - 1 - sy;
    for (std::int32_t x = 0; x < aw; ++x) {
      std::int32_t sx = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * b.width / aw);
      if (w < 0) sx = b.width - 1 - sx;
      out->at(x, y) = b.at(sx, sy);
    }
  }
  return out;
}

// The picture drawn into the parallelogram with corners o (the picture's
// top-left), ox (top-right) and oy (bottom-left), as pixels of its upright
// bounding box; pixels outside the parallelogram are transparent.
std::optional<MfpBitmap> turned_picture(const MfpBitmap& pic, MfpPoint o, MfpPoint ox, MfpPoint oy,
                                        MfpRect& box) {
  const double ax = ox.x - o.x, ay = ox.y - o.y, bx = oy.x - o.x, by = oy.y - o.y;
  // The signed area of the parallelogram. Near zero the corners lie on a line and the mapping back
  // to the picture cannot be solved.
  const double det = ax * by - ay * bx;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9 || pic.empty()) return std::nullopt;
  const MfpPoint far{ox.x + bx, ox.y + by};
  box = {std::min({o.x, ox.x, oy.x, far.x}), std::min({o.y, ox.y, oy.y, far.y}),
         std::max({o.x, ox.x, oy.x, far.x}), std::max({o.y, ox.y, oy.y, far.y})};
  if (!(std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
        std::isfinite(box.bottom) && box.right > box.left && box.bottom > box.top))
    return std::nullopt;
  // As many pixels across the box as the picture has across the
  // parallelogram, and at least one per page pixel (up to four million
  // pixels) so that the turned edges stay sharp.
  const double area = (box.right - box.left) * (box.bottom - box.top);
  // A 100 by 100 picture on an area of 2500 gets sqrt(10000 / 2500) = 2 pixels per page unit. A 10
  // by 10 picture on 100 by 100 would get 0.1 and is raised to 1.
  const double density = std::max(std::sqrt(double(pic.width) * pic.height / std::fabs(det)),
                                  std::min(1.0, std::sqrt(4e6 / area)));
  const double w = std::ceil((box.right - box.left) * density), h = std::ceil((box.bottom - box.top) * density);
  // Tested as doubles before the casts, since converting an oversized value to a 32-bit integer
  // would be undefined.
  if (!(w >= 1 && h >= 1) || w * h > double(kMaxDibPixels)) return std::nullopt;
  auto out = make_bitmap(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 0x00FFFFFF);
  if (!out) return std::nullopt;
  for (std::int32_t y = 0; y < out->height; ++y)
    for (std::int32_t x = 0; x < out->width; ++x) {
      // The page point of the pixel's centre, back into picture coordinates.
      const double px = box.left + (x + 0.5) / density - o.x, py = box.top + (y + 0.5) / density - o.y;
      // Solves p = u * (ox - o) + v * (oy - o), so u runs along the picture's top edge and v down
      // its left edge.
      const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
      // Excluding 1 keeps the scaled indices below pic.width and pic.height.
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      out->at(x, y) = pic.at(static_cast<std::int32_t>(u * pic.width), static_cast<std::int32_t>(v * pic.height));
    }
  out->source_bits = pic.source_bits;
  return out;
}


// Writes a 40-byte header directly followed by 24-bit rows, dropping alpha. An empty picture gives
// an empty vector, without a header.
std::vector<std::uint8_t> packed_dib(const MfpBitmap& b) {
  std::vector<std::uint8_t> out;
  if (b.empty()) return out;
  // Rounds the row up to a multiple of four: 5 pixels are 15 bytes, stored as 16.
  const std::size_t stride = (static_cast<std::size_t>(b.width) * 3 + 3) & ~std::size_t{3};
  const std::size_t image = stride * static_cast<std::size_t>(b.height);
  out.reserve(40 + image);
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put32(40);
  put32(static_cast<std::uint32_t>(b.width));
  put32(static_cast<std::uint32_t>(b.height));  // bottom-up
  put16(1);
  put16(24);
  put32(0);  // BI_RGB
  put32(static_cast<std::uint32_t>(image));
  put32(3780);  // 96 dpi in pixels per metre
  put32(3780);
  put32(0);
  put32(0);
  // A positive height in the header means the last row comes first.
  for (std::int32_t y = b.height - 1; y >= 0; --y) {
    const std::size_t row_start = out.size();
    for (std::int32_t x = 0; x < b.width; ++x) {
      const std::uint32_t px = b.at(x, y);
      // Low byte first gives the blue, green, red order that a 24-bit DIB uses.
      out.push_back(static_cast<std::uint8_t>(px));
      out.push_back(static_cast<std::uint8_t>(px >> 8));
      out.push_back(static_cast<std::uint8_t>(px >> 16));
    }
    out.resize(row_start + stride, 0);
  }
  return out;
}

}  // namespace qp::mfp

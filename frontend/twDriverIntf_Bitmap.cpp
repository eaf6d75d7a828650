// Bitmaps: the driver's picture goes into the page as it is (its own depth
// and resolution, as a StretchDIBits record), placed in its target rectangle
// and cut to the clip rectangle. Nothing outside the picture is painted.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "frontend/twDriverIntf.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp::frontend {

namespace emf = platform::emf;

namespace {

// Largest picture taken from the driver: as large as playback takes.
constexpr std::int64_t kMaxPixels = static_cast<std::int64_t>(emf::kMaxDibPixels);

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

}  // namespace

bool twMakeDriverDib(std::int32_t bit_count, std::int32_t height, std::int32_t width,
                     std::int32_t image_size, const void* bits, const void* palette,
                     emf::Dib& out) {
  if (!bits || width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
    return false;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 &&
      bit_count != 32)
    return false;
  const std::int64_t rows = std::abs(static_cast<std::int64_t>(height));
  if (static_cast<std::int64_t>(width) * rows > kMaxPixels) return false;
  const std::int64_t stride = (static_cast<std::int64_t>(width) * bit_count + 31) / 32 * 4;
  const std::int64_t needed = stride * rows;
  if (image_size < needed) return false;
  const std::size_t entries = bit_count <= 8 ? (std::size_t(1) << bit_count) : 0;
  if (entries != 0 && !palette) return false;
  out.info.assign(40 + 4 * entries, 0);
  put32(out.info, 0, 40);
  put32(out.info, 4, static_cast<std::uint32_t>(width));
  put32(out.info, 8, static_cast<std::uint32_t>(height));
  put16(out.info, 12, 1);
  put16(out.info, 14, static_cast<std::uint32_t>(bit_count));
  put32(out.info, 16, 0);  // BI_RGB
  put32(out.info, 20, static_cast<std::uint32_t>(needed));
  const auto* pal = static_cast<const std::uint8_t*>(palette);
  for (std::size_t i = 0; i < entries; ++i) {
    // The driver gives red, green, blue, unused; a DIB wants blue, green, red, 0.
    out.info[40 + 4 * i] = pal[4 * i + 2];
    out.info[40 + 4 * i + 1] = pal[4 * i + 1];
    out.info[40 + 4 * i + 2] = pal[4 * i];
  }
  const auto* src = static_cast<const std::uint8_t*>(bits);
  out.bits.assign(src, src + needed);
  return true;
}

void TtwDriverIntf::DrawBitmap(std::int32_t BitCount, std::int32_t Height, std::int32_t Width,
                               std::int32_t ImageSize, const void* Bits, const void* Palette,
                               std::int32_t Left, std::int32_t Top, std::int32_t Right,
                               std::int32_t Bottom, std::int32_t Reserved) {
  (void)Reserved;
  if (!FImagesEnabled || !FCanvas) return;
  try {
    emf::Dib dib;
    if (!twMakeDriverDib(BitCount, Height, Width, ImageSize, Bits, Palette, dib)) {
      ReportError("The bitmap could not be loaded.");
      return;
    }
    // Target in page pixels.
    const double dl = Left / FScale, dt = Top / FScale, dr = Right / FScale, db = Bottom / FScale;
    if (!(dr > dl) || !(db > dt)) return;
    double vl = dl, vt = dt, vr = dr, vb = db;
    if (FClipSet) {
      vl = std::max<double>(vl, FClipRect[0]);
      vt = std::max<double>(vt, FClipRect[1]);
      vr = std::min<double>(vr, FClipRect[2]);
      vb = std::min<double>(vb, FClipRect[3]);
    }
    const std::int32_t x0 = twRoundEven(vl), y0 = twRoundEven(vt), x1 = twRoundEven(vr),
                       y1 = twRoundEven(vb);
    if (x1 <= x0 || y1 <= y0) return;  // nothing of the picture is visible
    // The visible part in picture pixels (rows counted from the top).
    const std::int32_t rows = std::abs(Height);
    const double sx = Width / (dr - dl), sy = rows / (db - dt);
    std::int32_t c0 = std::clamp(static_cast<std::int32_t>(std::floor((vl - dl) * sx + 1e-9)), 0, Width - 1);
    std::int32_t c1 = std::clamp(static_cast<std::int32_t>(std::ceil((vr - dl) * sx - 1e-9)), c0 + 1, Width);
    std::int32_t r0 = std::clamp(static_cast<std::int32_t>(std::floor((vt - dt) * sy + 1e-9)), 0, rows - 1);
    std::int32_t r1 = std::clamp(static_cast<std::int32_t>(std::ceil((vb - dt) * sy - 1e-9)), r0 + 1, rows);
    // StretchDIBits counts the source rows of a bottom-up picture from its bottom.
    const std::int32_t ys = Height > 0 ? rows - r1 : r0;
    FCanvas->stretch_dibits(emf::RectL{x0, y0, x1 - x0, y1 - y0},
                            emf::RectL{c0, ys, c1 - c0, r1 - r0}, dib);
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

}  // namespace qp::frontend

// WMF blits and bitmaps → EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE, and
// EMR_BITBLT for the pattern-only operations (PATBLT and blits without a
// bitmap).
#include <algorithm>

#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_to_emf_convert.hpp"

namespace qp::platform::wmf::detail {

namespace {

// Neither reader checks bounds; callers must have compared the size with the highest offset first.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Least significant byte first, the order a DIB uses, whatever the byte order of the host.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The 16 colours of the Windows default palette as RGBQUAD values (0x00RRGGBB).
constexpr std::uint32_t kVgaColors[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// True when the record is the form without a bitmap: its size is the fixed
// part that the function number's high byte gives.
bool without_bitmap(const Record& rec) { return rec.size_words == (rec.function >> 8) + 3u; }

}  // namespace

// Finds where the pixels begin in a packed DIB, which stores no offset to them: header, then
// masks, then colour table. The result is empty if the header is damaged or no pixel bytes follow.
emf::Dib split_dib(std::span<const std::uint8_t> packed, std::uint32_t usage) {
  if (packed.size() < 12) return {};
  const std::uint32_t header = u32_at(packed, 0);
  if (header < 12 || header > packed.size()) return {};
  // With DIB_PAL_COLORS the table holds 16-bit palette indexes instead of colours. The 64-bit sums
  // cannot wrap, even with the largest colour count a file can state.
  std::uint64_t entries = 0, entry_size = usage == emf::DIB_PAL_COLORS ? 2 : 4, masks = 0;
  if (header == 12) {  // BITMAPCOREHEADER: RGBTRIPLE entries
    const std::uint16_t bits = u16_at(packed, 10);
    entries = bits <= 8 ? (1u << bits) : 0;
    if (usage != emf::DIB_PAL_COLORS) entry_size = 3;
  } else {
    if (header < 16) return {};
    const std::uint16_t bits = u16_at(packed, 14);
    const std::uint32_t compression = header >= 20 ? u32_at(packed, 16) : 0;
    const std::uint32_t used = header >= 36 ? u32_at(packed, 32) : 0;
    // The three 4-byte masks follow only the 40-byte header; longer headers contain them.
    if (header == 40 && compression == emf::BI_BITFIELDS) masks = 12;
    // A stated count wins, even above 8 bits per pixel, where a table is optional. A count of 0
    // means the full table: at 8 bits the pixels start at 40 + 256 * 4 = 1064.
    entries = used != 0 ? used : (bits <= 8 ? (1u << bits) : 0);
  }
  const std::uint64_t info = header + masks + entries * entry_size;
  if (info >= packed.size()) return {};
  emf::Dib dib;
  dib.info.assign(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(info));
  dib.bits.assign(packed.begin() + static_cast<std::ptrdiff_t>(info), packed.end());
  return dib;
}

// Rebuilds a device-dependent bitmap as a DIB: new header, colours where the depth needs them, and
// rows in reverse order with new padding. Any value that does not add up gives an empty DIB.
emf::Dib bitmap16_to_dib(std::span<const std::uint8_t> bm) {
  if (bm.size() < 10) return {};
  const std::int16_t width = static_cast<std::int16_t>(u16_at(bm, 2));
  const std::int16_t height = static_cast<std::int16_t>(u16_at(bm, 4));
  const std::uint16_t width_bytes = u16_at(bm, 6);
  const std::uint8_t planes = bm[8], bpp = bm[9];
  // Depth 8 is refused because the bitmap carries no colour table for its 256 indexes. Positive
  // sizes also make the casts to unsigned below exact.
  if (width <= 0 || height <= 0 || planes != 1 || (bpp != 1 && bpp != 4 && bpp != 16 && bpp != 24 && bpp != 32))
    return {};
  const std::uint32_t row_bytes = (static_cast<std::uint32_t>(width) * bpp + 7) / 8;
  // The source states its own row length, which may include padding but must hold all the pixels
  // of a row.
  if (width_bytes < row_bytes) return {};
  const std::uint64_t needed = std::uint64_t{width_bytes} * static_cast<std::uint64_t>(height);
  if (bm.size() - 10 < needed) return {};
  // DIB rows are padded to 4 bytes: 9 pixels at 1 bit need 2 bytes and get 4.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bpp + 31) / 32 * 4;

  emf::Dib dib;
  auto& h = dib.info;
  put32(h, 40);
  put32(h, static_cast<std::uint32_t>(width));
  put32(h, static_cast<std::uint32_t>(height));  // bottom-up
  put16(h, 1);
  put16(h, bpp);
  put32(h, emf::BI_RGB);
  put32(h, stride * static_cast<std::uint32_t>(height));
  put32(h, 0), put32(h, 0);
  // The number of colours must agree with the table written next, since a reader finds the pixels
  // by it.
  put32(h, bpp == 1 ? 2 : bpp == 4 ? 16 : 0), put32(h, 0);
  if (bpp == 1) put32(h, 0x000000), put32(h, 0xFFFFFF);  // 0 black, 1 white
  if (bpp == 4)  // a device bitmap of 16 colours uses the default palette
    for (std::uint32_t c : kVgaColors) put32(h, c);
  // Zero filling gives the padding at the end of each row a fixed value, so equal input gives
  // equal output.
  dib.bits.assign(std::size_t{stride} * static_cast<std::size_t>(height), 0);
  for (std::int32_t row = 0; row < height; ++row) {  // Bitmap16 rows run top-down
    // With a height of 3, DIB row 0 comes from source row 2. The 10 is the length of the header
    // before the rows.
    const std::size_t from = 10 + std::size_t{width_bytes} * static_cast<std::size_t>(height - 1 - row);
    std::copy_n(bm.begin() + static_cast<std::ptrdiff_t>(from), std::min(row_bytes, stride),
                dib.bits.begin() + static_cast<std::ptrdiff_t>(std::size_t{stride} * static_cast<std::size_t>(row)));
  }
  return dib;
}

// Returns true once a record has been emitted. False means nothing was emitted, either because the
// record is of another kind or because its parameters or bitmap cannot be used; run() then drops
// it.
bool Converter::bitmaps(const Record& rec) {
  // A blit of the pattern (or of nothing): EMR_BITBLT without a source bitmap.
  auto pattern = [&](std::uint32_t rop, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    emf::BltRecord out;
    out.type = emf::EMR_BITBLT;
    // The sums are made in 32 bits from 16-bit values and cannot overflow. A negative width or
    // height is fine for bounds(), which orders the corners.
    out.bounds = bounds(emf::RectL{x, y, x + w, y + h});
    out.x_dest = x, out.y_dest = y, out.cx_dest = w, out.cy_dest = h;
    out.rop = rop;
    emit(out);
  };
  auto stretch = [&](std::uint32_t rop, std::uint32_t usage, std::int32_t xd, std::int32_t yd,
                     std::int32_t wd, std::int32_t hd, std::int32_t xs, std::int32_t ys, std::int32_t ws,
                     std::int32_t hs, emf::Dib dib) {
    // Checked before anything is built, so an unusable bitmap leaves no half-finished record in
    // the output.
    if (dib.empty()) return false;
    emf::StretchDibitsRecord out;
    out.bounds = bounds(emf::RectL{xd, yd, xd + wd, yd + hd});
    out.x_dest = xd, out.y_dest = yd, out.cx_dest = wd, out.cy_dest = hd;
    out.x_src = xs, out.y_src = ys, out.cx_src = ws, out.cy_src = hs;
    out.usage = usage, out.rop = rop;
    out.dib = std::move(dib);
    emit(out);
    return true;
  };

  if (const auto* b = std::get_if<DibStretchBlt>(&rec.body)) {
    // No bitmap at all is a valid form and is drawn as a pattern; a bitmap that is present but
    // cannot be split goes to stretch() and is refused there.
    if (b->dib.empty()) {
      pattern(b->rop, b->x_dest, b->y_dest, b->dest_width, b->dest_height);
      return true;
    }
    return stretch(b->rop, emf::DIB_RGB_COLORS, b->x_dest, b->y_dest, b->dest_width, b->dest_height,
                   b->x_src, b->y_src, b->src_width, b->src_height, split_dib(b->dib, emf::DIB_RGB_COLORS));
  }
  if (const auto* b = std::get_if<DibBitBlt>(&rec.body)) {
    if (b->dib.empty()) {
      pattern(b->rop, b->x_dest, b->y_dest, b->width, b->height);
      return true;
    }
    // A plain blit does not scale, so width and height serve as both source and destination size.
    return stretch(b->rop, emf::DIB_RGB_COLORS, b->x_dest, b->y_dest, b->width, b->height, b->x_src,
                   b->y_src, b->width, b->height, split_dib(b->dib, emf::DIB_RGB_COLORS));
  }
  if (const auto* b = std::get_if<StretchDib>(&rec.body)) {
    // There is no pattern form here: an empty DIB simply makes stretch() return false. The
    // record's own colour usage decides the size of the table entries.
    return stretch(b->rop, b->color_usage, b->x_dest, b->y_dest, b->dest_width, b->dest_height, b->x_src,
                   b->y_src, b->src_width, b->src_height, split_dib(b->dib, b->color_usage));
  }
  const auto* g = std::get_if<GenericRecord>(&rec.body);
  if (!g) return false;
  ByteReader r(g->params);
  switch (static_cast<Function>(g->function)) {
    case Function::PatBlt: {
      const std::uint32_t rop = r.u32();
      // The file stores these from last argument to first. Declarators in one declaration are
      // evaluated from left to right, so their order here is the order of the reads and must not
      // change.
      const std::int16_t h = r.i16(), w = r.i16(), y = r.i16(), x = r.i16();
      if (!r.ok()) return false;
      pattern(rop, x, y, w, h);
      return true;
    }
    case Function::BitBlt: {  // the old form with a device-dependent Bitmap16
      const std::uint32_t rop = r.u32();
      const std::int16_t ys = r.i16(), xs = r.i16();
      // The form without a bitmap has an unused word here; unless it is skipped, height would take
      // its value and the rest would shift by one. META_BITBLT is 0x0922, so that form has 9 + 3 =
      // 12 words: three for size and function, two for the operation and seven more, this one
      // included.
      if (without_bitmap(rec)) r.skip(2);
      const std::int16_t h = r.i16(), w = r.i16(), yd = r.i16(), xd = r.i16();
      if (!r.ok()) return false;
      if (without_bitmap(rec)) {
        pattern(rop, xd, yd, w, h);
        return true;
      }
      // The bitmap starts where the fixed fields end, so this position is right only after all of
      // them have been read.
      const auto bitmap = std::span(g->params).subspan(r.pos());
      return stretch(rop, emf::DIB_RGB_COLORS, xd, yd, w, h, xs, ys, w, h, bitmap16_to_dib(bitmap));
    }
    case Function::StretchBlt: {
      const std::uint32_t rop = r.u32();
      // Source and destination sizes are separate here, with the source fields first; the unused
      // word again lies between the two groups.
      const std::int16_t hs = r.i16(), ws = r.i16(), ys = r.i16(), xs = r.i16();
      if (without_bitmap(rec)) r.skip(2);
      const std::int16_t hd = r.i16(), wd = r.i16(), yd = r.i16(), xd = r.i16();
      if (!r.ok()) return false;
      if (without_bitmap(rec)) {
        pattern(rop, xd, yd, wd, hd);
        return true;
      }
      const auto bitmap = std::span(g->params).subspan(r.pos());
      return stretch(rop, emf::DIB_RGB_COLORS, xd, yd, wd, hd, xs, ys, ws, hs, bitmap16_to_dib(bitmap));
    }
    case Function::SetDibToDev: {
      const std::uint16_t usage = r.u16(), scans = r.u16(), start = r.u16();
      const std::int16_t y_dib = r.i16(), x_dib = r.i16(), h = r.i16(), w = r.i16();
      const std::int16_t yd = r.i16(), xd = r.i16();
      if (!r.ok()) return false;
      // The usage has to be known before the split, as it sets the entry size of the colour table
      // and thereby where the pixels begin.
      emf::Dib dib = split_dib(std::span(g->params).subspan(r.pos()), usage);
      if (dib.empty()) return false;
      emf::SetDibitsRecord out;
      out.bounds = bounds(emf::RectL{xd, yd, xd + w, yd + h});
      out.x_dest = xd, out.y_dest = yd, out.x_src = x_dib, out.y_src = y_dib;
      // This record has no destination size because the pixels are not scaled; the same width and
      // height therefore also serve for the bounds.
      out.cx_src = w, out.cy_src = h;
      out.usage = usage, out.start_scan = start, out.scans = scans;
      out.dib = std::move(dib);
      emit(out);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp::platform::wmf::detail

// EMF → WMF: pictures and gradients. An uncompressed upright picture goes
// out with its own DIB bytes; every other one is decoded once (RLE, bit
// fields, top-down, turned, cut out, mirrored) and written as a 24-bit DIB.
// Transparent pixels (transparent and alpha blits, masks, turned pictures)
// are kept with a mask drawn first: SRCAND with the mask, then SRCPAINT with
// the picture on black.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/metafile_rop.hpp"
#include "engine/metafile_to_wmf_sink.hpp"

namespace qp::mfp::wmf_out {

namespace emf = platform::emf;

namespace {

constexpr std::uint32_t kDestination = 0x00AA0029;  // D: the page left as it is
// The record's source sizes are signed 16-bit numbers, so a picture may not be larger than this on
// either side.
constexpr std::int32_t kMaxSide = 32767;

// The three points are the page positions of the picture's top left, top right and bottom left
// corners. A mirrored picture passes as upright; the callers look at the order of the edges
// themselves.
bool upright(MfpPoint o, MfpPoint ox, MfpPoint oy) {
  return std::fabs(ox.y - o.y) < 1e-6 && std::fabs(oy.x - o.x) < 1e-6;
}

// Alpha is cut at one half, as the format has no partial cover: 0x80 shows and 0x7F does not.
bool opaque(std::uint32_t px) { return (px >> 24) >= 0x80; }

// A 1-bit DIB whose set (white) pixels are the picture's transparent ones.
std::vector<std::uint8_t> mask_dib(const MfpBitmap& b) {
  wmf::ByteWriter w;
  // Rows are padded to whole 32-bit words: 33 pixels need two words, or 8 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(b.width) + 31) / 32) * 4;
  w.u32(40);
  w.u32(static_cast<std::uint32_t>(b.width));
  w.u32(static_cast<std::uint32_t>(b.height));
  w.u16(1);
  w.u16(1);
  w.u32(emf::BI_RGB);
  w.u32(static_cast<std::uint32_t>(stride * static_cast<std::size_t>(b.height)));
  w.u32(3780), w.u32(3780);
  w.u32(2), w.u32(0);
  w.u32(0x00000000), w.u32(0x00FFFFFF);  // black, white
  auto& out = w.data();
  // The positive height in the header means that the bottom row is stored first. The leftmost
  // pixel is the highest bit of its byte, so x = 10 sets 0x20 in the second byte of the row.
  for (std::int32_t y = b.height - 1; y >= 0; --y) {
    const std::size_t row = out.size();
    out.resize(row + stride, 0);
    for (std::int32_t x = 0; x < b.width; ++x)
      if (!opaque(b.at(x, y))) out[row + static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return std::move(out);
}

// Premultiplied colours back to plain ones.
void unpremultiply(MfpBitmap& pic) {
  for (auto& px : pic.pixels) {
    const std::uint32_t a = px >> 24;
    // Alpha 0 would divide by zero and alpha 255 changes nothing, so both are passed over. A
    // channel of 64 at alpha 128 becomes 127; the limit of 255 catches channels larger than their
    // alpha.
    if (a && a < 255) {
      auto un = [&](int shift) { return std::min<std::uint32_t>(255, ((px >> shift) & 0xFF) * 255 / a) << shift; };
      px = (a << 24) | un(16) | un(8) | un(0);
    }
  }
}

// Vertex colours have 16 bits per channel, of which the upper eight are kept: 0xFF00 becomes 0xFF.
TColor vertex_color(const emf::TriVertex& v) {
  return RGB(static_cast<std::uint8_t>(v.red >> 8), static_cast<std::uint8_t>(v.green >> 8),
             static_cast<std::uint8_t>(v.blue >> 8));
}

// f runs from 0, which gives a, to 1, which gives b. Halfway from 0 to 255 rounds to 128.
TColor mix(TColor a, TColor b, double f) {
  auto ch = [&](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * f)); };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

}  // namespace

// Leaves the source origin at its default; as_is fills it in afterwards through records.back(), so
// the new record has to stay the last one until then.
void WmfSink::stretch(std::uint32_t rop, const wmf::RectS& d, std::int16_t src_w, std::int16_t src_h,
                      std::vector<std::uint8_t> dib) {
  wmf::StretchDib s;
  s.rop = rop;
  s.color_usage = static_cast<std::uint16_t>(emf::DIB_RGB_COLORS);
  s.src_width = src_w;
  s.src_height = src_h;
  // The subtraction is done in double and then limited, since the difference of two 16-bit edges
  // may not fit in 16 bits.
  s.dest_width = s16(double(d.right) - d.left);
  s.dest_height = s16(double(d.bottom) - d.top);
  s.x_dest = d.left;
  s.y_dest = d.top;
  // WMF records are measured in 16-bit words, so an odd number of bytes gets one more.
  if (dib.size() % 2) dib.push_back(0);
  s.dib = std::move(dib);
  records.push_back(std::move(s));
}

// Draws a decoded picture on the parallelogram given by three corners. It takes the picture by
// value because it is turned, mirrored, shrunk or blackened on the way. Whatever happens to the
// pixels, a picture with nothing to show or no area on the page leaves no record.
void WmfSink::place(MetafilePlayer& player, MfpBitmap pic, MfpPoint o, MfpPoint ox, MfpPoint oy, std::uint32_t rop) {
  (void)player;
  if (pic.empty()) return;
  MfpRect dest;
  if (!upright(o, ox, oy)) {
    auto turned = turned_picture(pic, o, ox, oy, dest);
    if (!turned) return;
    pic = std::move(*turned);
  } else {
    dest = {o.x, o.y, ox.x, oy.y};
    // A right edge left of the left one means mirrored. The pixels are flipped through the
    // negative size given to resize, and the edges are swapped to match, so the record itself has
    // positive extents.
    const bool mx = dest.right < dest.left, my = dest.bottom < dest.top;
    if (mx || my) {
      auto m = resize(pic, mx ? -pic.width : pic.width, my ? -pic.height : pic.height);
      if (!m) return;
      pic = std::move(*m);
      if (mx) std::swap(dest.left, dest.right);
      if (my) std::swap(dest.top, dest.bottom);
    }
  }
  if (pic.width > kMaxSide || pic.height > kMaxSide) {
    // Both sides shrink by one factor to keep the proportions: 40000 by 1000 becomes about 32767
    // by 819. The destination stays the same, so the picture is as large on the page as before.
    const double f = double(kMaxSide) / std::max(pic.width, pic.height);
    auto smaller = resize(pic, std::max(1, static_cast<std::int32_t>(pic.width * f)),
                          std::max(1, static_cast<std::int32_t>(pic.height * f)));
    if (!smaller) return;
    pic = std::move(*smaller);
  }
  const wmf::RectS d{s16(dest.left), s16(dest.top), s16(dest.right), s16(dest.bottom)};
  if (d.right <= d.left || d.bottom <= d.top) return;
  const auto w = static_cast<std::int16_t>(pic.width), h = static_cast<std::int16_t>(pic.height);
  const bool transparent = std::any_of(pic.pixels.begin(), pic.pixels.end(), [](std::uint32_t px) { return !opaque(px); });
  if (transparent && std::all_of(pic.pixels.begin(), pic.pixels.end(), [](std::uint32_t px) { return !opaque(px); }))
    return;  // nothing of it shows
  // The mask is white where the picture is transparent, so AND keeps the page there and clears it
  // to black elsewhere. The OR then adds nothing on transparent pixels and sets the picture's
  // colour on the cleared ones. This works for a plain copy; other operations go out in one piece
  // below.
  if (transparent && rop == kSrcCopy) {
    stretch(kSrcAnd, d, w, h, mask_dib(pic));
    // The mask has to be built before this loop, which makes the transparent pixels opaque black.
    for (auto& px : pic.pixels)
      if (!opaque(px)) px = 0xFF000000;
    stretch(kSrcPaint, d, w, h, packed_dib(pic));
    return;
  }
  stretch(rop, d, w, h, packed_dib(pic));
}

void WmfSink::pattern_blit(MetafilePlayer& player, MfpPoint o, MfpPoint ox, MfpPoint oy, std::uint32_t rop) {
  const MfpDcState& dc = player.dc();
  need_brush(dc.brush.brush);
  if (upright(o, ox, oy)) {
    const wmf::RectS d{s16(std::min(o.x, ox.x)), s16(std::min(o.y, oy.y)), s16(std::max(o.x, ox.x)),
                       s16(std::max(o.y, oy.y))};
    if (d.right <= d.left || d.bottom <= d.top) return;
    wmf::ByteWriter w;
    // The arguments are stored as operation, height, width, y and x.
    w.u32(rop);
    w.i16(s16(double(d.bottom) - d.top));
    w.i16(s16(double(d.right) - d.left));
    w.i16(d.top);
    w.i16(d.left);
    records.push_back(wmf::GenericRecord{static_cast<std::uint16_t>(wmf::Function::PatBlt), std::move(w.data())});
    return;
  }
  // A turned rectangle of the brush is a polygon; other operations on it are lost.
  if (rop != kPatCopy) return approximate(emf::EMR_BITBLT);
  // The null pen keeps an outline from widening the filled area.
  need_null_pen();
  need_mode(&WmfDc::fill_mode, wmf::Function::SetPolyFillMode, 1);
  // The fourth corner of the parallelogram: with o at (0, 0), ox at (10, 5) and oy at (-5, 10) it
  // is (5, 15). The polygon lists it between ox and oy so that the sides do not cross.
  const MfpPoint far{ox.x + oy.x - o.x, ox.y + oy.y - o.y};
  polygons({MfpFigure{{o, ox, far, oy}, true}});
}

bool WmfSink::picture(MetafilePlayer& player, const emf::Record& r, std::uint32_t type) {
  prepare(player);
  const MfpDcState& dc = player.dc();
  if (dc.stretch_mode >= 1 && dc.stretch_mode <= 4)
    need_mode(&WmfDc::stretch_mode, wmf::Function::SetStretchBltMode, static_cast<std::uint16_t>(dc.stretch_mode));
  // Gives the corners in the order place() expects: top left, top right, bottom left. A negative
  // extent puts the second or third on the other side of the first, which is how mirroring reaches
  // place().
  auto corners = [&](double x, double y, double cx, double cy) {
    return std::array<MfpPoint, 3>{player.to_page(x, y), player.to_page(x + cx, y), player.to_page(x, y + cy)};
  };
  // A plain DIB shown upright and unmirrored goes out as it is. ys counts from the top.
  auto as_is = [&](const emf::Dib& dib, std::uint32_t usage, std::int32_t xs, std::int32_t ys, std::int32_t cxs,
                   std::int32_t cys, const std::array<MfpPoint, 3>& c, std::uint32_t rop) {
    // False sends the caller on to decoding, so each test here merely rules out the short way.
    // True means finished, even where the target has no area and nothing was written.
    emf::DibHeader h;
    if (usage != emf::DIB_RGB_COLORS || !upright(c[0], c[1], c[2]) || !emf::parse_dib_header(dib, h)) return false;
    if (h.size < 40 || h.compression != emf::BI_RGB || h.planes != 1 || h.width <= 0 || h.height <= 0 ||
        h.width > kMaxSide || h.height > kMaxSide)
      return false;
    if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 16 && h.bit_count != 24 &&
        h.bit_count != 32)
      return false;
    // The limits are written as subtractions because xs + cxs could overflow with extreme values
    // from the record.
    if (cxs <= 0 || cys <= 0 || xs < 0 || ys < 0 || xs > h.width - cxs || ys > h.height - cys) return false;
    if (!(c[1].x > c[0].x && c[2].y > c[0].y)) return false;
    const std::size_t stride = ((static_cast<std::size_t>(h.width) * h.bit_count + 31) / 32) * 4;
    const std::size_t size = stride * static_cast<std::size_t>(h.height);
    // When fewer bytes are present than the header promises, the copy below would run past the
    // end, so the picture is left to the decoder.
    if (dib.bits.size() < size) return false;
    const wmf::RectS d{s16(c[0].x), s16(c[0].y), s16(c[1].x), s16(c[2].y)};
    if (d.right <= d.left || d.bottom <= d.top) return true;
    std::vector<std::uint8_t> bytes(dib.info);
    // Just the rows the header describes are copied; bytes after them are left behind.
    bytes.insert(bytes.end(), dib.bits.begin(), dib.bits.begin() + static_cast<std::ptrdiff_t>(size));
    stretch(rop, d, static_cast<std::int16_t>(cxs), static_cast<std::int16_t>(cys), std::move(bytes));
    auto& out = std::get<wmf::StretchDib>(records.back());
    out.x_src = static_cast<std::int16_t>(xs);
    // In a picture 100 rows high, 30 rows starting 10 from the top begin 60 from the bottom.
    out.y_src = static_cast<std::int16_t>(h.height - ys - cys);  // from the bottom
    return true;
  };
  auto decoded = [&](const emf::Dib& dib, bool alpha = false) { return decode_dib(dib.info, dib.bits, std::nullopt, alpha); };
  // A source size of zero or less selects the whole picture.
  auto cut = [](const MfpBitmap& pic, std::int32_t xs, std::int32_t ys, std::int32_t cxs, std::int32_t cys) {
    return (cxs > 0 && cys > 0) ? crop(pic, xs, ys, cxs, cys) : pic;
  };

  switch (type) {
    case emf::EMR_BITBLT:
    case emf::EMR_STRETCHBLT:
    case emf::EMR_ALPHABLEND:
    case emf::EMR_TRANSPARENTBLT: {
      const auto& b = std::get<emf::BltRecord>(r);
      const auto c = corners(b.x_dest, b.y_dest, b.cx_dest, b.cy_dest);
      // Without a source the operation can involve the brush and the page alone. A blend or
      // transparent copy without one draws nothing.
      if (b.src.empty()) {
        if (type == emf::EMR_BITBLT || type == emf::EMR_STRETCHBLT) pattern_blit(player, c[0], c[1], c[2], b.rop);
        return true;
      }
      // BITBLT does not stretch, so its source is as large as its destination.
      const std::int32_t cxs = type == emf::EMR_BITBLT ? b.cx_dest : b.cx_src;
      const std::int32_t cys = type == emf::EMR_BITBLT ? b.cy_dest : b.cy_src;
      if ((type == emf::EMR_BITBLT || type == emf::EMR_STRETCHBLT) &&
          as_is(b.src, b.usage_src, b.x_src, b.y_src, cxs, cys, c, b.rop))
        return true;
      // For a blend, the rop field holds the blend function: the top byte says whether the source
      // has its own alpha, and the byte below it is the alpha for the whole picture.
      const bool alpha = type == emf::EMR_ALPHABLEND && ((b.rop >> 24) & 1);
      auto pic = decoded(b.src, alpha);
      if (!pic) return drop(type);
      std::uint32_t rop = b.rop;
      if (type == emf::EMR_ALPHABLEND) {
        // Blending is not in the format: half-covered pixels are drawn, the rest left out.
        const std::uint32_t constant = (b.rop >> 16) & 0xFF;
        if (constant == 0) return true;
        // Colours with per-pixel alpha are stored multiplied by it. Since place() draws a pixel
        // fully or not at all, they must be brought back first or the edges would turn dark.
        if (alpha) unpremultiply(*pic);
        approximate(type);
        rop = kSrcCopy;
      } else if (type == emf::EMR_TRANSPARENTBLT) {
        // The field holds the transparent colour with red lowest, while pixels have blue lowest:
        // 0x00112233 becomes 0x332211. Matching pixels lose their alpha, and place() then masks
        // them out.
        const std::uint32_t key = ((b.rop & 0xFF) << 16) | (b.rop & 0xFF00) | ((b.rop >> 16) & 0xFF);
        for (auto& px : pic->pixels)
          if ((px & 0xFFFFFF) == key) px &= 0x00FFFFFF;
        rop = kSrcCopy;
      }
      place(player, cut(*pic, b.x_src, b.y_src, cxs, cys), c[0], c[1], c[2], rop);
      return true;
    }
    case emf::EMR_MASKBLT: {
      const auto& m = std::get<emf::MaskBltRecord>(r);
      const auto c = corners(m.x_dest, m.y_dest, m.cx_dest, m.cy_dest);
      // Two operations share one value: 0xAACC0020 gives fore 0x00CC0020 and back 0x00AA0000. The
      // back one has no low word, so the comparison with kDestination looks at the upper part
      // alone.
      const std::uint32_t fore = m.rop & 0x00FFFFFF, back = (m.rop >> 8) & 0x00FF0000;
      if (m.src.empty()) {
        pattern_blit(player, c[0], c[1], c[2], fore);
        return true;
      }
      auto src = decoded(m.src);
      if (!src) return drop(type);
      MfpBitmap pic = crop(*src, m.x_src, m.y_src, m.cx_dest, m.cy_dest);
      std::uint32_t rop = fore;
      if (!m.mask.empty() && fore != back) {
        auto mask = decoded(m.mask);
        if (!mask) return drop(type);
        const MfpBitmap k = crop(*mask, m.x_mask, m.y_mask, m.cx_dest, m.cy_dest);
        if (k.width != pic.width || k.height != pic.height) return drop(type);
        // Where the page is left as it is, the picture is transparent.
        const bool keep_back = (back >> 16) == (kDestination >> 16), keep_fore = (fore >> 16) == (kDestination >> 16);
        if (keep_back || keep_fore) {
          // A set mask bit selects fore, a clear one back. The operation that does something is
          // kept and the pixels of the other become transparent. A back of 0x00CC0000 gets its low
          // word from kSrcCopy and becomes 0x00CC0020, which place() recognises as a plain copy.
          rop = keep_back ? fore : back | (kSrcCopy & 0xFFFF);
          for (std::size_t i = 0; i < pic.pixels.size(); ++i)
            if (((k.pixels[i] & 0xFFFFFF) != 0) != keep_back) pic.pixels[i] &= 0x00FFFFFF;
        } else {
          approximate(type);
        }
      }
      place(player, std::move(pic), c[0], c[1], c[2], rop);
      return true;
    }
    case emf::EMR_PLGBLT: {
      const auto& p = std::get<emf::PlgBltRecord>(r);
      auto src = decoded(p.src);
      if (!src) return drop(type);
      MfpBitmap pic = cut(*src, p.x_src, p.y_src, p.cx_src, p.cy_src);
      if (!p.mask.empty()) {
        auto mask = decoded(p.mask);
        if (mask) {
          // A zero mask pixel leaves the page as it is. When the mask cannot be decoded or does
          // not cover the picture, the picture is drawn without it.
          const MfpBitmap k = crop(*mask, p.x_mask, p.y_mask, pic.width, pic.height);
          if (k.width == pic.width && k.height == pic.height)
            for (std::size_t i = 0; i < pic.pixels.size(); ++i)
              if ((k.pixels[i] & 0xFFFFFF) == 0) pic.pixels[i] &= 0x00FFFFFF;
        }
      }
      // The record's three points are already in the order place() wants, so any parallelogram
      // works.
      place(player, std::move(pic), player.to_page(p.dest[0].x, p.dest[0].y), player.to_page(p.dest[1].x, p.dest[1].y),
            player.to_page(p.dest[2].x, p.dest[2].y), kSrcCopy);
      return true;
    }
    case emf::EMR_STRETCHDIBITS: {
      const auto& s = std::get<emf::StretchDibitsRecord>(r);
      const auto c = corners(s.x_dest, s.y_dest, s.cx_dest, s.cy_dest);
      if (s.dib.empty()) {
        pattern_blit(player, c[0], c[1], c[2], s.rop);
        return true;
      }
      // The record counts y_src from the bottom of a bottom-up picture. With 100 rows, y_src 10
      // and 30 rows wanted, the part starts 60 from the top. The sum is done in 64 bits and
      // limited, as extreme values would overflow 32.
      emf::DibHeader h;
      std::int32_t ys = s.y_src;
      if (emf::parse_dib_header(s.dib, h) && h.height > 0)
        ys = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(h.height) - s.y_src - s.cy_src, INT32_MIN, INT32_MAX));
      if (as_is(s.dib, s.usage, s.x_src, ys, s.cx_src, s.cy_src, c, s.rop)) return true;
      auto pic = decoded(s.dib);
      if (!pic) return drop(type);
      MfpBitmap part = cut(*pic, s.x_src, ys, s.cx_src, s.cy_src);
      // A negative source size mirrors the pixels. If the destination is mirrored as well, place()
      // flips them again and the two cancel out.
      if (s.cx_src < 0 || s.cy_src < 0) {
        auto m = resize(part, s.cx_src < 0 ? -part.width : part.width, s.cy_src < 0 ? -part.height : part.height);
        if (!m) return drop(type);
        part = std::move(*m);
      }
      place(player, std::move(part), c[0], c[1], c[2], s.rop);
      return true;
    }
    case emf::EMR_SETDIBITSTODEVICE: {
      const auto& s = std::get<emf::SetDibitsRecord>(r);
      emf::DibHeader h;
      // INT32_MIN is refused because it has no positive counterpart to use as a height.
      if (!emf::parse_dib_header(s.dib, h) || h.height == 0 || h.height == INT32_MIN) return drop(type);
      if (s.scans == 0 || s.scans > 0x7FFFFFFF || s.cx_src <= 0) return drop(type);
      auto band = decode_dib(s.dib.info, s.dib.bits, s.scans);
      if (!band) return drop(type);
      // The band's first row and the visible source rows, counted from the top of the whole picture.
      const std::int64_t full = std::llabs(static_cast<long long>(h.height));
      const bool top_down = h.height < 0;
      // Take 100 rows stored bottom-up, start_scan 20 and a band of 30 rows: the band covers rows
      // 50 to 79 from the top. If the record asks for the whole picture, from is 50 and to is 80.
      const std::int64_t first = top_down ? std::int64_t(s.start_scan) : full - std::int64_t(s.start_scan) - band->height;
      const std::int64_t src_top = top_down ? s.y_src : full - std::int64_t(s.y_src) - s.cy_src;
      const std::int64_t from = std::max<std::int64_t>(first, src_top);
      const std::int64_t to = std::min<std::int64_t>(first + band->height, src_top + s.cy_src);
      if (to <= from) return true;
      MfpBitmap part = crop(*band, s.x_src, static_cast<std::int32_t>(from - first), s.cx_src,
                            static_cast<std::int32_t>(to - from));
      // Rows missing above the band move it down the page, by 50 in that example, so that bands
      // sent one after another meet. The size comes from the cropped part, which keeps one source
      // pixel to one logical unit.
      const double top = s.y_dest + double(from - src_top);
      const auto c = corners(s.x_dest, top, part.width, part.height);
      place(player, std::move(part), c[0], c[1], c[2], kSrcCopy);
      return true;
    }
    default:
      return drop(type);
  }
}

bool WmfSink::gradient(MetafilePlayer& player, const emf::GradientFillRecord& g) {
  prepare(player);
  need_null_pen();
  need_mode(&WmfDc::fill_mode, wmf::Function::SetPolyFillMode, 1);
  const auto& v = g.vertices;
  // The indices come from the record, so a shape that refers to a vertex that is not there is
  // skipped and the others are still drawn.
  auto valid = [&](std::uint32_t i) { return i < v.size(); };
  if (g.mode == 2) {
    // Triangles are filled with the mean of their corners' colours.
    for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3) {
      const std::uint32_t a = g.indices[i], b = g.indices[i + 1], c = g.indices[i + 2];
      if (!valid(a) || !valid(b) || !valid(c)) continue;
      const TColor ca = vertex_color(v[a]), cb = vertex_color(v[b]), cc = vertex_color(v[c]);
      need_solid_brush(RGB(static_cast<std::uint8_t>((GetRValue(ca) + GetRValue(cb) + GetRValue(cc)) / 3),
                           static_cast<std::uint8_t>((GetGValue(ca) + GetGValue(cb) + GetGValue(cc)) / 3),
                           static_cast<std::uint8_t>((GetBValue(ca) + GetBValue(cb) + GetBValue(cc)) / 3)));
      polygons({MfpFigure{{player.to_page(v[a].x, v[a].y), player.to_page(v[b].x, v[b].y), player.to_page(v[c].x, v[c].y)},
                          true}});
    }
    approximate(emf::EMR_GRADIENTFILL);
    return true;
  }
  // Rectangles: strips of one colour, one per unit up to 256 of them.
  const bool across = g.mode == 0;  // GRADIENT_FILL_RECT_H: the colour changes from left to right
  for (std::size_t i = 0; i + 1 < g.indices.size(); i += 2) {
    const std::uint32_t a = g.indices[i], b = g.indices[i + 1];
    if (!valid(a) || !valid(b)) continue;
    const double x0 = v[a].x, y0 = v[a].y, x1 = v[b].x, y1 = v[b].y;
    // p0 and p1 are the ends of the side along which the colour changes, measured on the page so
    // that scale and rotation count.
    const MfpPoint p0 = player.to_page(x0, y0), p1 = across ? player.to_page(x1, y0) : player.to_page(x0, y1);
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y);
    // A length of 40.2 units gives 41 strips, 1000 gives 256, and zero or a non-finite length
    // gives one.
    const int steps = static_cast<int>(std::clamp(std::ceil(std::isfinite(length) ? length : 1.0), 1.0, 256.0));
    const TColor ca = vertex_color(v[a]), cb = vertex_color(v[b]);
    for (int k = 0; k < steps; ++k) {
      // The end of one strip and the start of the next come from the same division, so neighbours
      // share their edge exactly and no gap opens between them.
      const double f0 = double(k) / steps, f1 = double(k + 1) / steps;
      std::vector<MfpPoint> quad;
      if (across) {
        const double s0 = x0 + (x1 - x0) * f0, s1 = x0 + (x1 - x0) * f1;
        quad = {player.to_page(s0, y0), player.to_page(s1, y0), player.to_page(s1, y1), player.to_page(s0, y1)};
      } else {
        const double s0 = y0 + (y1 - y0) * f0, s1 = y0 + (y1 - y0) * f1;
        quad = {player.to_page(x0, s0), player.to_page(x1, s0), player.to_page(x1, s1), player.to_page(x0, s1)};
      }
      // The colour is taken at the middle of the strip. Four strips from 0 to 200 get 25, 75, 125
      // and 175.
      need_solid_brush(mix(ca, cb, (k + 0.5) / steps));
      polygons({MfpFigure{std::move(quad), true}});
    }
  }
  return true;
}

}  // namespace qp::mfp::wmf_out

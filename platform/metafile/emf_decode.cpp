// Decoding of EMF records into their typed form. Every count, offset and
// length is checked against the record's size before it is used.
#include <algorithm>

#include "platform/metafile/emf_bytes.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp::platform::emf {

using detail::RecordReader;

namespace {

std::vector<PointL> read_points(const RecordReader& r, std::size_t off, std::uint32_t n, bool p16) {
  // The check comes before the allocation, so an absurd count throws instead of reserving memory.
  // Three points need 12 bytes in the 16-bit form and 24 in the other.
  r.need_array(off, n, p16 ? 4 : 8, "points");
  std::vector<PointL> pts(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (p16)
      pts[i] = {r.i16(off + 4 * i), r.i16(off + 4 * i + 2)};
    else
      pts[i] = r.point(off + 8 * std::size_t{i});
  }
  // Both forms come back as 32-bit points, so the record type is what still tells them apart.
  return pts;
}

std::vector<PaletteEntry> read_palette(const RecordReader& r, std::size_t off, std::uint32_t n) {
  // Entries are four single bytes each, so a count of 3 needs 12 bytes at off.
  r.need_array(off, n, 4, "palette entries");
  std::vector<PaletteEntry> e(n);
  for (std::uint32_t i = 0; i < n; ++i)
    e[i] = {r.u8(off + 4 * i), r.u8(off + 4 * i + 1), r.u8(off + 4 * i + 2), r.u8(off + 4 * i + 3)};
  return e;
}

// Here fields is where four consecutive values start: header offset, header size, bits offset,
// bits size. The two offsets count from the start of the record, not from fields.
Dib read_dib(const RecordReader& r, std::size_t fields) {
  std::uint32_t off_bmi = r.u32(fields), cb_bmi = r.u32(fields + 4);
  std::uint32_t off_bits = r.u32(fields + 8), cb_bits = r.u32(fields + 12);
  Dib d;
  // A size of zero means the part is absent: its offset is ignored and the vector stays empty.
  // Blits without a source bitmap and pens without a pattern take this path.
  if (cb_bmi) d.info = r.bytes(off_bmi, cb_bmi, "bitmap header");
  if (cb_bits) d.bits = r.bytes(off_bits, cb_bits, "bitmap bits");
  return d;
}

Region read_region(const RecordReader& r, std::size_t off, std::uint32_t cb) {
  // The byte count covers the 32-byte header as well as the rectangles, so this one check makes
  // the header reads below valid once cb is known to be at least 32.
  r.need(off, cb, "region data");
  if (cb < 32) throw RecordError("region data of " + std::to_string(cb) + " bytes is shorter than its 32-byte header");
  std::uint32_t hdr = r.u32(off), count = r.u32(off + 8);
  if (hdr != 32) throw RecordError("region header size " + std::to_string(hdr) + " is not 32");
  // Dividing keeps the test free of overflow. With cb 64 there is room for (64 - 32) / 16 = 2
  // rectangles. A smaller count passes, and the bytes left over are ignored.
  if (count > (cb - 32) / 16)
    throw RecordError("region rectangle count " + std::to_string(count) + " exceeds its " +
                      std::to_string(cb) + " bytes of data");
  Region g;
  g.bounds = r.rect(off + 16);
  g.rects.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) g.rects[i] = r.rect(off + 32 + 16 * std::size_t{i});
  return g;
}

// One EmrText at off. with_rect_flag: honour ETO_NO_RECT (EXTTEXTOUT only).
TextRun read_text(const RecordReader& r, std::size_t off, bool wide, bool with_rect_flag) {
  TextRun t;
  t.reference = r.point(off);
  std::uint32_t n = r.u32(off + 8), off_str = r.u32(off + 12);
  t.options = r.u32(off + 16);
  std::size_t next = off + 20;
  // The rectangle is optional only in EXTTEXTOUT, and leaving it out moves the advance offset
  // forward. For text at 36 that offset is read at 72 with a rectangle and at 56 without.
  // POLYTEXTOUT entries have a fixed size, so there the rectangle is read whatever the options
  // say.
  if (!(with_rect_flag && (t.options & ETO_NO_RECT))) {
    t.rect = r.rect(next);
    next += 16;
  }
  std::uint32_t off_dx = r.u32(next);
  if (wide) {
    // The string offset counts from the start of the record, so it is used without adding off,
    // even for the later entries of a POLYTEXTOUT.
    r.need_array(off_str, n, 2, "text characters");
    t.text.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) t.text[i] = static_cast<char16_t>(r.u16(off_str + 2 * std::size_t{i}));
  } else {
    // ANSI text stays as raw bytes, since its code page depends on the font selected at playback.
    auto b = r.bytes(off_str, n, "text characters");
    t.ansi.assign(b.begin(), b.end());
  }
  // Without an advance array dx stays empty, which differs from an array of zeros.
  if (off_dx != 0 && n != 0) {
    // With ETO_PDY each character has a (dx, dy) pair, so 5 characters need 10 values. The 64-bit
    // type keeps the doubling from wrapping.
    std::uint64_t count = std::uint64_t{n} * ((t.options & ETO_PDY) ? 2 : 1);
    r.need_array(off_dx, count, 4, "character advances");
    t.dx.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) t.dx[i] = r.i32(off_dx + 4 * i);
  }
  return t;
}

LogFontW read_logfont(const RecordReader& r, std::size_t off) {
  // Checks the structure as a whole, so a truncated one is reported by name and not as some
  // unnamed field inside it.
  r.need(off, kLogFontSize, "LOGFONTW");
  LogFontW f;
  f.height = r.i32(off);
  f.width = r.i32(off + 4);
  f.escapement = r.i32(off + 8);
  f.orientation = r.i32(off + 12);
  f.weight = r.i32(off + 16);
  f.italic = r.u8(off + 20);
  f.underline = r.u8(off + 21);
  f.strike_out = r.u8(off + 22);
  f.char_set = r.u8(off + 23);
  f.out_precision = r.u8(off + 24);
  f.clip_precision = r.u8(off + 25);
  f.quality = r.u8(off + 26);
  f.pitch_and_family = r.u8(off + 27);
  for (std::size_t i = 0; i < 32; ++i) {  // the face name need not be terminated
    char16_t c = static_cast<char16_t>(r.u16(off + 28 + 2 * i));
    if (c == 0) break;
    f.face_name.push_back(c);
  }
  return f;
}

// The header grew in steps of 88, 100 and 108 bytes, and no field says which form is present. The
// form is worked out from where the variable data begins.
HeaderRecord read_header(const RecordReader& r) {
  if (r.size() < 88)
    throw RecordError("header of " + std::to_string(r.size()) + " bytes is shorter than 88");
  HeaderRecord h;
  h.bounds = r.rect(8);
  h.frame = r.rect(24);
  h.signature = r.u32(40);
  h.version = r.u32(44);
  h.bytes = r.u32(48);
  h.records = r.u32(52);
  h.handles = r.u16(56);
  h.reserved = r.u16(58);
  std::uint32_t n_desc = r.u32(60), off_desc = r.u32(64);
  h.pal_entries = r.u32(68);
  h.device = r.point(72);
  h.millimeters = r.point(80);
  std::size_t limit = r.size();
  // Bytes from the description onward are not header fields. In a 120-byte record with its
  // description at 100, limit becomes 100, so the fields at 88 to 99 are read but micrometers is
  // not. An offset below 88 says nothing about the form and leaves limit alone.
  if (n_desc && off_desc >= 88) limit = std::min<std::size_t>(limit, off_desc);
  h.size_of_fixed = 88;
  if (limit >= 100) {
    h.size_of_fixed = 100;
    std::uint32_t cb_pf = r.u32(88), off_pf = r.u32(92);
    h.open_gl = r.u32(96);
    if (cb_pf) {
      h.pixel_format = r.bytes(off_pf, cb_pf, "pixel format");
      // The pixel format can also start right after the 100-byte form, so limit has to shrink
      // before the 108 test.
      if (off_pf >= 88) limit = std::min<std::size_t>(limit, off_pf);
    }
    if (limit >= 108) {
      h.size_of_fixed = 108;
      h.micrometers = r.point(100);
    }
  }
  if (n_desc) {
    // The count is in UTF-16 units, and embedded zeros are kept because they separate the parts of
    // the description.
    r.need_array(off_desc, n_desc, 2, "description");
    h.description.resize(n_desc);
    for (std::uint32_t i = 0; i < n_desc; ++i)
      h.description[i] = static_cast<char16_t>(r.u16(off_desc + 2 * std::size_t{i}));
  }
  return h;
}

// The 16-bit types have consecutive numbers, so a range test covers them, the poly-poly and draw
// types included.
bool is16(std::uint32_t t) { return t >= EMR_POLYBEZIER16 && t <= EMR_POLYDRAW16; }

}  // namespace

// Reports a header that is too short by returning false, not by throwing: each length is tested
// before the reads that depend on it. On false, h may already hold the size field.
bool parse_dib_header(std::span<const std::uint8_t> info, DibHeader& h) {
  if (info.size() < 4) return false;
  RecordReader r(info);
  h.size = r.u32(0);
  // The old form has unsigned 16-bit dimensions and no compression, image size or colour count.
  // The last two keep whatever values h had on entry.
  if (h.size == 12) {  // BITMAPCOREHEADER
    if (info.size() < 12) return false;
    h.width = r.u16(4);
    h.height = r.u16(6);
    h.planes = r.u16(8);
    h.bit_count = r.u16(10);
    h.compression = BI_RGB;
    return true;
  }
  // Longer header versions start with the same 40 bytes, and only those are read here.
  if (h.size < 40 || info.size() < 40) return false;
  h.width = r.i32(4);
  // Signed on purpose: a negative height marks a bitmap whose rows run from the top down.
  h.height = r.i32(8);
  h.planes = r.u16(12);
  h.bit_count = r.u16(14);
  h.compression = r.u32(16);
  h.size_image = r.u32(20);
  h.clr_used = r.u32(32);
  return true;
}

// Offsets in the cases are absolute, with the type at 0, the size at 4 and the first field at 8.
// The length of the span decides what can be read; the record's own size field is not consulted,
// so the caller must cut the span to one record. Trailing bytes in fixed-size records are ignored,
// and short ones throw RecordError.
Record decode_record(std::span<const std::uint8_t> bytes) {
  RecordReader r(bytes);
  const std::uint32_t t = r.u32(0, "record type");
  switch (t) {
    case EMR_HEADER: return read_header(r);
    case EMR_EOF: {
      EofRecord e;
      // Both fields must be present even when the palette is empty, but the offset matters only
      // for a nonzero count.
      std::uint32_t n = r.u32(8), off = r.u32(12);
      if (n) e.palette = read_palette(r, off, n);
      return e;
    }
    case EMR_GDICOMMENT: {
      std::uint32_t n = r.u32(8, "comment size");
      return CommentRecord{r.bytes(12, n, "comment data")};
    }
    case EMR_SAVEDC: case EMR_REALIZEPALETTE: case EMR_SETMETARGN: case EMR_BEGINPATH:
    case EMR_ENDPATH: case EMR_CLOSEFIGURE: case EMR_ABORTPATH: case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
      return NoArgRecord{t};
    case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR: case EMR_SETMAPPERFLAGS: case EMR_SETICMMODE:
    case EMR_SETARCDIRECTION: case EMR_SETMITERLIMIT: case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT: case EMR_SELECTPALETTE: case EMR_RESTOREDC: case EMR_SELECTCLIPPATH:
      // Signed values keep their bits: a RESTOREDC of -1 is stored as 0xFFFFFFFF and has to be
      // cast back by whoever uses it.
      return ValueRecord{t, r.u32(8)};
    case EMR_SETWINDOWORGEX: case EMR_SETWINDOWEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETVIEWPORTEXTEX: case EMR_SETBRUSHORGEX: case EMR_MOVETOEX: case EMR_LINETO:
    case EMR_OFFSETCLIPRGN:
      // Extents are sizes but have the same two-integer layout, so they travel as points too.
      return PointRecord{t, r.point(8)};
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
      return ScaleExtRecord{t, r.i32(8), r.i32(12), r.i32(16), r.i32(20)};
    // This record has no mode, so 0 is only a filler. In the modify form the mode follows the six
    // floats, at 8 + 24 = 32.
    case EMR_SETWORLDTRANSFORM: return TransformRecord{t, r.xform(8), 0};
    case EMR_MODIFYWORLDTRANSFORM: return TransformRecord{t, r.xform(8), r.u32(32)};
    case EMR_INTERSECTCLIPRECT: case EMR_EXCLUDECLIPRECT: case EMR_RECTANGLE: case EMR_ELLIPSE:
    case EMR_FILLPATH: case EMR_STROKEPATH: case EMR_STROKEANDFILLPATH:
      // The rectangle's meaning depends on the type: for RECTANGLE and ELLIPSE it is the shape
      // itself, for the path records it is the bounds of what was drawn.
      return RectRecord{t, r.rect(8)};
    case EMR_ROUNDRECT: return RoundRectRecord{r.rect(8), r.point(24)};
    case EMR_ARC: case EMR_ARCTO: case EMR_CHORD: case EMR_PIE:
      return ArcRecord{t, r.rect(8), r.point(24), r.point(32)};
    case EMR_ANGLEARC: return AngleArcRecord{r.point(8), r.u32(16), r.f32(20), r.f32(24)};
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO: case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      return PolyRecord{t, r.rect(8), read_points(r, 28, r.u32(24), is16(t))};
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: {
      PolyPolyRecord p{t, r.rect(8), {}, {}};
      std::uint32_t polys = r.u32(24), total = r.u32(28);
      // The points start where the counts end. Two polygons of 3 and 4 points have counts at 32
      // and 36, a total of 7 and points from 40.
      r.need_array(32, polys, 4, "polygon counts");
      // A 32-bit sum could wrap around and match the declared total by accident.
      std::uint64_t sum = 0;
      for (std::uint32_t i = 0; i < polys; ++i) {
        p.counts.push_back(r.u32(32 + 4 * std::size_t{i}));
        sum += p.counts.back();
      }
      // Once this holds, a consumer can split the points by the counts without running off the
      // end.
      if (sum != total)
        throw RecordError("polygon counts add up to " + std::to_string(sum) +
                          " points but the record declares " + std::to_string(total));
      p.points = read_points(r, 32 + 4 * std::size_t{polys}, total, is16(t));
      return p;
    }
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
      std::uint32_t n = r.u32(24);
      PolyDrawRecord p{t, r.rect(8), read_points(r, 28, n, is16(t)), {}};
      // One type byte per point follows the points, so three 16-bit points put the types at 28 +
      // 12 = 40. The points were read first, so n is already known to be plausible here.
      p.kinds = r.bytes(28 + std::size_t{n} * (is16(t) ? 4 : 8), n, "point types");
      return p;
    }
    case EMR_SETPIXELV: return SetPixelRecord{r.point(8), r.u32(16)};
    case EMR_EXTFLOODFILL: return FloodFillRecord{r.point(8), r.u32(16), r.u32(20)};
    case EMR_SETCOLORADJUSTMENT: {
      ColorAdjustmentRecord c;
      for (std::size_t i = 0; i < 12; ++i) c.adjustment.values[i] = r.u16(8 + 2 * i);
      return c;
    }
    case EMR_CREATEPEN:
      // The width in a LOGPEN is a point of which only x counts. The y at 20 is skipped, which is
      // why the colour comes from 24.
      return CreatePenRecord{r.u32(8), LogPen{r.u32(12), r.i32(16), r.u32(24)}};
    case EMR_EXTCREATEPEN: {
      ExtCreatePenRecord p;
      p.handle = r.u32(8);
      // The four bitmap fields at 12 to 27 sit between the handle and the pen's own fields.
      p.pattern = read_dib(r, 12);
      p.style = r.u32(28);
      p.width = r.u32(32);
      p.brush_style = r.u32(36);
      p.color = r.u32(40);
      p.hatch = r.u32(44);
      std::uint32_t n = r.u32(48);
      r.need_array(52, n, 4, "pen style entries");
      for (std::uint32_t i = 0; i < n; ++i) p.style_entries.push_back(r.u32(52 + 4 * std::size_t{i}));
      return p;
    }
    case EMR_CREATEBRUSHINDIRECT:
      return CreateBrushRecord{r.u32(8), LogBrush{r.u32(12), r.u32(16), r.u32(20)}};
    case EMR_CREATEMONOBRUSH: case EMR_CREATEDIBPATTERNBRUSHPT:
      return CreateDibBrushRecord{t, r.u32(8), r.u32(12), read_dib(r, 16)};
    case EMR_EXTCREATEFONTINDIRECTW: {
      CreateFontRecord f{r.u32(8), read_logfont(r, 12), {}};
      // The subtraction cannot wrap, because read_logfont has already thrown if the record ends
      // before the LOGFONTW does. What follows it is kept as raw bytes.
      f.extra = r.bytes(12 + kLogFontSize, r.size() - 12 - kLogFontSize, "font extras");
      return f;
    }
    case EMR_CREATEPALETTE:
      // The count here is the 16-bit value at 14, after a 16-bit version at 12. SETPALETTEENTRIES
      // has a 32-bit count instead.
      return CreatePaletteRecord{r.u32(8), r.u16(12), read_palette(r, 16, r.u16(14))};
    case EMR_SETPALETTEENTRIES:
      return SetPaletteEntriesRecord{r.u32(8), r.u32(12), read_palette(r, 20, r.u32(16))};
    case EMR_RESIZEPALETTE: return ResizePaletteRecord{r.u32(8), r.u32(12)};
    case EMR_EXTSELECTCLIPRGN: {
      ExtSelectClipRgnRecord c;
      std::uint32_t cb = r.u32(8);
      c.mode = r.u32(12);
      // No region data is valid and is how a clip reset is recorded, so read_region, which insists
      // on a header, must not be called for it.
      if (cb) c.region = read_region(r, 16, cb);
      return c;
    }
    case EMR_FILLRGN: case EMR_FRAMERGN: case EMR_INVERTRGN: case EMR_PAINTRGN: {
      RegionRecord g;
      g.type = t;
      g.bounds = r.rect(8);
      std::uint32_t cb = r.u32(24);
      std::size_t off = 28;
      // The fields before the region vary by type, and off steps over them: the region starts at
      // 28 for INVERTRGN and PAINTRGN, at 32 for FILLRGN and at 40 for FRAMERGN.
      if (t == EMR_FILLRGN || t == EMR_FRAMERGN) g.brush = r.u32(off), off += 4;
      if (t == EMR_FRAMERGN) g.frame_size = r.point(off), off += 8;
      g.region = read_region(r, off, cb);
      return g;
    }
    case EMR_GRADIENTFILL: {
      GradientFillRecord g;
      g.bounds = r.rect(8);
      std::uint32_t nv = r.u32(24), nt = r.u32(28);
      g.mode = r.u32(32);
      r.need_array(36, nv, 16, "gradient vertices");
      for (std::uint32_t i = 0; i < nv; ++i) {
        std::size_t o = 36 + 16 * std::size_t{i};
        // Position takes 8 bytes and the four 16-bit colour channels another 8, which makes the 16
        // used in the offsets.
        g.vertices.push_back({r.i32(o), r.i32(o + 4), r.u16(o + 8), r.u16(o + 10), r.u16(o + 12), r.u16(o + 14)});
      }
      // The second count is of elements, not of indices. Four elements in mode 2 have 12 indices,
      // in another mode 8. The 64-bit type also keeps the products below from wrapping.
      std::uint64_t per = g.mode == 2 ? 3 : 2;
      std::size_t io = 36 + 16 * std::size_t{nv};
      r.need_array(io, std::uint64_t{nt} * per, 4, "gradient indices");
      for (std::uint64_t i = 0; i < nt * per; ++i) g.indices.push_back(r.u32(io + 4 * i));
      return g;
    }
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW:
      return TextOutRecord{t, r.rect(8), r.u32(24), r.f32(28), r.f32(32),
                           read_text(r, 36, t == EMR_EXTTEXTOUTW, true)};
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
      PolyTextOutRecord p{t, r.rect(8), r.u32(24), r.f32(28), r.f32(32), {}};
      std::uint32_t n = r.u32(36);
      // An entry is 20 bytes of fields, a 16-byte rectangle and a 4-byte advance offset, 40 in
      // all. The strings lie elsewhere in the record and are checked one by one in read_text.
      r.need_array(40, n, 40, "text strings");
      for (std::uint32_t i = 0; i < n; ++i)
        p.runs.push_back(read_text(r, 40 + 40 * std::size_t{i}, t == EMR_POLYTEXTOUTW, false));
      return p;
    }
    case EMR_SMALLTEXTOUT: {
      SmallTextOutRecord s;
      s.reference = r.point(8);
      std::uint32_t n = r.u32(16);
      s.options = r.u32(20);
      s.graphics_mode = r.u32(24);
      s.ex_scale = r.f32(28);
      s.ey_scale = r.f32(32);
      std::size_t off = 36;
      // The text is stored inline with no offset field, so it starts at 52 after a rectangle and
      // at 36 without one.
      if (!(s.options & ETO_NO_RECT)) s.bounds = r.rect(off), off += 16;
      // Small characters take one byte each and are widened to 16 bits, so text has one form for
      // both cases.
      bool small = s.options & ETO_SMALL_CHARS;
      r.need_array(off, n, small ? 1 : 2, "text characters");
      for (std::uint32_t i = 0; i < n; ++i)
        s.text.push_back(small ? r.u8(off + i) : static_cast<char16_t>(r.u16(off + 2 * std::size_t{i})));
      return s;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: {
      BltRecord b;
      b.type = t;
      b.bounds = r.rect(8);
      b.x_dest = r.i32(24), b.y_dest = r.i32(28), b.cx_dest = r.i32(32), b.cy_dest = r.i32(36);
      b.rop = r.u32(40);
      b.x_src = r.i32(44), b.y_src = r.i32(48);
      b.xform_src = r.xform(52);
      b.bk_color_src = r.u32(76);
      b.usage_src = r.u32(80);
      b.src = read_dib(r, 84);
      // BITBLT does not scale, so its fixed part ends at 100 and has no source size. Reading these
      // for it would hit bitmap data or the end of the record.
      if (t != EMR_BITBLT) b.cx_src = r.i32(100), b.cy_src = r.i32(104);
      return b;
    }
    case EMR_MASKBLT: {
      MaskBltRecord b;
      b.bounds = r.rect(8);
      b.x_dest = r.i32(24), b.y_dest = r.i32(28), b.cx_dest = r.i32(32), b.cy_dest = r.i32(36);
      b.rop = r.u32(40);
      b.x_src = r.i32(44), b.y_src = r.i32(48);
      b.xform_src = r.xform(52);
      b.bk_color_src = r.u32(76);
      b.usage_src = r.u32(80);
      b.src = read_dib(r, 84);
      b.x_mask = r.i32(100), b.y_mask = r.i32(104), b.usage_mask = r.u32(108);
      // The mask is optional: with zero sizes it comes back as an empty bitmap.
      b.mask = read_dib(r, 112);
      return b;
    }
    case EMR_PLGBLT: {
      PlgBltRecord b;
      b.bounds = r.rect(8);
      // Only three corners of the target parallelogram are stored, at 24, 32 and 40. The fourth
      // follows from them.
      for (int i = 0; i < 3; ++i) b.dest[i] = r.point(24 + 8 * i);
      b.x_src = r.i32(48), b.y_src = r.i32(52), b.cx_src = r.i32(56), b.cy_src = r.i32(60);
      b.xform_src = r.xform(64);
      b.bk_color_src = r.u32(88);
      b.usage_src = r.u32(92);
      b.src = read_dib(r, 96);
      b.x_mask = r.i32(112), b.y_mask = r.i32(116), b.usage_mask = r.u32(120);
      b.mask = read_dib(r, 124);
      return b;
    }
    case EMR_SETDIBITSTODEVICE: {
      SetDibitsRecord s;
      s.bounds = r.rect(8);
      s.x_dest = r.i32(24), s.y_dest = r.i32(28), s.x_src = r.i32(32), s.y_src = r.i32(36);
      s.cx_src = r.i32(40), s.cy_src = r.i32(44);
      s.dib = read_dib(r, 48);
      // Up to the usage at 64 the layout equals that of STRETCHDIBITS. From 68 on this record has
      // scan lines where the other has the raster operation and the target size.
      s.usage = r.u32(64), s.start_scan = r.u32(68), s.scans = r.u32(72);
      return s;
    }
    case EMR_STRETCHDIBITS: {
      StretchDibitsRecord s;
      s.bounds = r.rect(8);
      s.x_dest = r.i32(24), s.y_dest = r.i32(28), s.x_src = r.i32(32), s.y_src = r.i32(36);
      s.cx_src = r.i32(40), s.cy_src = r.i32(44);
      s.dib = read_dib(r, 48);
      s.usage = r.u32(64), s.rop = r.u32(68), s.cx_dest = r.i32(72), s.cy_dest = r.i32(76);
      return s;
    }
    default:
      // An unknown type is kept as raw data and is not an error. In a record under 8 bytes the
      // length wraps, but offset 8 then already lies past the end and bytes() throws.
      return GenericRecord{t, r.bytes(8, r.size() - 8, "record data")};
  }
}

// Inverse of the type switch in decode_record. A structure shared by several types carries its
// type as a member, and that one is returned. The others stand for exactly one type and are
// matched by their C++ type. An alternative added to Record without either fails to compile at the
// closing static_assert.
std::uint32_t record_type(const Record& rec) {
  return std::visit(
      [](const auto& x) -> std::uint32_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (requires { x.type; }) return x.type;
        else if constexpr (std::is_same_v<T, HeaderRecord>) return EMR_HEADER;
        else if constexpr (std::is_same_v<T, EofRecord>) return EMR_EOF;
        else if constexpr (std::is_same_v<T, CommentRecord>) return EMR_GDICOMMENT;
        else if constexpr (std::is_same_v<T, RoundRectRecord>) return EMR_ROUNDRECT;
        else if constexpr (std::is_same_v<T, AngleArcRecord>) return EMR_ANGLEARC;
        else if constexpr (std::is_same_v<T, SetPixelRecord>) return EMR_SETPIXELV;
        else if constexpr (std::is_same_v<T, FloodFillRecord>) return EMR_EXTFLOODFILL;
        else if constexpr (std::is_same_v<T, ColorAdjustmentRecord>) return EMR_SETCOLORADJUSTMENT;
        else if constexpr (std::is_same_v<T, CreatePenRecord>) return EMR_CREATEPEN;
        else if constexpr (std::is_same_v<T, ExtCreatePenRecord>) return EMR_EXTCREATEPEN;
        else if constexpr (std::is_same_v<T, CreateBrushRecord>) return EMR_CREATEBRUSHINDIRECT;
        else if constexpr (std::is_same_v<T, CreateFontRecord>) return EMR_EXTCREATEFONTINDIRECTW;
        else if constexpr (std::is_same_v<T, CreatePaletteRecord>) return EMR_CREATEPALETTE;
        else if constexpr (std::is_same_v<T, SetPaletteEntriesRecord>) return EMR_SETPALETTEENTRIES;
        else if constexpr (std::is_same_v<T, ResizePaletteRecord>) return EMR_RESIZEPALETTE;
        else if constexpr (std::is_same_v<T, ExtSelectClipRgnRecord>) return EMR_EXTSELECTCLIPRGN;
        else if constexpr (std::is_same_v<T, GradientFillRecord>) return EMR_GRADIENTFILL;
        else if constexpr (std::is_same_v<T, SmallTextOutRecord>) return EMR_SMALLTEXTOUT;
        else if constexpr (std::is_same_v<T, MaskBltRecord>) return EMR_MASKBLT;
        else if constexpr (std::is_same_v<T, PlgBltRecord>) return EMR_PLGBLT;
        else if constexpr (std::is_same_v<T, SetDibitsRecord>) return EMR_SETDIBITSTODEVICE;
        else if constexpr (std::is_same_v<T, StretchDibitsRecord>) return EMR_STRETCHDIBITS;
        else static_assert(sizeof(T) == 0, "record without a type");
      },
      rec);
}

}  // namespace qp::platform::emf

// Serialization of typed EMF records: fixed fields first, then the variable
// parts (strings, advances, bitmaps) each starting on a 4-byte boundary.
#include <type_traits>

#include "platform/metafile/emf_bytes.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp::platform::emf {

using detail::ByteWriter;

namespace {

// Relies on the 16-bit poly record numbers being consecutive, from EMR_POLYBEZIER16 to
// EMR_POLYDRAW16.
bool is16(std::uint32_t t) { return t >= EMR_POLYBEZIER16 && t <= EMR_POLYDRAW16; }

// Appends one record to the end of a byte vector. Fields that depend on later data are written as
// zero and patched once that data is placed, and finish() must be the last call because it fills
// in the record size.
class Encoder {
 public:
  // start_ is initialized before the body writes anything, so it marks the first byte of this
  // record even when the vector already holds others.
  Encoder(std::vector<std::uint8_t>& out, std::uint32_t type) : w_(out), out_(out), start_(out.size()) {
    w_.u32(type);
    // Placeholder for the record size, set by finish().
    w_.u32(0);
  }
  // Does not call finish(); without that call the size field would stay 0.
  ~Encoder() = default;
  ByteWriter& w() { return w_; }
  // EMF offsets count from the start of their record, not of the file. If the record starts at 108
  // and the vector is 184 bytes long, this gives 76.
  std::size_t rel() const { return out_.size() - start_; }
  // Reserves a 32-bit field to be patched later; returns its absolute position.
  std::size_t reserve() {
    std::size_t p = out_.size();
    w_.u32(0);
    return p;
  }
  // The position is absolute in the vector, as reserve() returns it, while the offsets stored
  // there come from rel().
  void patch(std::size_t at, std::uint32_t v) { w_.put_u32_at(at, v); }
  // Reserves offBmi, cbBmi, offBits, cbBits.
  std::size_t reserve_dib() {
    std::size_t p = reserve();
    // The four fields must be adjacent, as place_dib() reaches the others at +4, +8 and +12 from
    // the first.
    reserve(), reserve(), reserve();
    return p;
  }
  // Appends the bitmap header and pixels and patches the fields from reserve_dib(). Call it only
  // after the last fixed field, or the bitmap would land in the middle of them. An empty part
  // keeps offset and size at 0.
  void place_dib(std::size_t fields, const Dib& d) {
    w_.pad4();
    if (!d.info.empty()) {
      // Taken after the padding, so the offset points at the data itself. The size patched next
      // leaves out the padding that follows.
      patch(fields, static_cast<std::uint32_t>(rel()));
      patch(fields + 4, static_cast<std::uint32_t>(d.info.size()));
      w_.bytes(d.info);
      w_.pad4();
    }
    if (!d.bits.empty()) {
      patch(fields + 8, static_cast<std::uint32_t>(rel()));
      patch(fields + 12, static_cast<std::uint32_t>(d.bits.size()));
      w_.bytes(d.bits);
      w_.pad4();
    }
  }
  void finish() {
    w_.pad4();
    // The size includes the final padding, so the next record starts right after this one.
    patch(start_ + 4, static_cast<std::uint32_t>(rel()));
  }

 private:
  ByteWriter w_;
  // The same vector that w_ appends to, so its size is the current write position. Saved places
  // are indexes rather than pointers because growth can move the buffer.
  std::vector<std::uint8_t>& out_;
  std::size_t start_;
};

// Carries the positions of the two offset fields from put_text_fixed() to put_text_data(), which
// knows the values to put in them.
struct TextSlots {
  std::size_t chars, off_string, off_dx;
};

// Writes the fixed part of a text run: 40 bytes, or 24 if the rectangle is left out. Both offsets
// stay 0 until put_text_data() runs.
TextSlots put_text_fixed(Encoder& e, const TextRun& t, bool wide, bool honour_no_rect) {
  auto& w = e.w();
  w.point(t.reference);
  TextSlots s{};
  w.u32(static_cast<std::uint32_t>(wide ? t.text.size() : t.ansi.size()));
  s.off_string = e.reserve();
  w.u32(t.options);
  // Only the single text records may drop the rectangle. In the multiple text records the entries
  // form an array, so each must keep its full size.
  if (!(honour_no_rect && (t.options & ETO_NO_RECT))) w.rect(t.rect);
  s.off_dx = e.reserve();
  return s;
}

// Appends the characters and then the advances, and must come after the fixed part of every run in
// the record.
void put_text_data(Encoder& e, const TextRun& t, bool wide, const TextSlots& s) {
  auto& w = e.w();
  e.patch(s.off_string, static_cast<std::uint32_t>(e.rel()));
  std::size_t n = wide ? t.text.size() : t.ansi.size();
  if (wide)
    for (char16_t c : t.text) w.u16(static_cast<std::uint16_t>(c));
  else
    for (char c : t.ansi) w.u8(static_cast<std::uint8_t>(c));
  // A byte string or an odd number of UTF-16 units can end off a 4-byte boundary, and the advances
  // must start on one.
  w.pad4();
  // With no advances or no characters the offset stays 0, meaning there is no array.
  if (!t.dx.empty() && n != 0) {
    e.patch(s.off_dx, static_cast<std::uint32_t>(e.rel()));
    // The number of advances follows from the text, not from t.dx: 3 characters with ETO_PDY need
    // 6 values. Missing ones are written as 0 and surplus ones are left out.
    std::size_t count = n * ((t.options & ETO_PDY) ? 2 : 1);
    for (std::size_t i = 0; i < count; ++i) w.i32(i < t.dx.size() ? t.dx[i] : 0);
  }
}

// The 16-bit form keeps only the low half of each coordinate, so the values must lie between
// -32768 and 32767. Negative ones survive: -5 is stored as 0xFFFB.
void put_points(ByteWriter& w, const std::vector<PointL>& pts, bool p16) {
  for (const auto& p : pts) {
    if (p16) {
      w.u16(static_cast<std::uint16_t>(p.x));
      w.u16(static_cast<std::uint16_t>(p.y));
    } else {
      w.point(p);
    }
  }
}

void put_palette(ByteWriter& w, const std::vector<PaletteEntry>& e) {
  // Commas run left to right, which fixes the byte order within the entry.
  for (const auto& p : e) w.u8(p.red), w.u8(p.green), w.u8(p.blue), w.u8(p.flags);
}

// Must match what put_region() writes: a 32-byte header and 16 bytes for each rectangle, so two
// rectangles give 64. Callers store it ahead of the region.
std::uint32_t region_size(const Region& g) { return static_cast<std::uint32_t>(32 + 16 * g.rects.size()); }
void put_region(ByteWriter& w, const Region& g) {
  // The header's own size: four 32-bit fields and the bounding rectangle.
  w.u32(32);
  w.u32(1);  // RDH_RECTANGLES
  w.u32(static_cast<std::uint32_t>(g.rects.size()));
  w.u32(static_cast<std::uint32_t>(16 * g.rects.size()));
  w.rect(g.bounds);
  for (const auto& r : g.rects) w.rect(r);
}

// Writes the 92 bytes of a LOGFONTW: 20 for the five integers, 8 for the single bytes and 64 for
// the name.
void put_logfont(ByteWriter& w, const LogFontW& f) {
  w.i32(f.height), w.i32(f.width), w.i32(f.escapement), w.i32(f.orientation), w.i32(f.weight);
  w.u8(f.italic), w.u8(f.underline), w.u8(f.strike_out), w.u8(f.char_set);
  w.u8(f.out_precision), w.u8(f.clip_precision), w.u8(f.quality), w.u8(f.pitch_and_family);
  // The name always takes 32 units. A shorter one is filled up with zeros and a longer one is cut
  // at 32, which leaves no terminator.
  for (std::size_t i = 0; i < 32; ++i)
    w.u16(i < f.face_name.size() ? static_cast<std::uint16_t>(f.face_name[i]) : 0);
}

// The 76 bytes that the plain and the masked copy records share after the header. The source
// bitmap fields must come directly after them.
void put_blt_common(Encoder& e, const RectL& bounds, std::int32_t xd, std::int32_t yd,
                    std::int32_t cxd, std::int32_t cyd, std::uint32_t rop, std::int32_t xs,
                    std::int32_t ys, const XForm& xf, ColorRef bk, std::uint32_t usage) {
  auto& w = e.w();
  w.rect(bounds);
  w.i32(xd), w.i32(yd), w.i32(cxd), w.i32(cyd);
  w.u32(rop);
  w.i32(xs), w.i32(ys);
  w.xform(xf);
  w.u32(bk);
  w.u32(usage);
}

// Appends to whatever the vector already holds. Each branch writes the fixed fields in file order
// and then the variable data.
void encode_into(std::vector<std::uint8_t>& out, const Record& rec) {
  Encoder e(out, record_type(rec));
  auto& w = e.w();
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, GenericRecord>) {
          // The data must exclude type and size, which the Encoder has already written.
          w.bytes(x.data);
        } else if constexpr (std::is_same_v<T, HeaderRecord>) {
          w.rect(x.bounds), w.rect(x.frame);
          // The totals for bytes, records and handles are written as given, so the caller must set
          // them to fit the whole metafile.
          w.u32(x.signature), w.u32(x.version), w.u32(x.bytes), w.u32(x.records);
          w.u16(x.handles), w.u16(x.reserved);
          // A count of UTF-16 units, not of bytes.
          w.u32(static_cast<std::uint32_t>(x.description.size()));
          std::size_t off_desc = e.reserve();
          w.u32(x.pal_entries);
          w.point(x.device), w.point(x.millimeters);
          // Zero can stand for "no such fields", since a real position always lies behind this
          // record's type and size.
          std::size_t pf_fields = 0;
          // The header exists in three lengths: 88 bytes, 100 with the pixel format and OpenGL
          // fields, and 108 with the size in micrometers. size_of_fixed selects which are written,
          // so in a 108-byte header the description starts at offset 108.
          if (x.size_of_fixed >= 100) {
            pf_fields = e.reserve();
            e.reserve();
            w.u32(x.open_gl);
          }
          if (x.size_of_fixed >= 108) w.point(x.micrometers);
          if (!x.description.empty()) {
            e.patch(off_desc, static_cast<std::uint32_t>(e.rel()));
            for (char16_t c : x.description) w.u16(static_cast<std::uint16_t>(c));
            w.pad4();
          }
          if (pf_fields && !x.pixel_format.empty()) {
            // Here the size field comes before the offset, the reverse of the bitmap fields.
            e.patch(pf_fields, static_cast<std::uint32_t>(x.pixel_format.size()));
            e.patch(pf_fields + 4, static_cast<std::uint32_t>(e.rel()));
            w.bytes(x.pixel_format);
          }
        } else if constexpr (std::is_same_v<T, EofRecord>) {
          w.u32(static_cast<std::uint32_t>(x.palette.size()));
          // Offset of the palette: type, size, count and this field take 16 bytes. It is written
          // even when the palette is empty.
          w.u32(16);
          put_palette(w, x.palette);
          // Repeats the record size as its last four bytes, so a reader can find the start of this
          // record from the end of the file. With no palette it is 20.
          w.u32(static_cast<std::uint32_t>(20 + 4 * x.palette.size()));  // nSizeLast
        } else if constexpr (std::is_same_v<T, CommentRecord>) {
          // The exact byte count, without padding. Five data bytes give a count of 5, while
          // finish() pads the record from 17 to 20 bytes.
          w.u32(static_cast<std::uint32_t>(x.data.size()));
          w.bytes(x.data);
        } else if constexpr (std::is_same_v<T, NoArgRecord>) {
        } else if constexpr (std::is_same_v<T, ValueRecord>) {
          w.u32(x.value);
        } else if constexpr (std::is_same_v<T, PointRecord>) {
          w.point(x.point);
        } else if constexpr (std::is_same_v<T, ScaleExtRecord>) {
          w.i32(x.x_num), w.i32(x.x_denom), w.i32(x.y_num), w.i32(x.y_denom);
        } else if constexpr (std::is_same_v<T, TransformRecord>) {
          w.xform(x.xform);
          if (x.type == EMR_MODIFYWORLDTRANSFORM) w.u32(x.mode);
        } else if constexpr (std::is_same_v<T, RectRecord>) {
          w.rect(x.rect);
        } else if constexpr (std::is_same_v<T, RoundRectRecord>) {
          w.rect(x.box), w.point(x.corner);
        } else if constexpr (std::is_same_v<T, ArcRecord>) {
          w.rect(x.box), w.point(x.start), w.point(x.end);
        } else if constexpr (std::is_same_v<T, AngleArcRecord>) {
          w.point(x.center), w.u32(x.radius), w.f32(x.start_angle), w.f32(x.sweep_angle);
        } else if constexpr (std::is_same_v<T, PolyRecord>) {
          w.rect(x.bounds);
          w.u32(static_cast<std::uint32_t>(x.points.size()));
          put_points(w, x.points, is16(x.type));
        } else if constexpr (std::is_same_v<T, PolyPolyRecord>) {
          w.rect(x.bounds);
          w.u32(static_cast<std::uint32_t>(x.counts.size()));
          w.u32(static_cast<std::uint32_t>(x.points.size()));
          // The counts of all polygons come before the first point; together they should add up to
          // points.size().
          for (auto c : x.counts) w.u32(c);
          put_points(w, x.points, is16(x.type));
        } else if constexpr (std::is_same_v<T, PolyDrawRecord>) {
          w.rect(x.bounds);
          w.u32(static_cast<std::uint32_t>(x.points.size()));
          put_points(w, x.points, is16(x.type));
          // One byte for each point, whatever the length of kinds: missing entries become 0.
          // finish() pads the end.
          for (std::size_t i = 0; i < x.points.size(); ++i) w.u8(i < x.kinds.size() ? x.kinds[i] : 0);
        } else if constexpr (std::is_same_v<T, SetPixelRecord>) {
          w.point(x.point), w.u32(x.color);
        } else if constexpr (std::is_same_v<T, FloodFillRecord>) {
          w.point(x.start), w.u32(x.color), w.u32(x.mode);
        } else if constexpr (std::is_same_v<T, ColorAdjustmentRecord>) {
          for (auto v : x.adjustment.values) w.u16(v);
        } else if constexpr (std::is_same_v<T, CreatePenRecord>) {
          // The pen width is a POINT in the file format, and its unused y is written as 0.
          w.u32(x.handle), w.u32(x.pen.style), w.i32(x.pen.width), w.i32(0), w.u32(x.pen.color);
        } else if constexpr (std::is_same_v<T, ExtCreatePenRecord>) {
          w.u32(x.handle);
          // The bitmap fields sit between the handle and the pen, but the bitmap itself must
          // follow the style entries, so it is placed last.
          std::size_t dib = e.reserve_dib();
          w.u32(x.style), w.u32(x.width), w.u32(x.brush_style), w.u32(x.color), w.u32(x.hatch);
          w.u32(static_cast<std::uint32_t>(x.style_entries.size()));
          for (auto s : x.style_entries) w.u32(s);
          e.place_dib(dib, x.pattern);
        } else if constexpr (std::is_same_v<T, CreateBrushRecord>) {
          w.u32(x.handle), w.u32(x.brush.style), w.u32(x.brush.color), w.u32(x.brush.hatch);
        } else if constexpr (std::is_same_v<T, CreateDibBrushRecord>) {
          w.u32(x.handle), w.u32(x.usage);
          // The argument is evaluated before the call, so the fields are reserved before any
          // bitmap bytes go in.
          e.place_dib(e.reserve_dib(), x.dib);
        } else if constexpr (std::is_same_v<T, CreateFontRecord>) {
          w.u32(x.handle);
          put_logfont(w, x.font);
          w.bytes(x.extra);
        } else if constexpr (std::is_same_v<T, CreatePaletteRecord>) {
          // The count field is 16 bits wide, so a palette can have at most 65535 entries here.
          w.u32(x.handle), w.u16(x.version), w.u16(static_cast<std::uint16_t>(x.entries.size()));
          put_palette(w, x.entries);
        } else if constexpr (std::is_same_v<T, SetPaletteEntriesRecord>) {
          w.u32(x.handle), w.u32(x.start), w.u32(static_cast<std::uint32_t>(x.entries.size()));
          put_palette(w, x.entries);
        } else if constexpr (std::is_same_v<T, ResizePaletteRecord>) {
          w.u32(x.handle), w.u32(x.entries);
        } else if constexpr (std::is_same_v<T, ExtSelectClipRgnRecord>) {
          // Size 0 tells the reader that no region follows, only the mode.
          w.u32(x.region ? region_size(*x.region) : 0);
          w.u32(x.mode);
          if (x.region) put_region(w, *x.region);
        } else if constexpr (std::is_same_v<T, RegionRecord>) {
          w.rect(x.bounds);
          // The region size comes before the brush and frame fields, although the region data
          // follows them.
          w.u32(region_size(x.region));
          if (x.type == EMR_FILLRGN || x.type == EMR_FRAMERGN) w.u32(x.brush);
          if (x.type == EMR_FRAMERGN) w.point(x.frame_size);
          put_region(w, x.region);
        } else if constexpr (std::is_same_v<T, GradientFillRecord>) {
          w.rect(x.bounds);
          // Mode 2 is the triangle fill with three indexes per item; the rectangle fills use two.
          std::size_t per = x.mode == 2 ? 3 : 2;
          w.u32(static_cast<std::uint32_t>(x.vertices.size()));
          w.u32(static_cast<std::uint32_t>(x.indices.size() / per));
          w.u32(x.mode);
          for (const auto& v : x.vertices)
            w.i32(v.x), w.i32(v.y), w.u16(v.red), w.u16(v.green), w.u16(v.blue), w.u16(v.alpha);
          // Writes whole items only, to agree with the count above: 7 indexes in triangle mode
          // give 2 triangles and 6 indexes.
          for (std::size_t i = 0; i < x.indices.size() / per * per; ++i) w.u32(x.indices[i]);
        } else if constexpr (std::is_same_v<T, TextOutRecord>) {
          bool wide = x.type == EMR_EXTTEXTOUTW;
          w.rect(x.bounds), w.u32(x.graphics_mode), w.f32(x.ex_scale), w.f32(x.ey_scale);
          auto slots = put_text_fixed(e, x.run, wide, true);
          put_text_data(e, x.run, wide, slots);
        } else if constexpr (std::is_same_v<T, PolyTextOutRecord>) {
          bool wide = x.type == EMR_POLYTEXTOUTW;
          w.rect(x.bounds), w.u32(x.graphics_mode), w.f32(x.ex_scale), w.f32(x.ey_scale);
          w.u32(static_cast<std::uint32_t>(x.runs.size()));
          std::vector<TextSlots> slots;
          // Two passes, because the fixed parts must form one unbroken array before any text.
          // slots[i] belongs to runs[i].
          for (const auto& r : x.runs) slots.push_back(put_text_fixed(e, r, wide, false));
          for (std::size_t i = 0; i < x.runs.size(); ++i) put_text_data(e, x.runs[i], wide, slots[i]);
        } else if constexpr (std::is_same_v<T, SmallTextOutRecord>) {
          w.point(x.reference);
          w.u32(static_cast<std::uint32_t>(x.text.size()));
          w.u32(x.options), w.u32(x.graphics_mode), w.f32(x.ex_scale), w.f32(x.ey_scale);
          // This record has no offset fields; the reader finds the text from the options alone, so
          // this test and the character width below must follow them exactly.
          if (!(x.options & ETO_NO_RECT)) w.rect(x.bounds);
          for (char16_t c : x.text) {
            // Stores just the low byte, so text with this option must stay below U+0100.
            if (x.options & ETO_SMALL_CHARS) w.u8(static_cast<std::uint8_t>(c));
            else w.u16(static_cast<std::uint16_t>(c));
          }
        } else if constexpr (std::is_same_v<T, BltRecord>) {
          put_blt_common(e, x.bounds, x.x_dest, x.y_dest, x.cx_dest, x.cy_dest, x.rop, x.x_src,
                         x.y_src, x.xform_src, x.bk_color_src, x.usage_src);
          std::size_t dib = e.reserve_dib();
          // The source size follows the bitmap fields, so the bitmap is placed after it. Its
          // header thus starts at offset 100 in a plain copy and at 108 in the others.
          if (x.type != EMR_BITBLT) w.i32(x.cx_src), w.i32(x.cy_src);
          e.place_dib(dib, x.src);
        } else if constexpr (std::is_same_v<T, MaskBltRecord>) {
          put_blt_common(e, x.bounds, x.x_dest, x.y_dest, x.cx_dest, x.cy_dest, x.rop, x.x_src,
                         x.y_src, x.xform_src, x.bk_color_src, x.usage_src);
          std::size_t src = e.reserve_dib();
          w.i32(x.x_mask), w.i32(x.y_mask), w.u32(x.usage_mask);
          // Both sets of fields are reserved before either bitmap is placed, so the image and then
          // the mask land behind all fixed fields.
          std::size_t mask = e.reserve_dib();
          e.place_dib(src, x.src);
          e.place_dib(mask, x.mask);
        } else if constexpr (std::is_same_v<T, PlgBltRecord>) {
          w.rect(x.bounds);
          for (const auto& p : x.dest) w.point(p);
          w.i32(x.x_src), w.i32(x.y_src), w.i32(x.cx_src), w.i32(x.cy_src);
          w.xform(x.xform_src), w.u32(x.bk_color_src), w.u32(x.usage_src);
          std::size_t src = e.reserve_dib();
          w.i32(x.x_mask), w.i32(x.y_mask), w.u32(x.usage_mask);
          std::size_t mask = e.reserve_dib();
          e.place_dib(src, x.src);
          e.place_dib(mask, x.mask);
        } else if constexpr (std::is_same_v<T, SetDibitsRecord>) {
          w.rect(x.bounds);
          w.i32(x.x_dest), w.i32(x.y_dest), w.i32(x.x_src), w.i32(x.y_src), w.i32(x.cx_src), w.i32(x.cy_src);
          std::size_t dib = e.reserve_dib();
          w.u32(x.usage), w.u32(x.start_scan), w.u32(x.scans);
          e.place_dib(dib, x.dib);
        } else if constexpr (std::is_same_v<T, StretchDibitsRecord>) {
          w.rect(x.bounds);
          w.i32(x.x_dest), w.i32(x.y_dest), w.i32(x.x_src), w.i32(x.y_src), w.i32(x.cx_src), w.i32(x.cy_src);
          std::size_t dib = e.reserve_dib();
          // The target size comes last here, apart from the target position at the front.
          w.u32(x.usage), w.u32(x.rop), w.i32(x.cx_dest), w.i32(x.cy_dest);
          e.place_dib(dib, x.dib);
        } else {
          // Same guard as in describe_record(): a new record type does not compile until it can be
          // written.
          static_assert(sizeof(T) == 0, "record without an encoder");
        }
      },
      rec);
  // Runs after the visit, when all data is in place and the record length is final.
  e.finish();
}

}  // namespace

// Leaves earlier records in the vector untouched, so a metafile can be built by calling this for
// each record in turn.
void append_record(std::vector<std::uint8_t>& out, const Record& r) { encode_into(out, r); }

// Gives the same offsets as append_record(), since they count from the start of the record.
std::vector<std::uint8_t> encode_record(const Record& r) {
  std::vector<std::uint8_t> out;
  encode_into(out, r);
  return out;
}

}  // namespace qp::platform::emf

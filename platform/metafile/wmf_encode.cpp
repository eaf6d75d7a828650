/*
 * Turns one decoded metafile record into the parameter bytes that follow its size and function
 * words. encode_record visits the body with Encoder, which checks the limits of the chosen record
 * type and appends fields to a local ByteWriter. function_of visits the same body with FunctionOf
 * and gives the function number, so a caller needs both results, plus a size, to write a whole
 * record. A failed check throws WmfError, and the bytes written so far go away with the writer.
 */
#include <limits>
#include <string>

#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_codec.hpp"

namespace qp::platform::wmf {

// These predicates tell which function numbers share one body layout. Encoder uses them because a
// PointRecord, for example, carries its function as plain data and could be filled with one that
// has another layout.
bool is_point_function(Function f) {
  return f == Function::SetWindowOrg || f == Function::SetWindowExt ||
         f == Function::SetViewportOrg || f == Function::SetViewportExt ||
         f == Function::MoveTo || f == Function::LineTo;
}
bool is_mode_function(Function f) {
  return f == Function::SetMapMode || f == Function::SetBkMode || f == Function::SetTextAlign ||
         f == Function::SetPolyFillMode || f == Function::SetRop2 ||
         f == Function::SetStretchBltMode;
}
bool is_color_function(Function f) {
  return f == Function::SetBkColor || f == Function::SetTextColor;
}
bool is_rect_function(Function f) {
  return f == Function::Rectangle || f == Function::Ellipse ||
         f == Function::IntersectClipRect || f == Function::ExcludeClipRect;
}
bool is_arc_function(Function f) {
  return f == Function::Arc || f == Function::Pie || f == Function::Chord;
}
bool is_poly_function(Function f) { return f == Function::Polygon || f == Function::Polyline; }
bool is_object_function(Function f) {
  return f == Function::SelectObject || f == Function::DeleteObject ||
         f == Function::SelectPalette || f == Function::SelectClipRegion;
}

namespace {

// 32767, the limit for counts that are written as signed 16-bit values.
constexpr std::size_t kMax16 = std::numeric_limits<std::int16_t>::max();

// Takes the reason as a plain C string and builds the labelled message only on failure, so a
// passing check allocates nothing.
void check(bool ok, Function f, const char* what) {
  if (!ok) throw WmfError(function_label(static_cast<std::uint16_t>(f)) + ": " + what);
}

// Single points go out with y first: x=3, y=7 is written as 7, then 3. Point arrays use the
// opposite order, see write_points.
void write_yx(ByteWriter& w, PointS p) {
  w.i16(p.y);
  w.i16(p.x);
}
// Edges go out in reverse order. ExtTextOut stores its rectangle left to right instead and must
// not use this helper.
void write_brtl(ByteWriter& w, const RectS& rc) {
  w.i16(rc.bottom);
  w.i16(rc.right);
  w.i16(rc.top);
  w.i16(rc.left);
}
void write_color(ByteWriter& w, ColorRef c) {
  w.u8(c.red);
  w.u8(c.green);
  w.u8(c.blue);
  w.u8(c.reserved);
}
// Array points keep x before y, and no count is written here; the caller must have written it
// already.
void write_points(ByteWriter& w, const std::vector<PointS>& points) {
  for (auto p : points) {
    w.i16(p.x);
    w.i16(p.y);
  }
}
// An odd-length text gets one zero byte so that the next field starts on a 16-bit boundary.
// Callers store text.size(), without the padding: 5 characters give a length of 5 and 6 bytes.
void write_text(ByteWriter& w, const std::string& text) {
  for (char c : text) w.u8(static_cast<std::uint8_t>(c));
  if (text.size() % 2 != 0) w.u8(0);
}

// Has one overload for each body type, picked by std::visit; a new alternative in Body needs one
// here and in FunctionOf before the code compiles. It only refers to the writer, which must
// outlive it.
struct Encoder {
  ByteWriter& w;

  void operator()(const GenericRecord& g) {
    // Record sizes are counted in 16-bit words, so an odd number of bytes could not be expressed.
    if (g.params.size() % 2 != 0)
      throw WmfError(function_label(g.function) + ": odd number of parameter bytes");
    w.bytes(g.params);
  }
  void operator()(const PointRecord& p) {
    check(is_point_function(p.function), p.function, "not a point record");
    write_yx(w, p.point);
  }
  void operator()(const ModeRecord& m) {
    check(is_mode_function(m.function), m.function, "not a mode record");
    w.u16(m.mode);
  }
  void operator()(const ColorRecord& c) {
    check(is_color_function(c.function), c.function, "not a colour record");
    write_color(w, c.color);
  }
  void operator()(const RectRecord& r) {
    check(is_rect_function(r.function), r.function, "not a rectangle record");
    write_brtl(w, r.rect);
  }
  // No function check is needed, since this type stands for a single function. The corner height
  // comes before its width, followed by the reversed rectangle.
  void operator()(const RoundRect& r) {
    w.i16(r.height);
    w.i16(r.width);
    write_brtl(w, r.rect);
  }
  void operator()(const ArcRecord& a) {
    check(is_arc_function(a.function), a.function, "not an arc record");
    // The end point precedes the start point, in keeping with the reversed order of the other
    // fields.
    write_yx(w, a.end);
    write_yx(w, a.start);
    write_brtl(w, a.rect);
  }
  void operator()(const PolyRecord& p) {
    check(is_poly_function(p.function), p.function, "not a polygon or polyline record");
    // The count field is signed: 32768 points would be stored as -32768.
    check(p.points.size() <= kMax16, p.function, "too many points");
    w.i16(static_cast<std::int16_t>(p.points.size()));
    write_points(w, p.points);
  }
  void operator()(const PolyPolygon& pp) {
    // Unlike the count in PolyRecord, both counts here are unsigned, so the limit is 65535.
    check(pp.polygons.size() <= 0xFFFF, Function::PolyPolygon, "too many polygons");
    w.u16(static_cast<std::uint16_t>(pp.polygons.size()));
    // The point counts come as one block before the points, hence two passes. Polygons of 3 and 4
    // points give 2, 3, 4 and then 7 points.
    for (const auto& poly : pp.polygons) {
      check(poly.size() <= 0xFFFF, Function::PolyPolygon, "too many points in a polygon");
      w.u16(static_cast<std::uint16_t>(poly.size()));
    }
    for (const auto& poly : pp.polygons) write_points(w, poly);
  }
  void operator()(const TextOut& t) {
    check(t.text.size() <= kMax16, Function::TextOut, "text too long");
    w.i16(static_cast<std::int16_t>(t.text.size()));
    write_text(w, t.text);
    // The position follows the text, so it relies on the padding byte from write_text to stay
    // aligned.
    write_yx(w, t.start);
  }
  void operator()(const ExtTextOut& t) {
    check(t.text.size() <= kMax16, Function::ExtTextOut, "text too long");
    // An empty dx means that no distances are written; otherwise a partial array is refused.
    check(t.dx.empty() || t.dx.size() == t.text.size(), Function::ExtTextOut,
          "the dx array needs one distance per character");
    // The option bits are the only sign in the bytes that a rectangle is present. A mismatch
    // either way would make a reader take text for a rectangle or the reverse.
    const bool wants_rect = (t.options & (kEtoOpaque | kEtoClipped)) != 0;
    check(wants_rect == t.rect.has_value(), Function::ExtTextOut,
          "a rectangle goes with ETO_OPAQUE or ETO_CLIPPED, and only with them");
    write_yx(w, t.start);
    w.i16(static_cast<std::int16_t>(t.text.size()));
    w.u16(t.options);
    if (t.rect) {
      w.i16(t.rect->left);
      w.i16(t.rect->top);
      w.i16(t.rect->right);
      w.i16(t.rect->bottom);
    }
    write_text(w, t.text);
    // Distances start after the padded text, on a 16-bit boundary.
    for (auto d : t.dx) w.i16(d);
  }
  void operator()(const CreatePen& p) {
    w.u16(p.style);
    // The width is stored as a point, so its y is written too and the record has 10 parameter
    // bytes.
    w.i16(p.width.x);
    w.i16(p.width.y);
    write_color(w, p.color);
  }
  void operator()(const CreateBrush& b) {
    w.u16(b.style);
    write_color(w, b.color);
    w.u16(b.hatch);
  }
  void operator()(const CreateFont& c) {
    const LogFont& f = c.font;
    // At most 31 bytes leaves room for at least one terminating zero in the 32-byte field.
    check(f.face_name.size() < 32, Function::CreateFontIndirect, "face name longer than 31 bytes");
    w.i16(f.height);
    w.i16(f.width);
    w.i16(f.escapement);
    w.i16(f.orientation);
    w.i16(f.weight);
    w.u8(f.italic);
    w.u8(f.underline);
    w.u8(f.strike_out);
    w.u8(f.charset);
    w.u8(f.out_precision);
    w.u8(f.clip_precision);
    w.u8(f.quality);
    w.u8(f.pitch_and_family);
    // The name field has a fixed size: a 5-byte name is followed by 27 zeros.
    for (std::size_t i = 0; i < 32; ++i)
      w.u8(i < f.face_name.size() ? static_cast<std::uint8_t>(f.face_name[i]) : 0);
  }
  void operator()(const CreatePalette& p) {
    check(p.entries.size() <= 0xFFFF, Function::CreatePalette, "too many palette entries");
    w.u16(p.start);
    w.u16(static_cast<std::uint16_t>(p.entries.size()));
    for (const auto& e : p.entries) {
      w.u8(e.red);
      w.u8(e.green);
      w.u8(e.blue);
      w.u8(e.flags);
    }
  }
  void operator()(const ObjectRecord& o) {
    check(is_object_function(o.function), o.function, "not an object record");
    w.u16(o.index);
  }
  // This record has no parameters, so encode_record returns an empty vector for it.
  void operator()(const SaveDC&) {}
  void operator()(const RestoreDC& r) { w.i16(r.saved); }
  void operator()(const DibStretchBlt& s) {
    // An empty bitmap passes this check and selects the form without a bitmap below.
    check(s.dib.size() % 2 == 0, Function::DibStretchBlt, "odd bitmap size");
    w.u32(s.rop);
    w.i16(s.src_height);
    w.i16(s.src_width);
    w.i16(s.y_src);
    w.i16(s.x_src);
    // Without a bitmap, a filler word sits between the source and destination fields, giving 22
    // bytes. With one, the fixed part is 20 bytes and the bitmap follows it.
    if (s.dib.empty()) w.u16(0);
    w.i16(s.dest_height);
    w.i16(s.dest_width);
    w.i16(s.y_dest);
    w.i16(s.x_dest);
    w.bytes(s.dib);
  }
  // Source and destination share one height and width, so only the source position is written. The
  // filler word follows the same rule as in DibStretchBlt.
  void operator()(const DibBitBlt& s) {
    check(s.dib.size() % 2 == 0, Function::DibBitBlt, "odd bitmap size");
    w.u32(s.rop);
    w.i16(s.y_src);
    w.i16(s.x_src);
    if (s.dib.empty()) w.u16(0);
    w.i16(s.height);
    w.i16(s.width);
    w.i16(s.y_dest);
    w.i16(s.x_dest);
    w.bytes(s.dib);
  }
  // Adds a colour usage word after the raster operation and has no filler word when the bitmap is
  // empty.
  void operator()(const StretchDib& s) {
    check(s.dib.size() % 2 == 0, Function::StretchDib, "odd bitmap size");
    w.u32(s.rop);
    w.u16(s.color_usage);
    w.i16(s.src_height);
    w.i16(s.src_width);
    w.i16(s.y_src);
    w.i16(s.x_src);
    w.i16(s.dest_height);
    w.i16(s.dest_width);
    w.i16(s.y_dest);
    w.i16(s.x_dest);
    w.bytes(s.dib);
  }
  void operator()(const DibCreatePatternBrush& b) {
    check(b.bitmap.size() % 2 == 0, Function::DibCreatePatternBrush, "odd bitmap size");
    w.u16(b.style);
    w.u16(b.color_usage);
    w.bytes(b.bitmap);
  }
  void operator()(const Escape& e) {
    check(e.data.size() <= 0xFFFF, Function::Escape, "escape data too long");
    w.u16(e.escape);
    // Stores the unpadded length, so odd data is allowed here: 3 bytes are stored as length 3 and
    // the padding comes after them.
    w.u16(static_cast<std::uint16_t>(e.data.size()));
    w.bytes(e.data);
    w.pad_to(2);
  }
  void operator()(const SetPixel& s) {
    write_color(w, s.color);
    write_yx(w, s.point);
  }
};

// Types that serve several functions return their stored number; the others return a constant.
// Nothing is validated here: a PointRecord with a wrong function is refused only by Encoder.
struct FunctionOf {
  // A generic record holds a raw number, which need not be a known Function.
  std::uint16_t operator()(const GenericRecord& g) const { return g.function; }
  std::uint16_t operator()(const PointRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const ModeRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const ColorRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const RectRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const RoundRect&) const { return num(Function::RoundRect); }
  std::uint16_t operator()(const ArcRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const PolyRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const PolyPolygon&) const { return num(Function::PolyPolygon); }
  std::uint16_t operator()(const TextOut&) const { return num(Function::TextOut); }
  std::uint16_t operator()(const ExtTextOut&) const { return num(Function::ExtTextOut); }
  std::uint16_t operator()(const CreatePen&) const { return num(Function::CreatePenIndirect); }
  std::uint16_t operator()(const CreateBrush&) const { return num(Function::CreateBrushIndirect); }
  std::uint16_t operator()(const CreateFont&) const { return num(Function::CreateFontIndirect); }
  std::uint16_t operator()(const CreatePalette&) const { return num(Function::CreatePalette); }
  std::uint16_t operator()(const ObjectRecord& r) const { return num(r.function); }
  std::uint16_t operator()(const SaveDC&) const { return num(Function::SaveDC); }
  std::uint16_t operator()(const RestoreDC&) const { return num(Function::RestoreDC); }
  std::uint16_t operator()(const DibStretchBlt&) const { return num(Function::DibStretchBlt); }
  std::uint16_t operator()(const DibBitBlt&) const { return num(Function::DibBitBlt); }
  std::uint16_t operator()(const StretchDib&) const { return num(Function::StretchDib); }
  std::uint16_t operator()(const DibCreatePatternBrush&) const {
    return num(Function::DibCreatePatternBrush);
  }
  std::uint16_t operator()(const Escape&) const { return num(Function::Escape); }
  std::uint16_t operator()(const SetPixel&) const { return num(Function::SetPixel); }

  static std::uint16_t num(Function f) { return static_cast<std::uint16_t>(f); }
};

}  // namespace

std::uint16_t function_of(const Body& body) { return std::visit(FunctionOf{}, body); }

std::vector<std::uint8_t> encode_record(const Body& body) {
  ByteWriter w;
  // The visitor is a temporary, but the bytes remain in w, which it refers to.
  std::visit(Encoder{w}, body);
  return std::move(w.data());
}

}  // namespace qp::platform::wmf

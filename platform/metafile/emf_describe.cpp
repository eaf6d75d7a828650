// The main fields of each record as "key=value" text for record listings.
#include <charconv>
#include <cstdio>
#include <type_traits>

#include "platform/codepage/unicode.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp::platform::emf {

namespace {

// Shared cap for the point list, the glyph list and the polygon counts. Only the list length is
// cut; each record also prints the full count under a key of its own.
constexpr std::size_t kMaxListed = 32;  // points/advances shown before "…(+n)"

// to_chars writes the shortest text that reads back as the same double, whatever the locale, and
// never needs more than the 32 bytes here. It adds no terminator, so the string is built from the
// returned end pointer. A float passed in is widened first, so 0.1f prints as 0.10000000149011612.
std::string num(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
// Lowercase and without leading zeros, so 0 gives "0x0" and 0x00CC0020 gives "0xcc0020". Eight
// digits at most, well inside the buffer.
std::string hex(std::uint32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, r.ptr);
}
std::string pt(PointL p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string rc(const RectL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
// A ColorRef keeps red in the low byte, so the bytes are printed from low to high: 0x00FF8000
// becomes "#0080ff". A nonzero top byte has no place in #rrggbb, so such a value is shown whole in
// hex instead.
std::string color(ColorRef c) {
  if (c >> 24) return hex(c);
  // Exactly '#', six digits and the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}
// Gives "(x,y),(x,y)" and an empty string for no points. Callers print the total count separately.
std::string points(const std::vector<PointL>& p) {
  std::string s;
  for (std::size_t i = 0; i < p.size() && i < kMaxListed; ++i)
    s += (i ? ",(" : "(") + pt(p[i]) + ")";
  // With 40 points, 32 are listed and the text ends in ",...(+8)".
  if (p.size() > kMaxListed) s += ",...(+" + std::to_string(p.size() - kMaxListed) + ")";
  return s;
}

// A quoted UTF-8 string; control characters and quotes escaped, NULs ended at.
std::string quote(const std::u32string& s) {
  // The input is UTF-32, so each loop step sees one whole code point, and the tests below can't
  // hit half of a pair.
  std::string out = "\"";
  for (char32_t c : s) {
    // The backslash is escaped as well as the quote; otherwise a literal \x09 in the text would
    // look the same as an escaped tab. Both characters are ASCII, so the cast to char loses
    // nothing.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Always two hex digits: a tab becomes \x09 and a NUL becomes \x00. The four characters and
      // terminator fit in the buffer.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      out += buf;
    } else {
      platform::codepage::append_utf8(out, c);
    }
  }
  return out + "\"";
}

// quote() takes UTF-32 only, so wide text passes through here and byte text through from_cp1252().
std::u32string from_utf16(const std::u16string& s) { return codepage::utf16_to_utf32(s); }

// Windows-1252, the usual ANSI code page of recorded text.
std::u32string from_cp1252(const std::string& s) {
  // Covers bytes 0x80 to 0x9F, the one range where Windows-1252 differs from Latin-1. Bytes with
  // no assigned character become U+FFFD.
  static constexpr char16_t k80[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::u32string out;
  // The loop variable must be unsigned char: where char is signed, bytes from 0x80 up would be
  // negative and miss the range test. Byte 0x93 reads k80[0x13], a left double quote; bytes
  // outside the table keep their value as the code point.
  for (unsigned char c : s) out += (c >= 0x80 && c < 0xA0) ? k80[c - 0x80] : char32_t{c};
  return out;
}

// Never fails the listing over a bitmap: an absent one prints "none" and one whose header can't be
// parsed prints "bad-header". A 16 by 16 bitmap at 24 bits gives "16x16x24 bits=768", the last
// number being the byte count of the pixel data.
std::string dib_info(const Dib& d) {
  if (d.empty()) return "none";
  DibHeader h;
  if (!parse_dib_header(d, h)) return "bad-header";
  return std::to_string(h.width) + "x" + std::to_string(h.height) + "x" + std::to_string(h.bit_count) +
         " bits=" + std::to_string(d.bits.size());
}

// Record handles are either indexes into the metafile's handle table, printed in decimal, or stock
// objects marked by kStockFlag, printed by name.
std::string stock_or_handle(std::uint32_t h) {
  // The array position is the Windows stock object number, so the order matters. Number 9 is not
  // assigned and needs its nullptr to keep the fonts at 10 and up.
  static constexpr const char* kStock[] = {
      "WHITE_BRUSH", "LTGRAY_BRUSH", "GRAY_BRUSH", "DKGRAY_BRUSH", "BLACK_BRUSH", "NULL_BRUSH",
      "WHITE_PEN", "BLACK_PEN", "NULL_PEN", nullptr, "OEM_FIXED_FONT", "ANSI_FIXED_FONT",
      "ANSI_VAR_FONT", "SYSTEM_FONT", "DEVICE_DEFAULT_FONT", "DEFAULT_PALETTE",
      "SYSTEM_FIXED_FONT", "DEFAULT_GUI_FONT", "DC_BRUSH", "DC_PEN"};
  if (!(h & kStockFlag)) return std::to_string(h);
  std::uint32_t i = h & ~kStockFlag;
  // The flag with 7 gives BLACK_PEN. The gap at 9 and numbers past the table fall through to hex,
  // with the flag bit still in the value.
  if (i < std::size(kStock) && kStock[i]) return kStock[i];
  return hex(h);
}

// Shared by the single and the multiple text records. The wide argument picks the buffer that is
// read: t.text for UTF-16 records, t.ansi for byte records.
std::string text_run(const TextRun& t, bool wide) {
  std::string s = "ref=" + pt(t.reference) + " count=" + std::to_string(t.chars()) +
                  " options=" + hex(t.options);
  // The rectangle only affects drawing when it is filled or clipped to, so it is left out for
  // other options, and also when ETO_NO_RECT says the run has none.
  if (!(t.options & ETO_NO_RECT) && (t.options & (ETO_OPAQUE | ETO_CLIPPED))) s += " rect=" + rc(t.rect);
  // Glyph indexes are font-specific numbers, not characters, so they are listed as numbers. A byte
  // run is shown as text even if the flag is set.
  if (wide && (t.options & ETO_GLYPH_INDEX)) {
    s += " glyphs=";
    for (std::size_t i = 0; i < t.text.size() && i < kMaxListed; ++i)
      s += (i ? "," : "") + std::to_string(static_cast<unsigned>(t.text[i]));
    if (t.text.size() > kMaxListed) s += ",...";
  } else {
    s += " text=" + quote(wide ? from_utf16(t.text) : from_cp1252(t.ansi));
  }
  // Prints how many advances there are, not their values. With ETO_PDY they are x,y pairs, so 5
  // characters normally give "dxdy=10".
  if (!t.dx.empty()) s += std::string((t.options & ETO_PDY) ? " dxdy=" : " dx=") + std::to_string(t.dx.size());
  return s;
}

// Picks the key for a record that holds one 32-bit value. The key also decides the number format:
// the ValueRecord branch of describe_record() compares these strings, so renaming one here without
// changing it there switches the output to plain decimal.
const char* value_key(std::uint32_t type) {
  switch (type) {
    case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR: return "color";
    case EMR_SETTEXTALIGN: return "align";
    case EMR_SELECTOBJECT: case EMR_DELETEOBJECT: case EMR_SELECTPALETTE: return "handle";
    case EMR_RESTOREDC: return "saved";
    case EMR_SETMITERLIMIT: return "limit";
    case EMR_SETMAPPERFLAGS: return "flags";
    case EMR_SETARCDIRECTION: return "direction";
    default: return "mode";
  }
}

}  // namespace

// Visits the variant and turns the held type into one line of fields, separated by single spaces.
// Each type has its own compile-time branch; branches for other types are discarded, which lets
// each one use fields that only its own type has.
std::string describe_record(const Record& rec) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, GenericRecord>) {
          return "data=" + std::to_string(x.data.size());
        } else if constexpr (std::is_same_v<T, HeaderRecord>) {
          std::string s = "bounds=" + rc(x.bounds) + " frame=" + rc(x.frame) + " device=" +
                          std::to_string(x.device.x) + "x" + std::to_string(x.device.y) + " mm=" +
                          std::to_string(x.millimeters.x) + "x" + std::to_string(x.millimeters.y) +
                          " bytes=" + std::to_string(x.bytes) + " records=" + std::to_string(x.records) +
                          " handles=" + std::to_string(x.handles);
          if (!x.description.empty()) {
            // Works on a copy because the separators are rewritten. The description holds
            // NUL-separated parts; each NUL becomes a bar and the bars at the end are dropped, so
            // "Paint\0Sketch\0\0" shows as "Paint|Sketch".
            std::u16string d = x.description;
            for (auto& c : d) if (c == 0) c = u'|';
            while (!d.empty() && d.back() == u'|') d.pop_back();
            s += " description=" + quote(from_utf16(d));
          }
          return s;
        } else if constexpr (std::is_same_v<T, EofRecord>) {
          return "palette=" + std::to_string(x.palette.size());
        } else if constexpr (std::is_same_v<T, CommentRecord>) {
          std::string s = "size=" + std::to_string(x.data.size());
          // The identifier is the first four data bytes in little-endian order; shorter comments
          // are listed by size alone.
          if (x.data.size() >= 4) {
            // The top byte is widened before its shift, since a byte of 0x80 or more shifted by 24
            // as a signed int would overflow. The bytes of "EMF+" give 0x2B464D45.
            std::uint32_t id = x.data[0] | (x.data[1] << 8) | (x.data[2] << 16) | (std::uint32_t{x.data[3]} << 24);
            if (id == kCommentEmfPlus) s += " id=EMF+";
            else if (id == kCommentPublic) s += " id=GDIC";
            else s += " id=" + hex(id);
          }
          return s;
        } else if constexpr (std::is_same_v<T, NoArgRecord>) {
          return "";
        } else if constexpr (std::is_same_v<T, ValueRecord>) {
          // Held as a std::string so that the comparisons below compare text and not pointers.
          std::string k = value_key(x.type);
          if (k == "color") return k + "=" + color(x.value);
          if (k == "handle") return k + "=" + stock_or_handle(x.value);
          // Signed, because RestoreDC takes negative values counted back from the current state:
          // -1 is the most recent save.
          if (k == "saved") return k + "=" + std::to_string(x.as_int());
          if (k == "align" || k == "flags") return k + "=" + hex(x.value);
          return k + "=" + std::to_string(x.value);
        } else if constexpr (std::is_same_v<T, PointRecord>) {
          // One record type carries both positions and sizes; only the record number tells them
          // apart.
          const char* k = (x.type == EMR_SETWINDOWEXTEX || x.type == EMR_SETVIEWPORTEXTEX) ? "ext=" : "pt=";
          return k + pt(x.point);
        } else if constexpr (std::is_same_v<T, ScaleExtRecord>) {
          return "x=" + std::to_string(x.x_num) + "/" + std::to_string(x.x_denom) + " y=" +
                 std::to_string(x.y_num) + "/" + std::to_string(x.y_denom);
        } else if constexpr (std::is_same_v<T, TransformRecord>) {
          const auto& f = x.xform;
          std::string s = "xform=" + num(f.eM11) + "," + num(f.eM12) + "," + num(f.eM21) + "," +
                          num(f.eM22) + "," + num(f.eDx) + "," + num(f.eDy);
          // The other transform record has no mode field, and the encoder writes none for it.
          if (x.type == EMR_MODIFYWORLDTRANSFORM) s += " mode=" + std::to_string(x.mode);
          return s;
        } else if constexpr (std::is_same_v<T, RectRecord>) {
          // In the path painting records the rectangle only bounds the result; in the others it is
          // the operand itself.
          bool path = x.type == EMR_FILLPATH || x.type == EMR_STROKEPATH || x.type == EMR_STROKEANDFILLPATH;
          return (path ? "bounds=" : "rect=") + rc(x.rect);
        } else if constexpr (std::is_same_v<T, RoundRectRecord>) {
          return "rect=" + rc(x.box) + " corner=" + pt(x.corner);
        } else if constexpr (std::is_same_v<T, ArcRecord>) {
          return "rect=" + rc(x.box) + " start=" + pt(x.start) + " end=" + pt(x.end);
        } else if constexpr (std::is_same_v<T, AngleArcRecord>) {
          return "center=" + pt(x.center) + " radius=" + std::to_string(x.radius) + " start=" +
                 num(x.start_angle) + " sweep=" + num(x.sweep_angle);
        } else if constexpr (std::is_same_v<T, PolyRecord>) {
          return "bounds=" + rc(x.bounds) + " count=" + std::to_string(x.points.size()) +
                 " points=" + points(x.points);
        } else if constexpr (std::is_same_v<T, PolyPolyRecord>) {
          std::string c;
          // The cut list ends in "..." with no remainder, since polys= already gives the full
          // number.
          for (std::size_t i = 0; i < x.counts.size() && i < kMaxListed; ++i)
            c += (i ? "," : "") + std::to_string(x.counts[i]);
          if (x.counts.size() > kMaxListed) c += ",...";
          return "bounds=" + rc(x.bounds) + " polys=" + std::to_string(x.counts.size()) +
                 " counts=" + c + " count=" + std::to_string(x.points.size()) + " points=" + points(x.points);
        } else if constexpr (std::is_same_v<T, PolyDrawRecord>) {
          // The per-point kinds are not part of the listing.
          return "bounds=" + rc(x.bounds) + " count=" + std::to_string(x.points.size()) +
                 " points=" + points(x.points);
        } else if constexpr (std::is_same_v<T, SetPixelRecord>) {
          return "pt=" + pt(x.point) + " color=" + color(x.color);
        } else if constexpr (std::is_same_v<T, FloodFillRecord>) {
          return "pt=" + pt(x.start) + " color=" + color(x.color) + " mode=" + std::to_string(x.mode);
        } else if constexpr (std::is_same_v<T, ColorAdjustmentRecord>) {
          // The first word of the Windows color adjustment structure is its own size; the
          // remaining values are not shown.
          return "size=" + std::to_string(x.adjustment.values[0]);
        } else if constexpr (std::is_same_v<T, CreatePenRecord>) {
          return "handle=" + std::to_string(x.handle) + " style=" + hex(x.pen.style) + " width=" +
                 std::to_string(x.pen.width) + " color=" + color(x.pen.color);
        } else if constexpr (std::is_same_v<T, ExtCreatePenRecord>) {
          return "handle=" + std::to_string(x.handle) + " style=" + hex(x.style) + " width=" +
                 std::to_string(x.width) + " brush=" + std::to_string(x.brush_style) + " color=" +
                 color(x.color) + " hatch=" + std::to_string(x.hatch) + " entries=" +
                 std::to_string(x.style_entries.size()) + " dib=" + dib_info(x.pattern);
        } else if constexpr (std::is_same_v<T, CreateBrushRecord>) {
          return "handle=" + std::to_string(x.handle) + " style=" + std::to_string(x.brush.style) +
                 " color=" + color(x.brush.color) + " hatch=" + std::to_string(x.brush.hatch);
        } else if constexpr (std::is_same_v<T, CreateDibBrushRecord>) {
          return "handle=" + std::to_string(x.handle) + " usage=" + std::to_string(x.usage) +
                 " dib=" + dib_info(x.dib);
        } else if constexpr (std::is_same_v<T, CreateFontRecord>) {
          const auto& f = x.font;
          return "handle=" + std::to_string(x.handle) + " face=" + quote(from_utf16(f.face_name)) +
                 " height=" + std::to_string(f.height) + " width=" + std::to_string(f.width) +
                 " weight=" + std::to_string(f.weight) + " italic=" + std::to_string(f.italic) +
                 " underline=" + std::to_string(f.underline) + " strikeout=" +
                 std::to_string(f.strike_out) + " charset=" + std::to_string(f.char_set) +
                 " escapement=" + std::to_string(f.escapement);
        } else if constexpr (std::is_same_v<T, CreatePaletteRecord>) {
          return "handle=" + std::to_string(x.handle) + " entries=" + std::to_string(x.entries.size());
        } else if constexpr (std::is_same_v<T, SetPaletteEntriesRecord>) {
          return "handle=" + std::to_string(x.handle) + " start=" + std::to_string(x.start) +
                 " entries=" + std::to_string(x.entries.size());
        } else if constexpr (std::is_same_v<T, ResizePaletteRecord>) {
          // Here entries is the new palette size itself, not a list.
          return "handle=" + std::to_string(x.handle) + " entries=" + std::to_string(x.entries);
        } else if constexpr (std::is_same_v<T, ExtSelectClipRgnRecord>) {
          std::string s = "mode=" + std::to_string(x.mode);
          // The region is optional, so it must be tested before bounds and rects are read.
          if (!x.region) return s + " region=none";
          return s + " bounds=" + rc(x.region->bounds) + " rects=" + std::to_string(x.region->rects.size());
        } else if constexpr (std::is_same_v<T, RegionRecord>) {
          // Several region operations share this type. Only fill and frame records have a brush,
          // and only frame records have a frame size; the encoder uses the same tests.
          std::string s = "bounds=" + rc(x.bounds);
          if (x.type == EMR_FILLRGN || x.type == EMR_FRAMERGN) s += " brush=" + stock_or_handle(x.brush);
          if (x.type == EMR_FRAMERGN) s += " size=" + pt(x.frame_size);
          return s + " rects=" + std::to_string(x.region.rects.size());
        } else if constexpr (std::is_same_v<T, GradientFillRecord>) {
          return "bounds=" + rc(x.bounds) + " mode=" + std::to_string(x.mode) + " vertices=" +
                 std::to_string(x.vertices.size()) + " indices=" + std::to_string(x.indices.size());
        } else if constexpr (std::is_same_v<T, TextOutRecord>) {
          return "bounds=" + rc(x.bounds) + " " + text_run(x.run, x.type == EMR_EXTTEXTOUTW);
        } else if constexpr (std::is_same_v<T, PolyTextOutRecord>) {
          std::string s = "bounds=" + rc(x.bounds) + " strings=" + std::to_string(x.runs.size());
          // Every run is printed in full; kMaxListed limits the glyphs inside a run, not the
          // number of runs.
          for (const auto& r : x.runs) s += " " + text_run(r, x.type == EMR_POLYTEXTOUTW);
          return s;
        } else if constexpr (std::is_same_v<T, SmallTextOutRecord>) {
          return "ref=" + pt(x.reference) + " count=" + std::to_string(x.text.size()) +
                 " options=" + hex(x.options) + " text=" + quote(from_utf16(x.text));
        } else if constexpr (std::is_same_v<T, BltRecord>) {
          std::string s = "bounds=" + rc(x.bounds) + " dest=" + std::to_string(x.x_dest) + "," +
                          std::to_string(x.y_dest) + "," + std::to_string(x.cx_dest) + "," +
                          std::to_string(x.cy_dest) + " rop=" + hex(x.rop) + " src=" +
                          std::to_string(x.x_src) + "," + std::to_string(x.y_src);
          // A plain bit copy has no source size of its own, so its src has two numbers where the
          // stretching kinds have four.
          if (x.type != EMR_BITBLT) s += "," + std::to_string(x.cx_src) + "," + std::to_string(x.cy_src);
          return s + " dib=" + dib_info(x.src);
        } else if constexpr (std::is_same_v<T, MaskBltRecord>) {
          return "bounds=" + rc(x.bounds) + " dest=" + std::to_string(x.x_dest) + "," +
                 std::to_string(x.y_dest) + "," + std::to_string(x.cx_dest) + "," +
                 std::to_string(x.cy_dest) + " rop=" + hex(x.rop) + " dib=" + dib_info(x.src) +
                 " mask=" + dib_info(x.mask);
        } else if constexpr (std::is_same_v<T, PlgBltRecord>) {
          // The three points are the upper-left, upper-right and lower-left corners of the target
          // parallelogram; the fourth follows from them.
          return "bounds=" + rc(x.bounds) + " dest=(" + pt(x.dest[0]) + "),(" + pt(x.dest[1]) +
                 "),(" + pt(x.dest[2]) + ") dib=" + dib_info(x.src) + " mask=" + dib_info(x.mask);
        } else if constexpr (std::is_same_v<T, SetDibitsRecord>) {
          // The scans field reads as first line plus number of lines, for example "0+64".
          return "bounds=" + rc(x.bounds) + " dest=" + std::to_string(x.x_dest) + "," +
                 std::to_string(x.y_dest) + " src=" + std::to_string(x.x_src) + "," +
                 std::to_string(x.y_src) + "," + std::to_string(x.cx_src) + "," +
                 std::to_string(x.cy_src) + " scans=" + std::to_string(x.start_scan) + "+" +
                 std::to_string(x.scans) + " dib=" + dib_info(x.dib);
        } else if constexpr (std::is_same_v<T, StretchDibitsRecord>) {
          return "bounds=" + rc(x.bounds) + " dest=" + std::to_string(x.x_dest) + "," +
                 std::to_string(x.y_dest) + "," + std::to_string(x.cx_dest) + "," +
                 std::to_string(x.cy_dest) + " src=" + std::to_string(x.x_src) + "," +
                 std::to_string(x.y_src) + "," + std::to_string(x.cx_src) + "," +
                 std::to_string(x.cy_src) + " rop=" + hex(x.rop) + " dib=" + dib_info(x.dib);
        } else {
          // The condition depends on T, so it is only evaluated if this branch is instantiated. A
          // type added to the Record variant stops the build until it gets a branch above.
          static_assert(sizeof(T) == 0, "record without a description");
        }
      },
      rec);
}

}  // namespace qp::platform::emf

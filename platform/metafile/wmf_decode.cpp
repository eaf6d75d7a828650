/*
 * Turns the parameter bytes of one record into its typed form. decode_record sets up a reader and
 * a Decoder, whose switch on the function number reads the fields in stored order. Branches check
 * counts before they use them and report through fail(); plain short reads are left to the
 * reader's sticky failure, which decode_record tests at the end. Either way the caller gets the
 * untouched parameters back as a GenericRecord along with the problem. Surplus bytes after the
 * known fields are not a problem.
 */
#include <algorithm>
#include <string>

#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_codec.hpp"

namespace qp::platform::wmf {
namespace {

// Single points are stored with y before x, unlike the point arrays in read_points.
PointS read_yx(ByteReader& r) {
  PointS p;
  p.y = r.i16();
  p.x = r.i16();
  return p;
}

// Rectangles are stored bottom, right, top, left.
RectS read_brtl(ByteReader& r) {
  RectS rc;
  rc.bottom = r.i16();
  rc.right = r.i16();
  rc.top = r.i16();
  rc.left = r.i16();
  return rc;
}

ColorRef read_color(ByteReader& r) {
  ColorRef c;
  c.red = r.u8();
  c.green = r.u8();
  c.blue = r.u8();
  c.reserved = r.u8();
  return c;
}

// Text is padded to a whole 16-bit word: a length of 5 takes 6 bytes, and the reader fails if the
// padding byte is missing. The bytes are kept as they are, with no character conversion.
std::string read_text(ByteReader& r, std::size_t length) {
  auto bytes = r.bytes(length);
  if (length % 2 != 0) r.skip(1);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<PointS> read_points(ByteReader& r, std::size_t count) {
  std::vector<PointS> points;
  // Checked before reserve(), so that a false count cannot cause a large allocation. Each point
  // takes 4 bytes: 3 points need 12, and with 10 left the result is empty and the reader is
  // failed.
  if (count * 4 > r.remaining()) {
    r.skip(r.remaining() + 1);  // marks the reader failed
    return points;
  }
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    PointS p;
    p.x = r.i16();
    p.y = r.i16();
    points.push_back(p);
  }
  return points;
}

// Works for a single record. It holds references to the caller's reader and problem string, so it
// must not outlive them.
struct Decoder {
  Function f;
  ByteReader& r;
  std::string& problem;

  Body decode() {
    switch (f) {
      case Function::SetWindowOrg:
      case Function::SetWindowExt:
      case Function::SetViewportOrg:
      case Function::SetViewportExt:
      case Function::MoveTo:
      case Function::LineTo:
        return PointRecord{f, read_yx(r)};
      case Function::SetMapMode:
      case Function::SetBkMode:
      case Function::SetTextAlign:
      case Function::SetPolyFillMode:
      case Function::SetRop2:
      case Function::SetStretchBltMode:
        return ModeRecord{f, r.u16()};  // an optional reserved word may follow
      case Function::SetBkColor:
      case Function::SetTextColor:
        return ColorRecord{f, read_color(r)};
      case Function::Rectangle:
      case Function::Ellipse:
      case Function::IntersectClipRect:
      case Function::ExcludeClipRect:
        return RectRecord{f, read_brtl(r)};
      case Function::RoundRect: {
        RoundRect rr;
        rr.height = r.i16();
        rr.width = r.i16();
        rr.rect = read_brtl(r);
        return rr;
      }
      case Function::Arc:
      case Function::Pie:
      case Function::Chord: {
        ArcRecord a;
        a.function = f;
        a.end = read_yx(r);
        a.start = read_yx(r);
        a.rect = read_brtl(r);
        return a;
      }
      case Function::Polygon:
      case Function::Polyline: {
        std::int16_t count = r.i16();
        // The sign is tested before the cast to size_t, which would turn -1 into a huge count. If
        // the count itself could not be read it is 0, and the ok() test below reports the failure.
        if (r.ok() && count < 0) return fail("negative point count " + std::to_string(count));
        auto points = read_points(r, static_cast<std::size_t>(count));
        if (!r.ok())
          return fail(std::to_string(count) + " points do not fit in the record");
        return PolyRecord{f, std::move(points)};
      }
      case Function::PolyPolygon:
        return poly_polygon();
      case Function::TextOut: {
        std::int16_t length = r.i16();
        // No further check is needed in this branch: text or a start point that runs past the end
        // fails the reader, and decode_record reports it.
        if (r.ok() && length < 0) return fail("negative string length " + std::to_string(length));
        TextOut t;
        t.text = read_text(r, static_cast<std::size_t>(length));
        t.start = read_yx(r);
        return t;
      }
      case Function::ExtTextOut:
        return ext_text_out();
      case Function::CreatePenIndirect: {
        CreatePen p;
        p.style = r.u16();
        p.width.x = r.i16();
        p.width.y = r.i16();
        p.color = read_color(r);
        return p;
      }
      case Function::CreateBrushIndirect: {
        CreateBrush b;
        b.style = r.u16();
        b.color = read_color(r);
        b.hatch = r.u16();
        return b;
      }
      case Function::CreateFontIndirect:
        return create_font();
      case Function::CreatePalette: {
        CreatePalette p;
        p.start = r.u16();
        std::uint16_t count = r.u16();
        // The product is taken in size_t and compared before any entry is stored, so 3 entries
        // with fewer than 12 bytes left are refused as a whole.
        if (r.ok() && std::size_t{count} * 4 > r.remaining())
          return fail(std::to_string(count) + " palette entries do not fit in the record");
        for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
          PaletteEntry e;
          e.red = r.u8();
          e.green = r.u8();
          e.blue = r.u8();
          e.flags = r.u8();
          p.entries.push_back(e);
        }
        return p;
      }
      case Function::SelectObject:
      case Function::DeleteObject:
      case Function::SelectPalette:
      case Function::SelectClipRegion:
        return ObjectRecord{f, r.u16()};
      case Function::SaveDC:
        return SaveDC{};
      case Function::RestoreDC:
        return RestoreDC{r.i16()};
      case Function::DibStretchBlt:
        return dib_stretch_blt();
      case Function::DibBitBlt:
        return dib_bit_blt();
      case Function::StretchDib: {
        StretchDib s;
        s.rop = r.u32();
        s.color_usage = r.u16();
        s.src_height = r.i16();
        s.src_width = r.i16();
        s.y_src = r.i16();
        s.x_src = r.i16();
        s.dest_height = r.i16();
        s.dest_width = r.i16();
        s.y_dest = r.i16();
        s.x_dest = r.i16();
        // The bitmap has no length of its own in the record; it is whatever follows the 22 bytes
        // of fixed fields, and may be empty.
        s.dib = r.rest();
        return s;
      }
      case Function::DibCreatePatternBrush: {
        DibCreatePatternBrush b;
        b.style = r.u16();
        b.color_usage = r.u16();
        b.bitmap = r.rest();
        return b;
      }
      case Function::Escape: {
        Escape e;
        e.escape = r.u16();
        std::uint16_t count = r.u16();
        // Only a count larger than the remaining bytes is refused. Bytes beyond the count, such as
        // padding after odd-sized data, are left unread.
        if (r.ok() && count > r.remaining())
          return fail("escape data of " + std::to_string(count) + " bytes does not fit in the record");
        e.data = r.bytes(count);
        return e;
      }
      case Function::SetPixel: {
        SetPixel s;
        s.color = read_color(r);
        s.point = read_yx(r);
        return s;
      }
      default:
        // A function without a typed form is not a problem: its parameters are carried along
        // whole, and problem stays empty.
        return GenericRecord{static_cast<std::uint16_t>(f), r.rest()};
    }
  }

  // The empty record is only a placeholder. Once problem is set, decode_record replaces it with
  // one that holds the function number and all the parameters.
  Body fail(std::string what) {
    problem = std::move(what);
    return GenericRecord{};
  }

  // The counts for all polygons come first, followed by the points of all polygons in one run.
  // Counts of 3 and 4 therefore need 4 bytes of counts and then 28 bytes of points.
  Body poly_polygon() {
    std::uint16_t count = r.u16();
    if (r.ok() && std::size_t{count} * 2 > r.remaining())
      return fail(std::to_string(count) + " polygon counts do not fit in the record");
    std::vector<std::uint16_t> sizes;
    std::size_t total = 0;
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
      sizes.push_back(r.u16());
      total += sizes.back();
    }
    // The sum is checked before any points are read, so every read_points call below is sure to
    // find its bytes.
    if (r.ok() && total * 4 > r.remaining())
      return fail(std::to_string(total) + " points do not fit in the record");
    PolyPolygon pp;
    for (auto n : sizes) pp.polygons.push_back(read_points(r, n));
    return pp;
  }

  Body ext_text_out() {
    ExtTextOut t;
    t.start = read_yx(r);
    std::int16_t length = r.i16();
    t.options = r.u16();
    if (r.ok() && length < 0) return fail("negative string length " + std::to_string(length));
    // The rectangle is present only when one of these flags is set; reading it otherwise would
    // consume the start of the text. Its order is left, top, right, bottom, so read_brtl does not
    // fit here.
    if (t.options & (kEtoOpaque | kEtoClipped)) {
      RectS rc;
      rc.left = r.i16();
      rc.top = r.i16();
      rc.right = r.i16();
      rc.bottom = r.i16();
      t.rect = rc;
    }
    t.text = read_text(r, static_cast<std::size_t>(length));
    // The spacing values are optional. A text of 3 characters takes 4 bytes with padding and then
    // needs 6 for its spacing; with fewer left, dx stays empty and the record is still valid.
    if (r.ok() && r.remaining() >= static_cast<std::size_t>(length) * 2) {
      for (std::int16_t i = 0; i < length; ++i) t.dx.push_back(r.i16());
    }
    return t;
  }

  Body create_font() {
    CreateFont c;
    LogFont& f2 = c.font;
    f2.height = r.i16();
    f2.width = r.i16();
    f2.escapement = r.i16();
    f2.orientation = r.i16();
    f2.weight = r.i16();
    f2.italic = r.u8();
    f2.underline = r.u8();
    f2.strike_out = r.u8();
    f2.charset = r.u8();
    f2.out_precision = r.u8();
    f2.clip_precision = r.u8();
    f2.quality = r.u8();
    f2.pitch_and_family = r.u8();
    // The fixed part is 18 bytes. If it is cut short, decode_record discards this result and
    // reports the early end.
    if (!r.ok()) return c;
    // The face name is up to 32 bytes; writers often store fewer.
    auto face = r.bytes(std::min<std::size_t>(32, r.remaining()));
    for (auto b : face) {
      // Ends at the first zero byte or after 31 characters, so the name also fits a 32-byte field
      // with its terminator.
      if (b == 0 || f2.face_name.size() == 31) break;
      f2.face_name.push_back(static_cast<char>(b));
    }
    return c;
  }

  Body dib_stretch_blt() {
    DibStretchBlt s;
    // Without a bitmap the record has an extra unused word between source and destination: 4 + 8 +
    // 2 + 8 = 22 bytes. With one, the fixed fields take 20 bytes and the bitmap follows. The size
    // must be taken before the first read, since remaining() shrinks.
    const bool no_bitmap = r.remaining() == 22;
    s.rop = r.u32();
    s.src_height = r.i16();
    s.src_width = r.i16();
    s.y_src = r.i16();
    s.x_src = r.i16();
    if (no_bitmap) r.skip(2);
    s.dest_height = r.i16();
    s.dest_width = r.i16();
    s.y_dest = r.i16();
    s.x_dest = r.i16();
    s.dib = r.rest();
    return s;
  }

  Body dib_bit_blt() {
    DibBitBlt s;
    // The same test as in dib_stretch_blt, but with no source height and width: 4 + 4 + 2 + 8 = 18
    // bytes without a bitmap, or 16 bytes followed by one.
    const bool no_bitmap = r.remaining() == 18;
    s.rop = r.u32();
    s.y_src = r.i16();
    s.x_src = r.i16();
    if (no_bitmap) r.skip(2);
    s.height = r.i16();
    s.width = r.i16();
    s.y_dest = r.i16();
    s.x_dest = r.i16();
    s.dib = r.rest();
    return s;
  }
};

}  // namespace

Body decode_record(std::uint16_t function, std::span<const std::uint8_t> params,
                   std::string& problem) {
  // A message left over from an earlier record would otherwise turn this one into a GenericRecord.
  problem.clear();
  ByteReader r(params);
  Decoder d{static_cast<Function>(function), r, problem};
  Body body = d.decode();
  // Catches short reads in the branches that do no check of their own. A more exact message from
  // fail() takes precedence.
  if (problem.empty() && !r.ok())
    problem = "parameters end early (" + std::to_string(params.size()) + " bytes)";
  if (!problem.empty())
    return GenericRecord{function, std::vector<std::uint8_t>(params.begin(), params.end())};
  return body;
}

}  // namespace qp::platform::wmf

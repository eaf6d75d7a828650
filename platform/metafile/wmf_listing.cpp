/*
 * Renders a metafile as text, one line per header or record. list_wmf parses the bytes with
 * read_wmf, then visits each record body with a fresh Describe, which collects key=value pairs in
 * a Fields object that becomes the line's detail text. Damage found by the reader still leaves the
 * lines for the records before it, with the reader's error copied to the listing. Exceptions of
 * type std::bad_alloc and Error are turned into that same error field.
 */
#include "platform/metafile/wmf_listing.hpp"

#include <new>
#include <string>

#include "platform/error.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "platform/metafile/wmf_text.hpp"

namespace qp::platform::metafile {
namespace {

using namespace qp::platform::wmf;

// Limits the length of a line for large polygons; the full count is listed separately.
constexpr std::size_t kMaxListedPoints = 8;

// Builds "key=value key=value".
class Fields {
 public:
  // Returns the object so calls can be chained: add("x", 3).add("y", 4) gives "x=3 y=4". Values
  // are not escaped here, so callers quote free text first.
  Fields& add(std::string_view key, const std::string& value) {
    if (!text_.empty()) text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += value;
    return *this;
  }
  // Widening to 64 bits makes byte-sized fields such as italic print as numbers and not as
  // characters.
  Fields& add(std::string_view key, std::int64_t value) { return add(key, std::to_string(value)); }
  // Callable only on an rvalue, as in std::move(f).str(), because it gives the collected text
  // away.
  std::string str() && { return std::move(text_); }

 private:
  std::string text_;
};

std::string pt(PointS p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string rect(const RectS& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
// Gives #rrggbb and leaves the reserved byte out: 255, 128, 0 becomes "#ff8000".
std::string color(ColorRef c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t v : {c.red, c.green, c.blue}) {
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
  }
  return out;
}
// Nine points give the first eight followed by ";...", while exactly eight give no ellipsis.
std::string points(const std::vector<PointS>& pts) {
  std::string out;
  for (std::size_t i = 0; i < pts.size() && i < kMaxListedPoints; ++i) {
    if (i) out += ';';
    out += pt(pts[i]);
  }
  if (pts.size() > kMaxListedPoints) out += ";...";
  return out;
}

// Keeps the whole record beside the fields because the problem text and the object slot are stored
// outside the body that std::visit passes in.
struct Describe {
  const Record& rec;
  Fields f;

  void operator()(const GenericRecord& g) {
    // Shows only the number of raw bytes. The problem appears when the reader could not decode a
    // record of a typed function; for other generic records it is empty.
    f.add("params", static_cast<std::int64_t>(g.params.size()));
    if (!rec.problem.empty()) f.add("problem", quoted(rec.problem));
  }
  void operator()(const PointRecord& p) { f.add("x", p.point.x).add("y", p.point.y); }
  void operator()(const ModeRecord& m) {
    f.add("mode", m.mode);
    // The text alignment is a set of bit flags, so it is also shown in hex.
    if (m.function == Function::SetTextAlign) f.add("flags", hex(m.mode, 4));
  }
  void operator()(const ColorRecord& c) { f.add("color", color(c.color)); }
  void operator()(const RectRecord& r) { f.add("rect", rect(r.rect)); }
  void operator()(const RoundRect& r) {
    f.add("rect", rect(r.rect)).add("corner", std::to_string(r.width) + "," + std::to_string(r.height));
  }
  void operator()(const ArcRecord& a) {
    f.add("rect", rect(a.rect)).add("start", pt(a.start)).add("end", pt(a.end));
  }
  void operator()(const PolyRecord& p) {
    f.add("points", static_cast<std::int64_t>(p.points.size()));
    // The key is left out for an empty polygon, so that no "pts=" without a value appears.
    if (!p.points.empty()) f.add("pts", points(p.points));
  }
  // Polygons of 3 and 4 points give "polygons=2 points=7 counts=3,4". The coordinates themselves
  // are not listed.
  void operator()(const PolyPolygon& pp) {
    std::string counts;
    std::int64_t total = 0;
    for (const auto& poly : pp.polygons) {
      if (!counts.empty()) counts += ',';
      counts += std::to_string(poly.size());
      total += static_cast<std::int64_t>(poly.size());
    }
    f.add("polygons", static_cast<std::int64_t>(pp.polygons.size())).add("points", total);
    if (!counts.empty()) f.add("counts", counts);
  }
  void operator()(const TextOut& t) {
    // The stored bytes are converted to UTF-8 before quoting, since the listing is UTF-8 text.
    f.add("x", t.start.x).add("y", t.start.y).add("text", quoted(ansi_to_utf8(t.text)));
  }
  void operator()(const ExtTextOut& t) {
    f.add("x", t.start.x).add("y", t.start.y).add("options", hex(t.options, 4));
    if (t.rect) f.add("rect", rect(*t.rect));
    f.add("text", quoted(ansi_to_utf8(t.text)));
    if (!t.dx.empty()) f.add("dx", static_cast<std::int64_t>(t.dx.size()));
  }
  // Called first by the create overloads so that the slot number leads the line. It is the slot
  // the reader assigned, which later select and delete records refer to by index.
  void object() {
    if (rec.object_index) f.add("obj", *rec.object_index);
  }
  void operator()(const CreatePen& p) {
    object();
    // Only the x part of the pen width is listed.
    f.add("style", p.style).add("width", p.width.x).add("color", color(p.color));
  }
  void operator()(const CreateBrush& b) {
    object();
    f.add("style", b.style).add("color", color(b.color)).add("hatch", b.hatch);
  }
  void operator()(const CreateFont& c) {
    object();
    const LogFont& lf = c.font;
    f.add("face", quoted(ansi_to_utf8(lf.face_name)))
        .add("height", lf.height)
        .add("width", lf.width)
        .add("weight", lf.weight)
        .add("italic", lf.italic)
        .add("underline", lf.underline)
        .add("strikeout", lf.strike_out)
        .add("charset", lf.charset)
        .add("escapement", lf.escapement);
  }
  void operator()(const CreatePalette& p) {
    object();
    f.add("entries", static_cast<std::int64_t>(p.entries.size()));
  }
  void operator()(const ObjectRecord& o) { f.add("index", o.index); }
  void operator()(const SaveDC&) {}
  void operator()(const RestoreDC& r) { f.add("saved", r.saved); }
  // Gives position and size, unlike rect, which gives the four edges.
  std::string box(int x, int y, int w, int h) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
           std::to_string(h);
  }
  void operator()(const DibStretchBlt& s) {
    f.add("rop", hex(s.rop, 8))
        .add("src", box(s.x_src, s.y_src, s.src_width, s.src_height))
        .add("dest", box(s.x_dest, s.y_dest, s.dest_width, s.dest_height))
        .add("dib", static_cast<std::int64_t>(s.dib.size()));
  }
  void operator()(const DibBitBlt& s) {
    f.add("rop", hex(s.rop, 8))
        .add("src", pt(PointS{s.x_src, s.y_src}))
        .add("dest", box(s.x_dest, s.y_dest, s.width, s.height))
        .add("dib", static_cast<std::int64_t>(s.dib.size()));
  }
  void operator()(const StretchDib& s) {
    f.add("rop", hex(s.rop, 8))
        .add("usage", s.color_usage)
        .add("src", box(s.x_src, s.y_src, s.src_width, s.src_height))
        .add("dest", box(s.x_dest, s.y_dest, s.dest_width, s.dest_height))
        .add("dib", static_cast<std::int64_t>(s.dib.size()));
  }
  void operator()(const DibCreatePatternBrush& b) {
    object();
    f.add("style", b.style).add("usage", b.color_usage).add("bitmap", static_cast<std::int64_t>(b.bitmap.size()));
  }
  void operator()(const Escape& e) {
    f.add("escape", e.escape).add("bytes", static_cast<std::int64_t>(e.data.size()));
  }
  void operator()(const SetPixel& s) {
    f.add("x", s.point.x).add("y", s.point.y).add("color", color(s.color));
  }
};

// Always at offset 0. The key takes the place that holds the function number in ordinary record
// lines.
RecordLine placeable_line(const PlaceableHeader& p) {
  Fields f;
  f.add("bounds", rect(p.bounds)).add("inch", p.inch);
  f.add("checksum", std::string(p.checksum_ok ? "ok" : "bad"));
  return RecordLine{0, kPlaceableKey, "WMF_PLACEABLE", kPlaceableSize, std::move(f).str()};
}

RecordLine header_line(std::uint64_t offset, const Header& h) {
  Fields f;
  // The reader stores a header only if its type is memory or disk, so whatever is not disk is
  // memory here.
  f.add("type", std::string(h.type == kDiskMetafile ? "disk" : "memory"))
      .add("version", hex(h.version, 4))
      .add("words", h.size_words)
      .add("objects", h.object_count)
      .add("maxrecord", h.max_record_words);
  return RecordLine{offset, h.type, "META_HEADER", kHeaderSize, std::move(f).str()};
}

}  // namespace

Listing list_wmf(std::span<const std::uint8_t> bytes) {
  // Declared outside the try block, so lines added before an exception are still returned.
  Listing l;
  try {
    Metafile m = read_wmf(bytes);
    // Set only once read_wmf has returned; if it throws, the kind keeps its default.
    l.kind = m.placeable ? FileKind::PlaceableWmf : FileKind::Wmf;
    if (m.placeable) l.records.push_back(placeable_line(*m.placeable));
    if (m.header) l.records.push_back(header_line(m.placeable ? kPlaceableSize : 0, *m.header));
    for (const Record& rec : m.records) {
      // The visitor is a named object passed by reference, so its fields are still there to be
      // moved out after the visit.
      Describe d{rec, {}};
      std::visit(d, rec.body);
      l.records.push_back(RecordLine{rec.offset, rec.function, function_label(rec.function),
                                     rec.size_bytes(), std::move(d.f).str()});
    }
    l.error = m.error;
  } catch (const std::bad_alloc& e) {  // sizes taken from the file: report, never throw
    l.error = std::string("WMF listing failed: ") + e.what();
  } catch (const Error& e) {
    l.error = std::string("WMF listing failed: ") + e.what();
  }
  return l;
}

}  // namespace qp::platform::metafile

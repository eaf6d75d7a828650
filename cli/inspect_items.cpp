// quillpress inspect --items FILE.emf|FILE.wmf: one line per item of the page:
//   CLASS x=.. y=.. w=.. h=.. [font=..] [color=..] [brush=..] [pen=..] [text=".."]
#include "cli/inspect_items.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/metafile/file_kind.hpp"
#include "platform/metafile/wmf_to_emf.hpp"

namespace qp::cli {

namespace {

// Reads a metafile, plays it into a fresh document engine and prints a line of text for each item
// the engine then holds. A Windows metafile is converted to an EMF first, so both kinds take the
// same path through the processor. The printer finds the item's class by trying casts, and small
// helpers give numbers, strings and bounding boxes one fixed form. Even when playing fails, the
// items made so far are printed before the error is reported.
std::string num(double v) {
  // Infinities are printed as "nan" too, not only NaN itself.
  if (!std::isfinite(v)) return "nan";
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(2);
  // Values that would round to zero are made exactly zero, so that -0.001 prints as "0" and not
  // "-0".
  s << (std::fabs(v) < 0.005 ? 0.0 : v);
  std::string t = s.str();
  while (t.back() == '0') t.pop_back();
  // The point stops the removal of zeros, so 10.00 becomes "10." and then "10", never "1"; 12.50
  // becomes "12.5".
  if (t.back() == '.') t.pop_back();
  return t;
}

// Keeps each item on one line: quotes and backslashes get a backslash, and control characters
// become \x and two hex digits, so a line feed prints as \x0a.
std::string quoted_utf8(const std::u16string& text) {
  std::string utf8 = platform::codepage::utf16_to_utf8(text), out = "\"";
  // Read as unsigned, since a signed char would make the bytes of non-ASCII letters negative and
  // send them to the control character branch.
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The smallest upright rectangle around the points: (10,20) and (4,50) give x=4 y=20 w=6 h=30. The
// early return for no points is needed because pts[0] starts the search.
std::string box(const std::vector<TtwPoint>& pts) {
  if (pts.empty()) return "x=0 y=0 w=0 h=0";
  double l = pts[0].X, t = pts[0].Y, r = l, b = t;
  for (const auto& p : pts) {
    l = std::min(l, p.X);
    t = std::min(t, p.Y);
    r = std::max(r, p.X);
    b = std::max(b, p.Y);
  }
  return "x=" + num(l) + " y=" + num(t) + " w=" + num(r - l) + " h=" + num(b - t);
}

const char* shape_kind(int k) {
  static const char* names[] = {"line", "rectangle", "roundrect", "ellipse", "polygon",
                                "polyline", "arc", "chord", "pie", "polybezier"};
  return k >= 0 && k < 10 ? names[k] : "unknown";
}

// The first cast that succeeds decides the line, so a class derived from another one tested here
// must be tested before it. An item matching none of them prints as a bare TtwDocumentItem.
void print(const TtwCustomDocumentEngine& engine, const TtwDocumentItem& item, std::ostream& out) {
  if (auto* t = dynamic_cast<const TtwTextItem*>(&item)) {
    std::u16string text;
    for (int i = 0; i < t->Lines.Count(); ++i) text += t->Lines.Get(i);
    // The text's width is the sum of its advances; without advances no w= is printed, rather than
    // a zero.
    double w = 0;
    for (double a : t->Advances) w += a;
    out << "TtwTextItem x=" << num(t->X) << " y=" << num(t->Y);
    if (!t->Advances.empty()) out << " w=" << num(w);
    // The sign of Font.Height is dropped, so h is not negative.
    out << " h=" << num(std::abs(t->Font.Height)) << " font=" << Describe(t->Font)
        << " color=" << ColorText(t->Font.Color) << " brush=" << Describe(t->Brush)
        << " angle=" << t->Angle << (t->ClipOn ? " clipped" : "") << " text=" << quoted_utf8(text) << "\n";
  } else if (auto* im = dynamic_cast<const TtwImageItem*>(&item)) {
    const TGraphic* g = engine.GetImage(im->ImageIndex);
    out << "TtwImageItem x=" << num(im->X) << " y=" << num(im->Y) << " w=" << num(im->Width)
        << " h=" << num(im->Height) << " image=" << im->ImageIndex;
    if (g) out << " pixels=" << g->Width() << "x" << g->Height();
    // A missing graphic needs no check of its own here, as dynamic_cast of a null pointer gives
    // null.
    if (auto* b = dynamic_cast<const TBitmap*>(g); b && b->Transparent)
      out << " transparent=" << ColorText(b->TransparentColor);
    out << "\n";
  } else if (auto* s = dynamic_cast<const TtwShapeItem*>(&item)) {
    out << "TtwShapeItem kind=" << shape_kind(s->Kind) << " " << box(s->Points)
        << " pen=" << Describe(s->Pen) << " brush=" << (s->Brush ? Describe(*s->Brush) : "none")
        << " points=" << s->Points.size() << "\n";
  } else if (auto* ps = dynamic_cast<const TtwPolyShapeItem*>(&item)) {
    // The points of all the shapes are pooled so that one box covers them; the pen shown is that
    // of the first shape.
    std::vector<TtwPoint> all;
    for (const auto& sh : ps->Shapes) all.insert(all.end(), sh->Points.begin(), sh->Points.end());
    out << "TtwPolyShapeItem " << box(all) << " shapes=" << ps->Shapes.size();
    if (!ps->Shapes.empty()) out << " pen=" << Describe(ps->Shapes[0]->Pen);
    out << "\n";
  } else if (auto* pp = dynamic_cast<const TtwPolyPolygonItem*>(&item)) {
    out << "TtwPolyPolygonItem " << box(pp->Points) << " polygons=" << pp->PolygonCount
        << " pen=" << Describe(pp->Pen) << " brush=" << Describe(pp->Brush)
        << (pp->Alternate ? " alternate" : " winding") << "\n";
  } else if (auto* pd = dynamic_cast<const TtwPolyDrawItem*>(&item)) {
    out << "TtwPolyDrawItem " << box(pd->Points) << " points=" << pd->Count
        << " pen=" << Describe(pd->Pen) << "\n";
  } else if (auto* c = dynamic_cast<const TtwClipItem*>(&item)) {
    out << "TtwClipItem kind=" << (c->Kind == 1 ? "reset" : "set") << " rects=" << c->Count;
    if (!c->Rects.empty()) {
      // Two opposite corners per rectangle are enough for box to find the area around all of them.
      std::vector<TtwPoint> corners;
      for (const auto& r : c->Rects) {
        corners.push_back({double(r.Left), double(r.Top)});
        corners.push_back({double(r.Right), double(r.Bottom)});
      }
      out << " " << box(corners);
    }
    out << "\n";
  } else if (auto* p = dynamic_cast<const TtwPathItem*>(&item)) {
    static const char* kinds[] = {"begin", "end", "close", "abort", "fill", "strokeandfill", "stroke", "clip"};
    out << "TtwPathItem kind=" << (p->Kind >= 0 && p->Kind < 8 ? kinds[p->Kind] : "unknown");
    // The mode is printed only for kind 7, "clip".
    if (p->Kind == 7) out << " mode=" << p->ClipMode;
    if (p->Pen) out << " pen=" << Describe(*p->Pen);
    if (p->Brush) out << " brush=" << Describe(*p->Brush);
    out << "\n";
  } else if (dynamic_cast<const TtwEOFItem*>(&item)) {
    out << "TtwEOFItem\n";
  } else {
    out << "TtwDocumentItem\n";
  }
}

}  // namespace

int inspect_items(const std::filesystem::path& path, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "quillpress inspect: cannot read " << path.string() << "\n";
    return kExitFailure;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The kind is judged by the file's bytes, not its extension. Conversion must precede Play, and a
  // failed one ends the command before anything is printed.
  if (platform::metafile::is_wmf(platform::metafile::sniff_file_kind(bytes))) {  // a Windows metafile plays as its EMF equivalent
    try {
      bytes = platform::wmf::wmf_to_emf(bytes);
    } catch (const platform::wmf::WmfError& e) {
      std::cerr << "quillpress inspect: " << path.string() << ": " << e.what() << "\n";
      return kExitFailure;
    }
  }
  TtwCustomDocumentEngine engine;
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.BeginDoc();
  TtwMetafileProcessor processor(engine);
  // The result is kept and looked at only after printing, so that a damaged file still shows its
  // items.
  bool ok = processor.Play(bytes, 0, 0);
  out << "page 1\n";
  // The text list follows the other items, so the lines are grouped by list and need not be in the
  // order of the records.
  for (const auto& item : engine.CurrentItems()) print(engine, *item, out);
  for (const auto& item : engine.CurrentTextList()) print(engine, *item, out);
  // Flushed before any error message, so the item lines are not left waiting in the buffer behind
  // it.
  out.flush();
  if (!ok) {
    std::cerr << "quillpress inspect: " << path.string() << ": " << processor.Error() << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qp::cli

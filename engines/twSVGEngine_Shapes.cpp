// Shapes, paths and clips of the SVG engine. Outside a path every shape is
// written as its own element (line, rect, ellipse, polygon, polyline or
// path); between begin path and end path the shapes join the path being
// built, which a fill, stroke or stroke-and-fill item paints (with the fill
// rule of the fill mode) or a select-clip item turns into a clip.
//
// Clips: every clip is a group clipped by a `clipPath`. A clip that
// replaces the clip closes all open clip groups first; one that intersects
// opens a group inside them; a reset closes them all. So the groups always
// nest properly, whatever the clip items say.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engines/twSVGEngine.hpp"

namespace qp {

namespace {

// Turns drawing calls into SVG markup appended to the page body. Most shapes work out their
// geometry and hand an element to PaintElement or path data to PaintPath, which take their style
// attributes from Fill and Stroke. While building_ is set, geometry gathers in path_ instead, and
// first_point_ with path_last_ decides whether the next segment continues the figure or needs its
// own "M". RenderPath starts this state with a begin item and ends it when the path is painted,
// selected or dropped. Hatch patterns and clip paths go to defs_, with ids drawn from the shared
// counter next_id_.
enum PathKind {
  pkBegin = 0, pkEnd = 1, pkCloseFigure = 2, pkAbort = 3, pkFill = 4, pkStrokeAndFill = 5,
  pkStroke = 6, pkSelectClip = 7
};

// The close flag may accompany a line or curve type, so it is masked off before the type is
// compared. A move is 0x06, which contains the line and curve bits, so types must be compared for
// equality, not tested bit by bit.
constexpr std::uint8_t kCloseFigure = 0x01;
constexpr std::uint8_t kLineTo = 0x02;
constexpr std::uint8_t kBezierTo = 0x04;
constexpr std::uint8_t kMoveTo = 0x06;

// Clip modes other than these two leave the open clip groups as they are.
constexpr int kRgnAnd = 1;
constexpr int kRgnCopy = 5;

bool ClearPen(const TPen& pen) { return pen.Style == TPenStyle::psClear; }
// A null brush counts as clear, so callers may dereference the brush once this returns false.
bool ClearBrush(const TBrush* brush) { return !brush || brush->Style == TBrushStyle::bsClear; }

// Limits a point count to what the vector holds: a count of 5 with 3 points gives 3, and a
// negative count gives 0.
std::size_t Usable(const std::vector<TtwPoint>& points, int count) {
  return std::min(points.size(), static_cast<std::size_t>(std::max(count, 0)));
}

// The hatch lines of a brush style in an 8 x 8 pixel cell (GDI's size).
std::string_view HatchLines(TBrushStyle style) {
  // Lines at 3.5 with a stroke width of 1 cover exactly the pixels from 3 to 4. The short
  // diagonals reach over the cell corners, where the main diagonal of one tile alone would leave
  // notches. Styles without lines give an empty view, which HatchPattern takes as "no pattern".
  switch (style) {
    case TBrushStyle::bsHorizontal: return "M0 3.5H8";
    case TBrushStyle::bsVertical: return "M3.5 0V8";
    case TBrushStyle::bsFDiagonal: return "M0 0L8 8M-1 7L1 9M7 -1L9 1";
    case TBrushStyle::bsBDiagonal: return "M0 8L8 0M-1 1L1 -1M7 9L9 7";
    case TBrushStyle::bsCross: return "M0 3.5H8M3.5 0V8";
    case TBrushStyle::bsDiagCross: return "M0 0L8 8M-1 7L1 9M7 -1L9 1M0 8L8 0M-1 1L1 -1M7 9L9 7";
    default: return {};
  }
}

}  // namespace

// ---- styles ----------------------------------------------------------------------------------

std::string TtwSVGEngine::HatchPattern(const TBrush& brush) {
  const std::string_view lines = HatchLines(brush.Style);
  if (lines.empty()) return {};
  // The key joins line data and colour, so brushes of the same style and colour share one
  // definition in the page.
  const std::string key = std::string(lines) + Color(brush.Color);
  if (const auto it = patterns_.find(key); it != patterns_.end()) return it->second;
  const std::string id = "h" + std::to_string(next_id_++);
  // User-space units anchor the tiles to the coordinate origin rather than to each shape, so the
  // hatches of adjoining shapes line up. Only the lines are painted; the gaps between them stay
  // transparent.
  defs_ += "<pattern id=\"" + id +
           "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"8\" height=\"8\">"
           "<path d=\"" + std::string(lines) + "\" fill=\"none\" stroke=\"" + Color(brush.Color) +
           "\" stroke-width=\"1\"/></pattern>\r\n";
  patterns_.emplace(key, id);
  return id;
}

std::string TtwSVGEngine::Fill(const TBrush* brush, bool evenOdd) {
  // Must be written out, because SVG fills a shape black when the attribute is absent.
  if (ClearBrush(brush)) return "fill=\"none\"";
  std::string s;
  const std::string pattern = HatchPattern(*brush);
  if (!pattern.empty())
    s = "fill=\"url(#" + pattern + ")\"";
  else
    s = "fill=\"" + Color(brush->Color) + "\"";
  // Nonzero is the SVG default, so only the even-odd rule needs an attribute.
  if (evenOdd) s += " fill-rule=\"evenodd\"";
  return s;
}

std::string TtwSVGEngine::Stroke(const TPen& pen) {
  // An empty result is enough here, as SVG draws no stroke by default. Otherwise the result starts
  // with a space, so it can follow the fill attributes directly.
  if (ClearPen(pen)) return {};
  // A pen of width 0 still draws a line one pixel wide.
  const double w = std::max(1, pen.Width);
  std::string s = " stroke=\"" + Color(pen.Color) + "\" stroke-width=\"" + Number(w) + "\"";
  // The dashes GDI draws for a cosmetic pen, in pixels.
  switch (pen.Style) {
    // The dash lengths are fixed and do not grow with the pen width.
    case TPenStyle::psDash: s += " stroke-dasharray=\"18,6\""; break;
    case TPenStyle::psDot: s += " stroke-dasharray=\"3,3\""; break;
    case TPenStyle::psDashDot: s += " stroke-dasharray=\"9,6,3,6\""; break;
    case TPenStyle::psDashDotDot: s += " stroke-dasharray=\"9,3,3,3,3,3\""; break;
    default: break;
  }
  return s;
}

void TtwSVGEngine::PaintElement(const std::string& open, const TPen& pen, const TBrush* brush,
                                bool closed) {
  // Only closed shapes are filled. An open one gets an explicit "none" through the null brush, and
  // a shape with neither fill nor stroke writes nothing.
  const bool fill = closed && !ClearBrush(brush);
  if (!fill && ClearPen(pen)) return;
  Append(open + " " + Fill(fill ? brush : nullptr, false) + Stroke(pen) + "/>\r\n");
}

void TtwSVGEngine::PaintPath(const std::string& d, const TPen& pen, const TBrush* brush,
                             bool closed, bool evenOdd) {
  // ArcPath returns empty data for numbers that are not finite, so such arcs and chords end here.
  if (d.empty()) return;
  // Inside a path the pen, brush and fill rule passed in are ignored; the item that later paints
  // the path supplies them.
  if (building_) {
    path_ += d;
    if (closed) path_ += "Z ";
    // The next line or curve must start its own figure with "M" instead of continuing this shape.
    first_point_ = true;
    return;
  }
  const bool fill = closed && !ClearBrush(brush);
  if (!fill && ClearPen(pen)) return;
  std::string data = d;
  if (closed) data += "Z";
  while (!data.empty() && data.back() == ' ') data.pop_back();
  Append("<path d=\"" + data + "\" " + Fill(fill ? brush : nullptr, evenOdd) + Stroke(pen) + "/>\r\n");
}

// ---- shapes ----------------------------------------------------------------------------------

void TtwSVGEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
  if (building_) {
    // A segment continues the figure when it starts where the last ended.
    if (first_point_ || !(path_last_ == TtwPoint{x1, y1})) {
      // Lines from 0,0 to 10,0 and from 10,0 to 10,5 become "M0,0 L10,0 L10,5 ", one figure with a
      // proper join.
      path_ += "M" + P(x1, y1) + " ";
      figure_start_ = {x1, y1};
    }
    path_ += "L" + P(x2, y2) + " ";
    path_last_ = {x2, y2};
    first_point_ = false;
    return;
  }
  PaintElement("<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
                   "\" y2=\"" + Number(y2) + "\"",
               pen, nullptr, false);
}

void TtwSVGEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                                   double x2, double y2) {
  // GDI normalises the corners: a rectangle given right-to-left or
  // bottom-up covers the same pixels.
  const double l = std::min(x1, x2), r = std::max(x1, x2);
  const double t = std::min(y1, y2), b = std::max(y1, y2);
  if (building_) {
    // Three sides are drawn and the "Z" added by PaintPath makes the fourth: corners (30,20) and
    // (10,5) give "M10,5 H30 V20 H10 Z ".
    PaintPath("M" + P(l, t) + " H" + Number(r) + " V" + Number(b) + " H" + Number(l) + " ", pen,
              brush, true);
    return;
  }
  PaintElement("<rect x=\"" + Number(l) + "\" y=\"" + Number(t) + "\" width=\"" + Number(r - l) +
                   "\" height=\"" + Number(b - t) + "\"",
               pen, brush, true);
}

void TtwSVGEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                                   double x2, double y2, double corner_width,
                                   double corner_height) {
  const double l = std::min(x1, x2), r = std::max(x1, x2);
  const double t = std::min(y1, y2), b = std::max(y1, y2);
  // The corner values are the size of the corner ellipse: its radii are half.
  const double rx = std::clamp(std::abs(corner_width) / 2, 0.0, (r - l) / 2);
  // Radii stop at half the side, so opposite corners never overlap: a corner width of 40 on a
  // rectangle 30 wide gives a radius of 15, not 20.
  const double ry = std::clamp(std::abs(corner_height) / 2, 0.0, (b - t) / 2);
  if (building_) {
    const std::string a = "A" + Number(rx) + " " + Number(ry) + " 0 0 1 ";
    // Runs clockwise on the page from the end of the top-left corner, with one quarter ellipse per
    // corner.
    PaintPath("M" + P(l + rx, t) + " H" + Number(r - rx) + " " + a + P(r, t + ry) + " V" +
                  Number(b - ry) + " " + a + P(r - rx, b) + " H" + Number(l + rx) + " " + a +
                  P(l, b - ry) + " V" + Number(t + ry) + " " + a + P(l + rx, t) + " ",
              pen, brush, true);
    return;
  }
  PaintElement("<rect x=\"" + Number(l) + "\" y=\"" + Number(t) + "\" width=\"" + Number(r - l) +
                   "\" height=\"" + Number(b - t) + "\" rx=\"" + Number(rx) + "\" ry=\"" +
                   Number(ry) + "\"",
               pen, brush, true);
}

void TtwSVGEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                 double x2, double y2) {
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
  if (building_) {
    // Two half turns are needed because SVG leaves out an arc whose start and end points are the
    // same.
    const std::string a = "A" + Number(rx) + " " + Number(ry) + " 0 1 0 ";
    PaintPath("M" + P(cx + rx, cy) + " " + a + P(cx - rx, cy) + " " + a + P(cx + rx, cy) + " ",
              pen, brush, true);
    return;
  }
  PaintElement("<ellipse cx=\"" + Number(cx) + "\" cy=\"" + Number(cy) + "\" rx=\"" + Number(rx) +
                   "\" ry=\"" + Number(ry) + "\"",
               pen, brush, true);
}

void TtwSVGEngine::RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled,
                                 const TPen& pen, const TBrush* brush) {
  const std::size_t n = Usable(points, count);
  if (n == 0) return;
  if (building_) {
    if (!filled) {
      // A polyline in a path continues the current figure.
      for (std::size_t i = 1; i < n; ++i)
        RenderLine(pen, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
      return;
    }
    std::string d = "M" + P(points[0]) + " ";
    for (std::size_t i = 1; i < n; ++i) d += "L" + P(points[i]) + " ";
    PaintPath(d, pen, brush, true);
    return;
  }
  std::string list;
  for (std::size_t i = 0; i < n; ++i) list += (i ? " " : "") + P(points[i]);
  PaintElement(std::string(filled ? "<polygon" : "<polyline") + " points=\"" + list + "\"", pen,
               brush, filled);
}

void TtwSVGEngine::RenderPolyShape(TtwPolyShapeItem& item, bool closed) {
  // The first shape supplies the pen and brush for the whole set; if it is null, nothing is drawn.
  const TtwShapeItem* first = item.Shapes.empty() ? nullptr : item.Shapes.front().get();
  if (!first) return;
  std::string d;
  for (const auto& shape : item.Shapes) {
    if (!shape || shape->Points.empty()) continue;
    const auto& p = shape->Points;
    d += "M" + P(p[0]) + " ";
    for (std::size_t i = 1; i < p.size(); ++i) d += "L" + P(p[i]) + " ";
    // Each figure needs its own "Z", since the one PaintPath adds closes only the last figure.
    if (closed) d += "Z ";
  }
  // Polygons are filled together (even-odd) and stroked; polylines only stroked.
  PaintPath(d, first->Pen, closed ? first->Brush.get() : nullptr, closed, true);
}

void TtwSVGEngine::RenderPolyPolygon(TtwPolyPolygonItem& item) {
  std::string d;
  std::size_t at = 0;
  // Figure sizes are read from index 1 on. Counts of {2, 3, 4} with 7 points make one figure of
  // points 0 to 2 and one of points 3 to 6.
  for (std::size_t i = 1; i < item.Counts.size(); ++i) {
    const auto n = static_cast<std::size_t>(std::max(0, item.Counts[i]));
    // A count that runs past the points ends the loop; the figures before it are still painted.
    if (at + n > item.Points.size()) break;
    if (n > 0) {
      d += "M" + P(item.Points[at]) + " ";
      for (std::size_t j = 1; j < n; ++j) d += "L" + P(item.Points[at + j]) + " ";
      d += "Z ";
    }
    at += n;
  }
  PaintPath(d, item.Pen, &item.Brush, true, item.Alternate);
}

std::string TtwSVGEngine::ArcPath(double x1, double y1, double x2, double y2, double x3,
                                  double y3, double x4, double y4) {
  for (const double v : {x1, y1, x2, y2, x3, y3, x4, y4})
    if (!std::isfinite(v)) return {};
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
  // The parameter of the ellipse point on the radial through (x, y); page
  // y grows downwards, angles grow counter-clockwise.
  const auto angle = [&](double x, double y) {
    const double dx = x - cx, dy = cy - y;
    // Dividing by the radii turns the direction into the ellipse's parameter. With radii 100 and
    // 50, a radial through (cx+100, cy-50) gives 45 degrees, not the 26.6 of its slope, and the
    // resulting point lies on that radial. A flat ellipse skips the division by zero.
    if (rx > 0 && ry > 0) return std::atan2(dy / ry, dx / rx);
    return std::atan2(dy, dx);
  };
  const double a0 = angle(x3, y3);
  // The difference can be negative: from 90 to 0 degrees it is -90, and the added full turn makes
  // it 270 counter-clockwise.
  double sweep = angle(x4, y4) - a0;
  // Radials at one angle: GDI draws the whole ellipse.
  while (sweep <= 1e-12) sweep += 2 * std::numbers::pi;
  const auto point = [&](double a) { return P(cx + rx * std::cos(a), cy - ry * std::sin(a)); };
  // Pieces of at most a quarter turn: never a large arc, and start and end
  // of one piece never coincide.
  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 2) - 1e-9)));
  // The last flag, 0, means counter-clockwise on the page. In a box from 0,0 to 100,100, the half
  // turn from (100,50) to (0,50) takes two pieces: "M100,50 A50 50 0 0 0 50,0 A50 50 0 0 0 0,50 ".
  const std::string a = "A" + Number(rx) + " " + Number(ry) + " 0 0 0 ";
  std::string d = "M" + point(a0) + " ";
  for (int i = 1; i <= pieces; ++i) d += a + point(a0 + sweep * i / pieces) + " ";
  return d;
}

void TtwSVGEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                             double x3, double y3, double x4, double y4) {
  PaintPath(ArcPath(x1, y1, x2, y2, x3, y3, x4, y4), pen, nullptr, false);
}

void TtwSVGEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                               double x2, double y2, double x3, double y3, double x4, double y4) {
  // Closing the arc data draws the chord from the arc's end back to its start.
  PaintPath(ArcPath(x1, y1, x2, y2, x3, y3, x4, y4), pen, brush, true);
}

void TtwSVGEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                             double x2, double y2, double x3, double y3, double x4, double y4) {
  const std::string arc = ArcPath(x1, y1, x2, y2, x3, y3, x4, y4);
  // Tested before the centre is appended, or the data would no longer be empty and would lack its
  // "M". The line to the centre and the closing "Z" form the two radii.
  if (arc.empty()) return;
  PaintPath(arc + "L" + P((x1 + x2) / 2, (y1 + y2) / 2) + " ", pen, brush, true);
}

void TtwSVGEngine::RenderPolyBezier(const std::vector<TtwPoint>& points, int count,
                                    const TPen& pen) {
  const std::size_t n = Usable(points, count);
  if (n == 0) return;
  std::string d;
  // Outside a path the data needs its own start; inside one, "M" is left out when the curve begins
  // where the figure ended, so both stay one figure.
  if (!building_ || first_point_ || !(path_last_ == points[0])) {
    d = "M" + P(points[0]) + " ";
    if (building_) figure_start_ = points[0];
  }
  std::size_t i = 1;
  // After the start point, each curve takes three points and an incomplete group is dropped: of 6
  // points, points 4 and 5 are unused.
  for (; i + 2 < n; i += 3)
    d += "C" + P(points[i]) + " " + P(points[i + 1]) + " " + P(points[i + 2]) + " ";
  if (building_) {
    path_ += d;
    // Here i is one past the last point used, so this is the end of the last curve, or the start
    // point when there was none.
    path_last_ = points[i - 1];
    first_point_ = false;
    return;
  }
  PaintPath(d, pen, nullptr, false);
}

// ---- paths -----------------------------------------------------------------------------------

void TtwSVGEngine::RenderPath(TtwPathItem& item) {
  switch (item.Kind) {
    case pkBegin:
      building_ = true;
      path_.clear();
      first_point_ = true;
      return;
    case pkEnd:
      // The path stays until it is painted or selected.
      building_ = false;
      return;
    case pkCloseFigure:
      // Shapes added through PaintPath have already set first_point_, so a close after them adds
      // nothing.
      if (!first_point_) {
        path_ += "Z ";
        first_point_ = true;
        path_last_ = figure_start_;
      }
      return;
    case pkAbort:
      building_ = false;
      path_.clear();
      return;
    case pkFill:
    case pkStrokeAndFill:
    case pkStroke: {
      std::string d;
      // Taking the path leaves path_ empty, so a path is painted or selected at most once.
      d.swap(path_);
      // Must come before PaintPath, which would otherwise put the data back into path_.
      building_ = false;
      first_point_ = true;
      if (d.empty()) return;
      const TPen clear{clBlack, 0, TPenStyle::psClear};
      // A missing pen counts as clear, so a stroke item without one paints nothing.
      const TPen& pen = item.Kind == pkFill || !item.Pen ? clear : *item.Pen;
      const TBrush* brush = item.Kind == pkStroke ? nullptr : item.Brush.get();
      if (item.Kind == pkStroke) {
        // Stroking leaves open figures open.
        PaintPath(d, pen, nullptr, false);
      } else {
        const bool fill = !ClearBrush(brush);
        if (!fill && ClearPen(pen)) return;
        while (!d.empty() && d.back() == ' ') d.pop_back();
        Append("<path d=\"" + d + "\" " + Fill(fill ? brush : nullptr, item.Alternate) + Stroke(pen) +
               "/>\r\n");
      }
      return;
    }
    // The path is used up even when the mode is neither of the two handled below.
    case pkSelectClip: {
      std::string d;
      d.swap(path_);
      building_ = false;
      first_point_ = true;
      if (d.empty()) return;
      if (item.ClipMode == kRgnCopy) {
        CloseClips();
        OpenClip(d, item.Alternate);
      } else if (item.ClipMode == kRgnAnd) {
        OpenClip(d, item.Alternate);
      }
      return;
    }
    default:
      return;
  }
}

void TtwSVGEngine::RenderPolyDraw(TtwPolyDrawItem& item) {
  const std::size_t n = std::min(item.Points.size(), item.Types.size());
  std::string d;
  bool open = false;
  TtwPoint start, last;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t type = item.Types[i] & ~kCloseFigure;
    const TtwPoint& p = item.Points[i];
    if (type == kMoveTo) {
      d += "M" + P(p) + " ";
      start = last = p;
      open = true;
    } else if (type == kLineTo) {
      if (!open) d += "M" + P(building_ && !first_point_ ? path_last_ : p) + " ";
      d += "L" + P(p) + " ";
      last = p;
      open = true;
    } else if (type == kBezierTo && i + 2 < n) {
      // Without an earlier move the data starts at the current point of the path being built, or
      // at p itself when there is none.
      if (!open) d += "M" + P(building_ && !first_point_ ? path_last_ : p) + " ";
      d += "C" + P(p) + " " + P(item.Points[i + 1]) + " " + P(item.Points[i + 2]) + " ";
      last = item.Points[i + 2];
      // Moves on to the curve's end point, so the close flag below is read from the third point of
      // the group.
      i += 2;
      open = true;
    } else {
      // Unknown types and curves with fewer than three points left are skipped.
      continue;
    }
    // Types 6, 2, 2, 3 give a move and three lines, the last one closing the figure, since 3 is a
    // line with the close flag.
    if ((item.Types[i] & kCloseFigure) && open) {
      d += "Z ";
      last = start;
    }
  }
  if (d.empty()) return;
  if (building_) {
    // Added directly, because PaintPath would set first_point_ and a following line could not
    // continue the figure.
    path_ += d;
    path_last_ = last;
    first_point_ = false;
    return;
  }
  PaintPath(d, item.Pen, nullptr, false);
}

// ---- clips -----------------------------------------------------------------------------------

std::string TtwSVGEngine::ClipId(const std::string& d, bool evenOdd) {
  // The fill rule is part of the key, as the same data can cut out a different area under each
  // rule.
  const auto key = std::make_tuple(d, evenOdd);
  if (const auto it = clips_.find(key); it != clips_.end()) return it->second;
  const std::string id = "c" + std::to_string(next_id_++);
  std::string data = d;
  while (!data.empty() && data.back() == ' ') data.pop_back();
  defs_ += "<clipPath id=\"" + id + "\"><path d=\"" + data + "\"" +
           (evenOdd ? " clip-rule=\"evenodd\"" : "") + "/></clipPath>\r\n";
  clips_.emplace(key, id);
  return id;
}

void TtwSVGEngine::OpenClip(const std::string& d, bool evenOdd) {
  Append("<g clip-path=\"url(#" + ClipId(d, evenOdd) + ")\">\r\n");
  // Counts the open groups, so that CloseClips writes exactly as many end tags.
  ++clip_depth_;
}

void TtwSVGEngine::CloseClips() {
  for (; clip_depth_ > 0; --clip_depth_) Append("</g>\r\n");
}

void TtwSVGEngine::RenderClip(TtwClipItem& item) {
  if (item.Kind == 1) {
    CloseClips();
    return;
  }
  if (item.Kind != 0) return;
  // Checked before any group is closed, so a mode not handled here leaves the current clip
  // untouched.
  if (item.Mode != kRgnCopy && item.Mode != kRgnAnd) return;
  if (item.Mode == kRgnCopy) CloseClips();
  // The region's rectangles joined with the nonzero rule, each drawn the
  // same way round, so overlapping rectangles add up.
  std::string d;
  for (const TRect& r : item.Rects) {
    const double l = std::min(r.Left, r.Right), rt = std::max(r.Left, r.Right);
    const double t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
    d += "M" + P(l, t) + " H" + Number(rt) + " V" + Number(b) + " H" + Number(l) + " Z ";
  }
  // An empty region shows nothing.
  if (d.empty()) d = "M0,0 Z";
  OpenClip(d, false);
}

void TtwSVGEngine::RenderEndOfMetafile(TtwEOFItem& item) {
  // Clips still open at this point would otherwise also cut what is drawn afterwards.
  if (item.Value != 0) CloseClips();
}

}  // namespace qp

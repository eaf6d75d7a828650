// Shapes of the PDF engine: lines, rectangles, rounded rectangles,
// ellipses, polylines, polygons, arcs, chords, pies, poly-Béziers,
// poly-polygons and poly-shape groups. While a path is being built every
// shape goes into the path instead of onto the page.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twPDFPatterns.hpp"

namespace qp {

namespace {

// Control distance of a quarter ellipse, relative to the half-axis.
constexpr double kQuarter = 0.5522847498307935;

bool ClearPen(const TPen& pen) { return pen.Style == TPenStyle::psClear; }
// A null brush counts as clear, which lets RenderLine and RenderArc pass nullptr for shapes that
// have no inside to fill.
bool ClearBrush(const TBrush* brush) { return !brush || brush->Style == TBrushStyle::bsClear; }

// Limits a caller's count to the points really present, so the loops below can index freely. With
// 5 points, a count of 8 gives 5 and a count of -1 gives 0.
std::size_t Usable(const std::vector<TtwPoint>& points, int count) {
  return std::min(points.size(), static_cast<std::size_t>(std::max(count, 0)));
}

}  // namespace

// Gives the operators that select the fill, or an empty string for a clear brush. A style without
// a hatch name yields a plain colour. Otherwise the colour components come before the pattern
// name, the operand order scn needs for an uncoloured pattern. PatternName registers the hatch on
// first use, so this call can allocate an object number.
std::string TtwCustomPDFEngine::BrushFill(const TBrush* brush) {
  if (ClearBrush(brush)) return {};
  const std::string name = PatternName(*brush);
  if (name.empty()) return FillColor(brush->Color) + " ";
  return "/CSP cs " + ColorComponents(brush->Color) + " /" + name + " scn ";
}

// Common exit of the shapes here, except open lines and curves added to a path. The path must end
// in white space, because the painting operator is appended directly to it. The brush counts only
// when closed is true, so an open shape is never filled.
void TtwCustomPDFEngine::PaintPath(const std::string& path, const TPen& pen, const TBrush* brush,
                                   bool closed, bool evenOdd) {
  if (path.empty()) return;
  // Mode 0 collects geometry only, so pen, brush and evenOdd play no part. Setting first_point_
  // makes the next line or Bézier start with its own "m", since path_last_ is not updated for
  // shapes that arrive this way.
  if (drawing_mode_ == 0) {
    path_ += path;
    if (closed) path_ += "h\r\n";
    first_point_ = true;
    return;
  }
  const bool fill = closed && !ClearBrush(brush);
  const bool stroke = !ClearPen(pen);
  if (!fill && !stroke) return;
  std::string d;
  // Colour and pen operators must precede the path: PDF does not allow them between path
  // construction and the painting operator.
  if (fill) d += BrushFill(brush);
  if (stroke) d += PenSettings(pen);
  d += "\r\n" + path;
  // The lower-case "b" and "s" close the last subpath before painting, while "S" leaves it open.
  // The star selects the even-odd rule instead of nonzero winding.
  if (fill && stroke) d += evenOdd ? "b*" : "b";
  else if (fill) d += evenOdd ? "f*" : "f";
  else d += closed ? "s" : "S";
  AppendContent(WrapDrawing(d));
}

void TtwCustomPDFEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
  if (drawing_mode_ == 0) {
    // A segment continues the figure when it starts where the last ended.
    if (first_point_ || !(path_last_ == TtwPoint{x1, y1})) {
      // Reached only when a new figure starts. The lines (0,0)-(10,0) and (10,0)-(10,5) give one
      // "m" and two "l", but a second line from (10,1) would get an "m" of its own. The end points
      // are compared exactly, without tolerance.
      path_ += P(x1, y1) + " m ";
      figure_start_ = {x1, y1};
      figure_closed_ = false;
    }
    path_ += P(x2, y2) + " l\r\n";
    // The end point and the cleared flag are what let the next segment join this figure, so both
    // must be set after each "l".
    path_last_ = {x2, y2};
    first_point_ = false;
    return;
  }
  if (ClearPen(pen)) return;
  PaintPath(P(x1, y1) + " m " + P(x2, y2) + " l ", pen, nullptr, false);
}

void TtwCustomPDFEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1,
                                         double y1, double x2, double y2) {
  // The corners may come in any order. The "re" operator wants the lower left corner, which is (l,
  // b) because page y grows downwards. Corners (30,40) and (10,20) give l=10, t=20, r=30, b=40,
  // hence a start at (10,40) and a size of 20 by 20 before conversion.
  const double l = std::min(x1, x2), r = std::max(x1, x2);
  const double t = std::min(y1, y2), b = std::max(y1, y2);
  const std::string path = F(X(l)) + " " + F(Y(b)) + " " + F(W(r - l)) + " " + F(H(b - t)) + " re ";
  PaintPath(path, pen, brush, true);
}

void TtwCustomPDFEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1,
                                         double y1, double x2, double y2, double corner_width,
                                         double corner_height) {
  const double l = std::min(x1, x2), r = std::max(x1, x2);
  const double t = std::min(y1, y2), b = std::max(y1, y2);
  // The corner sizes are full diameters, so they are halved, and then held to half the side so
  // that opposite corners cannot overlap. A corner width of 300 on a box 100 wide gives rx=50, and
  // the straight top and bottom edges shrink to nothing.
  const double rx = std::clamp(std::abs(corner_width) / 2, 0.0, (r - l) / 2);
  const double ry = std::clamp(std::abs(corner_height) / 2, 0.0, (b - t) / 2);
  const double kx = rx * kQuarter, ky = ry * kQuarter;
  // The outline runs clockwise on the page from the left end of the top edge. Each line below
  // draws one straight side and the corner after it, and the last curve returns to the start.
  std::string path = P(l + rx, t) + " m\r\n";
  path += P(r - rx, t) + " l " + P(r - rx + kx, t) + " " + P(r, t + ry - ky) + " " + P(r, t + ry) + " c\r\n";
  path += P(r, b - ry) + " l " + P(r, b - ry + ky) + " " + P(r - rx + kx, b) + " " + P(r - rx, b) + " c\r\n";
  path += P(l + rx, b) + " l " + P(l + rx - kx, b) + " " + P(l, b - ry + ky) + " " + P(l, b - ry) + " c\r\n";
  path += P(l, t + ry) + " l " + P(l, t + ry - ky) + " " + P(l + rx - kx, t) + " " + P(l + rx, t) + " c ";
  PaintPath(path, pen, brush, true);
}

void TtwCustomPDFEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                       double x2, double y2) {
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
  const double kx = rx * kQuarter, ky = ry * kQuarter;
  // Starts at the rightmost point and goes through top, left and bottom in four quarter curves.
  // Each control point lies on the tangent at its end point, which keeps the joins smooth.
  std::string path = P(cx + rx, cy) + " m\r\n";
  path += P(cx + rx, cy - ky) + " " + P(cx + kx, cy - ry) + " " + P(cx, cy - ry) + " c\r\n";
  path += P(cx - kx, cy - ry) + " " + P(cx - rx, cy - ky) + " " + P(cx - rx, cy) + " c\r\n";
  path += P(cx - rx, cy + ky) + " " + P(cx - kx, cy + ry) + " " + P(cx, cy + ry) + " c\r\n";
  path += P(cx + kx, cy + ry) + " " + P(cx + rx, cy + ky) + " " + P(cx + rx, cy) + " c ";
  PaintPath(path, pen, brush, true);
}

// Draws the first count points as a closed polygon when filled is true, else as an open polyline
// whose brush PaintPath ignores.
void TtwCustomPDFEngine::RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled,
                                       const TPen& pen, const TBrush* brush) {
  const std::size_t n = Usable(points, count);
  if (n == 0) return;
  // Going through RenderLine keeps path_last_ and first_point_ right for whatever follows. A
  // single point adds nothing here.
  if (drawing_mode_ == 0 && !filled) {
    // A polyline in a path continues the current figure.
    for (std::size_t i = 1; i < n; ++i)
      RenderLine(pen, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
    return;
  }
  std::string path = P(points[0]) + " m ";
  for (std::size_t i = 1; i < n; ++i) path += P(points[i]) + " l ";
  PaintPath(path, pen, brush, filled);
}

// Joins all shapes into one path painted with the pen and brush of the first. Later null or empty
// shapes are skipped, but a null first shape drops the whole group, since it supplies the style.
void TtwCustomPDFEngine::RenderPolyShape(TtwPolyShapeItem& item, bool closed) {
  const TtwShapeItem* first = item.Shapes.empty() ? nullptr : item.Shapes.front().get();
  if (!first) return;
  std::string path;
  for (const auto& shape : item.Shapes) {
    if (!shape || shape->Points.empty()) continue;
    const auto& p = shape->Points;
    path += P(p[0]) + " m ";
    for (std::size_t i = 1; i < p.size(); ++i) path += P(p[i]) + " l ";
    // Each polygon needs its own "h", because the painting operator closes only the last subpath.
    if (closed) path += "h ";
    path += "\r\n";
  }
  // Polygons are filled together (even-odd) and stroked; polylines only stroked.
  PaintPath(path, first->Pen, closed ? first->Brush.get() : nullptr, closed, true);
}

void TtwCustomPDFEngine::RenderPolyPolygon(TtwPolyPolygonItem& item) {
  std::string path;
  std::size_t at = 0;
  // Polygon sizes are read from index 1 on; Counts[0] is not used. The points lie end to end, with
  // "at" marking where the next polygon begins: counts {2,3,4} take points 0 to 2, then 3 to 6.
  for (std::size_t i = 1; i < item.Counts.size(); ++i) {
    const auto n = static_cast<std::size_t>(std::max(0, item.Counts[i]));
    // A count that runs past the stored points ends the loop, and the polygons gathered so far are
    // still painted.
    if (at + n > item.Points.size()) break;
    if (n > 0) {
      path += P(item.Points[at]) + " m\r\n";
      for (std::size_t j = 1; j < n; ++j) path += P(item.Points[at + j]) + " l\r\n";
      path += "h\r\n";
    }
    at += n;
  }
  PaintPath(path, item.Pen, &item.Brush, true, item.Alternate);
}

// Builds the arc of the ellipse inscribed in the box (x1,y1)-(x2,y2), counter-clockwise from the
// radial through (x3,y3) to the one through (x4,y4). Non-finite input gives an empty string, as a
// NaN sweep could not be converted to a segment count.
std::string TtwCustomPDFEngine::ArcPath(double x1, double y1, double x2, double y2, double x3,
                                        double y3, double x4, double y4) const {
  for (const double v : {x1, y1, x2, y2, x3, y3, x4, y4})
    if (!std::isfinite(v)) return {};
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double rx = std::abs(x2 - x1) / 2, ry = std::abs(y2 - y1) / 2;
  // The parameter of the ellipse point on the radial through (x, y); page
  // y grows downwards, angles grow counter-clockwise.
  const auto angle = [&](double x, double y) {
    const double dx = x - cx, dy = cy - y;
    // Dividing by the half-axes gives the ellipse parameter, not the visible angle. With rx=20 and
    // ry=10, the direction 20 right and 10 up gives 45 degrees, though it is drawn at about 27. A
    // flat box takes the plain angle to avoid dividing by zero.
    if (rx > 0 && ry > 0) return std::atan2(dy / ry, dx / rx);
    return std::atan2(dy, dx);
  };
  const double a0 = angle(x3, y3);
  // Made positive by whole turns: from 90 to 0 degrees the difference is -90, which becomes 270.
  double sweep = angle(x4, y4) - a0;
  while (sweep <= 0) sweep += 2 * std::numbers::pi;  // equal radials: the whole ellipse
  const auto point = [&](double a) { return TtwPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)}; };
  // The derivative of point by the angle. Its sign must match the flipped y there, or the control
  // points would fall on the wrong side.
  const auto tangent = [&](double a) { return TtwPoint{-rx * std::sin(a), -ry * std::cos(a)}; };
  std::string path = P(point(a0)) + " m";
  // No segment spans more than a quarter turn, beyond rounding: 100 degrees gives two of 50. The
  // small subtraction stops rounding from adding a segment at exact quarters, and the lower bound
  // of 1 covers tiny sweeps.
  const int segments = std::max(1, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 2) - 1e-9)));
  const double step = sweep / segments;
  // Control distance for a segment of this angle, as a multiple of the tangent. At 90 degrees it
  // is about 0.5523, matching kQuarter.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    const double s = a0 + step * i, e = s + step;
    const TtwPoint p0 = point(s), p3 = point(e), t0 = tangent(s), t1 = tangent(e);
    const TtwPoint c1{p0.X + k * t0.X, p0.Y + k * t0.Y};
    const TtwPoint c2{p3.X - k * t1.X, p3.Y - k * t1.Y};
    path += "\r\n" + P(c1) + " " + P(c2) + " " + P(p3) + " c";
  }
  return path + " ";
}

void TtwCustomPDFEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                   double x3, double y3, double x4, double y4) {
  // A clear pen makes the arc invisible on the page, but in a path the geometry still counts.
  if (drawing_mode_ != 0 && ClearPen(pen)) return;
  PaintPath(ArcPath(x1, y1, x2, y2, x3, y3, x4, y4), pen, nullptr, false);
}

void TtwCustomPDFEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                                     double x2, double y2, double x3, double y3, double x4,
                                     double y4) {
  // The straight chord is not written out; it comes from closing the path.
  PaintPath(ArcPath(x1, y1, x2, y2, x3, y3, x4, y4), pen, brush, true);
}

void TtwCustomPDFEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                                   double x2, double y2, double x3, double y3, double x4,
                                   double y4) {
  const std::string arc = ArcPath(x1, y1, x2, y2, x3, y3, x4, y4);
  // Without this test an empty arc would leave a lone "l" with no current point. Otherwise the
  // line to the centre is one radius, and closing the path draws the other.
  if (arc.empty()) return;
  PaintPath(arc + P((x1 + x2) / 2, (y1 + y2) / 2) + " l ", pen, brush, true);
}

void TtwCustomPDFEngine::RenderPolyBezier(const std::vector<TtwPoint>& points, int count,
                                          const TPen& pen) {
  const std::size_t n = Usable(points, count);
  if (n == 0) return;
  if (drawing_mode_ == 0) {
    // Same continuation rule as in RenderLine, so lines and curves can share a figure.
    if (first_point_ || !(path_last_ == points[0])) {
      path_ += P(points[0]) + " m";
      figure_start_ = points[0];
      figure_closed_ = false;
    }
    std::size_t i = 1;
    // Each curve uses three points after the start, and an incomplete group at the end is dropped:
    // 7 points give two curves, 6 give one.
    for (; i + 2 < n; i += 3)
      path_ += "\r\n" + P(points[i]) + " " + P(points[i + 1]) + " " + P(points[i + 2]) + " c";
    path_ += "\r\n";
    // Here i is the first index not used by a curve, so i - 1 is the true end point: points[6] of
    // 7, points[3] of 6, or points[0] when there was no curve.
    path_last_ = points[i - 1];
    first_point_ = false;
    return;
  }
  if (ClearPen(pen)) return;
  std::string path = P(points[0]) + " m";
  for (std::size_t i = 1; i + 2 < n; i += 3)
    path += " " + P(points[i]) + " " + P(points[i + 1]) + " " + P(points[i + 2]) + " c";
  PaintPath(path + " ", pen, nullptr, false);
}

}  // namespace qp

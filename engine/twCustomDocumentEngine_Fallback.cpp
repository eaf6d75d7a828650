// Shapes as pictures: the base render operations draw each shape into a
// transparent bitmap and place it with RenderBitmap. A format that places
// bitmaps but draws no shapes still shows them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/twCustomDocumentEngine.hpp"

namespace qp {
namespace {

using Path = std::vector<TtwPoint>;

// Paths in one shape are filled together, so where closed ones overlap, the even-odd rule leaves a
// hole.
struct Shape {
  std::vector<Path> paths;
  bool closed = false;
};

// Points on the ellipse inside the box from the angle of `from` to the
// angle of `to`, counter-clockwise (GDI's default arc direction).
Path EllipseArc(double l, double t, double r, double b, const TtwPoint* from, const TtwPoint* to) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2, ry = std::abs(b - t) / 2;
  double a0 = 0, a1 = 2 * std::numbers::pi;
  if (from && to) {
    // Y is subtracted from cy because page Y grows downwards, so larger angles run
    // counter-clockwise. A start straight above the centre gives pi/2 and an end straight to its
    // right gives 0, which the loop lifts to 2 pi: a three-quarter arc. Equal angles become a full
    // turn.
    a0 = std::atan2(cy - from->Y, from->X - cx);
    a1 = std::atan2(cy - to->Y, to->X - cx);
    while (a1 <= a0) a1 += 2 * std::numbers::pi;
  }
  Path out;
  const int steps = 64;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (a1 - a0) * i / steps;
    out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return out;
}

// Draws 16 straight pieces for each group of three points after the start; the end of one curve
// starts the next. Seven points give two curves and 1 + 2 * 16 = 33 output points; with six, the
// last two complete no curve and are dropped. count must not exceed p.size(), which
// RenderPolyBezier ensures by clamping.
Path FlattenBezier(const std::vector<TtwPoint>& p, int count) {
  Path out;
  if (count < 1) return out;
  out.push_back(p[0]);
  for (int i = 1; i + 2 < count; i += 3) {
    const TtwPoint a = p[i - 1], b = p[i], c = p[i + 1], d = p[i + 2];
    for (int s = 1; s <= 16; ++s) {
      const double t = s / 16.0, u = 1 - t;
      out.push_back({u * u * u * a.X + 3 * u * u * t * b.X + 3 * u * t * t * c.X + t * t * t * d.X,
                     u * u * u * a.Y + 3 * u * u * t * b.Y + 3 * u * t * t * c.Y + t * t * t * d.Y});
    }
  }
  return out;
}

// Maps page coordinates into a bitmap whose top left corner lies at (ox, oy) on the page. It keeps
// only a reference, so the bitmap must outlive it.
class Raster {
 public:
  Raster(TBitmap& bmp, double ox, double oy) : bmp_(bmp), ox_(ox), oy_(oy) {}

  // Even-odd fill of closed paths, sampled at pixel centres.
  void Fill(const std::vector<Path>& paths, TColor color) {
    for (int y = 0; y < bmp_.Height(); ++y) {
      const double sy = y + 0.5 + oy_;
      std::vector<double> xs;
      for (const auto& path : paths) {
        for (std::size_t i = 0; i < path.size(); ++i) {
          const TtwPoint a = path[i], b = path[(i + 1) % path.size()];
          // An end exactly on the scan line counts as above it. A vertex where the outline passes
          // through is then counted once, and horizontal edges are skipped, so the division never
          // meets a zero height. Crossings come in even numbers and pair up after sorting.
          if ((a.Y <= sy) != (b.Y <= sy)) xs.push_back(a.X + (sy - a.Y) / (b.Y - a.Y) * (b.X - a.X));
        }
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        // A pixel is set when its centre lies in the span. With ox_ at 0, crossings at 2.0 and 5.0
        // give ceil(1.5) = 2 and floor(4.5) = 4, so pixels 2 to 4.
        const int x0 = static_cast<int>(std::ceil(xs[i] - ox_ - 0.5));
        const int x1 = static_cast<int>(std::floor(xs[i + 1] - ox_ - 0.5));
        for (int x = std::max(0, x0); x <= std::min(bmp_.Width() - 1, x1); ++x) bmp_.SetPixel(x, y, color);
      }
    }
  }

  void Stroke(const Path& path, bool closed, const TPen& pen) {
    if (pen.Style == TPenStyle::psClear || path.empty()) return;
    const int w = std::max(1, pen.Width);
    // A closed path has one more segment, from last point to first. The subtraction relies on the
    // empty test above, as size() is unsigned.
    const std::size_t n = closed ? path.size() : path.size() - 1;
    if (path.size() == 1) Dot(path[0], w, pen.Color);
    for (std::size_t i = 0; i < n; ++i) Segment(path[i], path[(i + 1) % path.size()], w, pen.Color);
  }

 private:
  // Sets a square of w by w pixels. An even width reaches one pixel further right and down: 4
  // covers x - 1 to x + 2 around the point's pixel.
  void Dot(TtwPoint p, int w, TColor c) {
    const int x = static_cast<int>(std::floor(p.X - ox_)) - (w - 1) / 2;
    const int y = static_cast<int>(std::floor(p.Y - oy_)) - (w - 1) / 2;
    for (int dy = 0; dy < w; ++dy)
      for (int dx = 0; dx < w; ++dx) bmp_.SetPixel(x + dx, y + dy, c);
  }
  void Segment(TtwPoint a, TtwPoint b, int w, TColor c) {
    const double len = std::max(std::abs(b.X - a.X), std::abs(b.Y - a.Y));
    // Below the cap, steps are shorter than a pixel along the longer axis, so the dots leave no
    // gaps: a length of 10 gives 11 steps.
    const int steps = std::min(100000, static_cast<int>(std::ceil(len)) + 1);
    for (int i = 0; i <= steps; ++i) {
      const double t = steps ? static_cast<double>(i) / steps : 0;
      Dot({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}, w, c);
    }
  }

  TBitmap& bmp_;
  double ox_, oy_;
};

}  // namespace

// Finds the bounds of the paths, clips them to the page and rasterises into a bitmap of that size.
// A null brush means no fill. A non-finite coordinate, an empty shape or too large a bitmap makes
// it return without drawing or raising an error.
void TtwCustomDocumentEngine::BitmapFallback(const std::vector<Path>& paths, bool closed,
                                             const TPen& pen, const TBrush* brush, bool widen) {
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const auto& path : paths)
    for (const auto& p : path) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return;
      l = std::min(l, p.X), t = std::min(t, p.Y), r = std::max(r, p.X), b = std::max(b, p.Y);
    }
  if (l > r) return;
  // Half the pen lies outside the outline: a width of 3 adds 1.5 pixels on each side, or 3.5 with
  // widen.
  const double margin = std::max(1, pen.Width) / 2.0 + (widen ? 2 : 0);
  l -= margin, t -= margin, r += margin, b += margin;
  if (const auto* page = GetPage(current_page_)) {  // only the part on the page
    l = std::max(l, 0.0), t = std::max(t, 0.0);
    r = std::min(r, page->Page.WidthPx()), b = std::min(b, page->Page.HeightPx());
  }
  // Rounding down puts the bitmap on whole page pixels; Raster gets the same origin, so the shape
  // keeps its fractional position inside.
  const double left = std::floor(l), top = std::floor(t);
  // Tested as doubles before the casts, since converting a double beyond the int range is
  // undefined.
  if (r - left > TBitmap::kMaxSide || b - top > TBitmap::kMaxSide) return;
  const int w = static_cast<int>(std::ceil(r - left)), h = static_cast<int>(std::ceil(b - top));
  // A shape wholly off the page ends here, because clipping makes its bounds cross: l = 0 and r =
  // -9.5 give w = -9.
  if (w <= 0 || h <= 0 || static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > TBitmap::kMaxPixels)
    return;
  TBitmap bmp(w, h);
  // A transparent colour no tool uses.
  TColor key = 0xFEFFFE;
  while (key == pen.Color || (brush && key == brush->Color)) --key;
  bmp.Fill(key);
  bmp.Transparent = true;
  bmp.TransparentColor = key;
  Raster raster(bmp, left, top);
  // The fill comes first so that the outline covers its edge.
  if (brush && brush->Style != TBrushStyle::bsClear && closed) raster.Fill(paths, brush->Color);
  for (const auto& path : paths) raster.Stroke(path, closed, pen);
  RenderBitmap(bmp, left, top);
}

void TtwCustomDocumentEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
  Shape s{{{{x1, y1}, {x2, y2}}}, false};
  BitmapFallback(s.paths, s.closed, pen, nullptr, false);
}

void TtwCustomDocumentEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1,
                                              double y1, double x2, double y2) {
  Shape s{{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}}, true};
  BitmapFallback(s.paths, s.closed, pen, brush, false);
}

void TtwCustomDocumentEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1,
                                              double y1, double x2, double y2, double cw, double ch) {
  const double l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  // cw and ch span the whole corner ellipse, so they are halved, then capped at half the side. A
  // 100 by 40 box with 60 and 60 gets radii 30 and 20.
  const double rx = std::min(std::abs(cw) / 2, (r - l) / 2), ry = std::min(std::abs(ch) / 2, (b - t) / 2);
  Path path;
  const double pi = std::numbers::pi;
  // Corners run counter-clockwise from the top right, a quarter turn each. The straight sides are
  // simply the joins between one corner's end and the next one's start.
  const struct { double cx, cy, a0; } corners[] = {
      {r - rx, t + ry, 0}, {l + rx, t + ry, pi / 2}, {l + rx, b - ry, pi}, {r - rx, b - ry, 3 * pi / 2}};
  for (const auto& c : corners)
    for (int i = 0; i <= 16; ++i) {
      const double a = c.a0 + pi / 2 * i / 16;
      path.push_back({c.cx + rx * std::cos(a), c.cy - ry * std::sin(a)});
    }
  Shape s{{path}, true};
  BitmapFallback(s.paths, s.closed, pen, brush, false);
}

void TtwCustomDocumentEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                            double x2, double y2) {
  Shape s{{EllipseArc(x1, y1, x2, y2, nullptr, nullptr)}, true};
  BitmapFallback(s.paths, s.closed, pen, brush, false);
}

void TtwCustomDocumentEngine::RenderPolygon(const std::vector<TtwPoint>& points, int count,
                                            bool filled, const TPen& pen, const TBrush* brush) {
  count = std::clamp(count, 0, static_cast<int>(points.size()));
  // Without filled the points stay an open polyline, with no segment back to the start.
  Shape s{{Path(points.begin(), points.begin() + count)}, filled};
  BitmapFallback(s.paths, s.closed, pen, filled ? brush : nullptr, true);
}

void TtwCustomDocumentEngine::RenderPolyShape(TtwPolyShapeItem& item, bool closed) {
  Shape s;
  s.closed = closed;
  const TPen pen = item.Shapes.front()->Pen;
  const TBrush* brush = closed ? item.Shapes.front()->Brush.get() : nullptr;
  // One call for all outlines lets overlaps become holes; separate calls would paint over each
  // other.
  for (const auto& shape : item.Shapes)
    if (shape && !shape->Points.empty()) s.paths.push_back(shape->Points);
  BitmapFallback(s.paths, s.closed, pen, brush, true);
}

void TtwCustomDocumentEngine::RenderPolyPolygon(TtwPolyPolygonItem& item) {
  Shape s;
  s.closed = true;
  std::size_t at = 0;
  for (std::size_t i = 1; i < item.Counts.size(); ++i) {
    const auto n = static_cast<std::size_t>(std::max(0, item.Counts[i]));
    // Stops at the first count that runs past the points and keeps the polygons already read. A
    // negative count is taken as 0 and adds an empty path, which draws nothing.
    if (at + n > item.Points.size()) break;
    s.paths.emplace_back(item.Points.begin() + static_cast<long>(at),
                         item.Points.begin() + static_cast<long>(at + n));
    at += n;
  }
  BitmapFallback(s.paths, s.closed, item.Pen, &item.Brush, true);
}

void TtwCustomDocumentEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                        double x3, double y3, double x4, double y4) {
  const TtwPoint a{x3, y3}, b{x4, y4};
  Shape s{{EllipseArc(x1, y1, x2, y2, &a, &b)}, false};
  BitmapFallback(s.paths, s.closed, pen, nullptr, false);
}

void TtwCustomDocumentEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                                        double x2, double y2, double x3, double y3, double x4,
                                        double y4) {
  const TtwPoint a{x3, y3}, b{x4, y4};
  Path path = EllipseArc(x1, y1, x2, y2, &a, &b);
  // With the centre as last point, closing the path draws both straight edges of the slice.
  path.push_back({(x1 + x2) / 2, (y1 + y2) / 2});
  Shape s{{path}, true};
  BitmapFallback(s.paths, s.closed, pen, brush, false);
}

void TtwCustomDocumentEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                                          double x2, double y2, double x3, double y3, double x4,
                                          double y4) {
  const TtwPoint a{x3, y3}, b{x4, y4};
  Shape s{{EllipseArc(x1, y1, x2, y2, &a, &b)}, true};
  BitmapFallback(s.paths, s.closed, pen, brush, false);
}

void TtwCustomDocumentEngine::RenderPolyBezier(const std::vector<TtwPoint>& points, int count,
                                               const TPen& pen) {
  count = std::clamp(count, 0, static_cast<int>(points.size()));
  Shape s{{FlattenBezier(points, count)}, false};
  BitmapFallback(s.paths, s.closed, pen, nullptr, false);
}

}  // namespace qp

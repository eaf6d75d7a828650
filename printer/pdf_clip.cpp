// The clip shapes of the PDF pages.
#include "printer/pdf_clip.hpp"

#include <algorithm>
#include <cmath>

namespace qp::printer {

namespace {

// Whether the point is inside the figures (each closed) by the fill rule.
bool inside(const std::vector<Figure>& figures, bool even_odd, Pt q) {
  int winding = 0, crossings = 0;
  for (const auto& f : figures) {
    const auto& p = f.points;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Pt a = p[i], b = p[(i + 1) % p.size()];
      if ((a.y <= q.y) == (b.y <= q.y)) continue;
      const double x = a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x <= q.x) continue;
      ++crossings;
      winding += b.y > a.y ? 1 : -1;
    }
  }
  return even_odd ? crossings % 2 == 1 : winding != 0;
}

}  // namespace

std::optional<decomposer::DeviceBox> rectangle_of(const Figure& figure, double tolerance) {
  const auto& p = figure.points;
  const auto same = [tolerance](double u, double v) { return u == v || std::abs(u - v) <= tolerance; };
  if (p.size() == 5 && same(p[4].x, p[0].x) && same(p[4].y, p[0].y))
    return decomposer::axis_rectangle(std::vector<Pt>(p.begin(), p.begin() + 4), tolerance);
  return decomposer::axis_rectangle(p, tolerance);
}

Box bounds(const std::vector<Figure>& figures) {
  Box b{1e300, 1e300, -1e300, -1e300};
  for (const auto& f : figures)
    for (const auto& p : f.points) {
      b.left = std::min(b.left, p.x);
      b.top = std::min(b.top, p.y);
      b.right = std::max(b.right, p.x);
      b.bottom = std::max(b.bottom, p.y);
    }
  return b;
}

void ClipShapes::add(std::vector<Figure> figures, bool even_odd) {
  std::erase_if(figures, [](const Figure& f) { return f.points.size() < 3; });
  if (figures.empty()) {
    // Nothing is inside: everything drawn from now on is clipped away.
    shapes_.push_back(Shape{{}, even_odd, Box{}});
    return;
  }
  // A rectangle is the clip rectangle's, within a transform's rounding.
  if (figures.size() == 1 && rectangle_of(figures.front(), 0.01)) return;
  const Box box = bounds(figures);
  shapes_.push_back(Shape{std::move(figures), even_odd, box});
}

ClipShapes::Cover ClipShapes::cover(const Box& area) const {
  bool across = false;
  for (const auto& s : shapes_) {
    const Box in{std::max(area.left, s.box.left), std::max(area.top, s.box.top), std::min(area.right, s.box.right),
                 std::min(area.bottom, s.box.bottom)};
    if (s.figures.empty() || in.empty()) return Cover::outside;
    if (across) continue;
    // Inside when the area's corners are and no corner of the shape lies
    // within the area (exact for convex shapes, and for the others unless
    // an edge crosses the area between two corners outside it).
    const Pt corners[4] = {{area.left, area.top}, {area.right, area.top}, {area.right, area.bottom},
                           {area.left, area.bottom}};
    bool all = true;
    for (const auto& c : corners) all = all && inside(s.figures, s.even_odd, c);
    if (all)
      for (const auto& f : s.figures)
        for (const auto& p : f.points)
          all = all && !(p.x > area.left && p.x < area.right && p.y > area.top && p.y < area.bottom);
    if (!all) across = true;
  }
  return across ? Cover::across : Cover::inside;
}

}  // namespace qp::printer

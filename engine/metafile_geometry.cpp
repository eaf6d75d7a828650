// Flattening of curves into segments.
#include "engine/metafile_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qp::mfp {

namespace {

constexpr double kPi = std::numbers::pi;

// Segments for an arc of `sweep` radians of radius r, so that the chord's
// distance from the arc stays below tolerance; at least 2, at most 1024.
int arc_segments(double r, double sweep, double tolerance) {
  if (!(r > tolerance) || !(tolerance > 0)) return 2;
  // A chord spanning the angle s strays r * (1 - cos(s / 2)) from its arc; this solves that for s.
  // With r 100 and tolerance 0.5 the step is about 0.2, so a full circle takes 32 segments.
  const double step = 2 * std::acos(1 - tolerance / r);
  const double n = std::ceil(std::abs(sweep) / step);
  return static_cast<int>(std::clamp(n, 2.0, 1024.0));
}

// Angle of p around the centre, measured counter-clockwise on a y-down page
// and scaled so the ellipse becomes a circle.
double angle_of(MfpPoint p, double cx, double cy, double rx, double ry) {
  // Divides by both radii, so neither may be zero. The minus sign puts the top of the ellipse at
  // +pi/2 although y grows downwards.
  return std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx);
}

// Undoes angle_of for points on the ellipse, and so needs the same sign for y.
MfpPoint on_ellipse(double cx, double cy, double rx, double ry, double a) {
  return {cx + rx * std::cos(a), cy - ry * std::sin(a)};
}

}  // namespace

void flatten_bezier(std::vector<MfpPoint>& out, MfpPoint p0, MfpPoint p1, MfpPoint p2, MfpPoint p3,
                    double tolerance) {
  // The control polygon's length bounds the curve's; a segment count from it
  // keeps the flattening within a fraction of the tolerance for ordinary curves.
  const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                     std::hypot(p3.x - p2.x, p3.y - p2.y);
  const double t = tolerance > 0 ? tolerance : 1;
  // The error of a chord falls with the square of the segment count, hence the root: length 100
  // and tolerance 0.25 give 40 segments. The clamp leaves one segment for a curve of no length.
  const int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(len / t) * 2), 1.0, 256.0));
  // Starts at 1 because p0 is left to the caller, so joined curves do not repeat their shared
  // point. At i == n, u is exactly 1 and the point is p3.
  for (int i = 1; i <= n; ++i) {
    const double u = static_cast<double>(i) / n, v = 1 - u;
    const double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

std::vector<MfpPoint> ellipse_points(double left, double top, double right, double bottom,
                                   double tolerance) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
  // At least 8 points, so that a tiny ellipse does not collapse into the two segments arc_segments
  // may return.
  const int n = std::max(8, arc_segments(std::max(rx, ry), 2 * kPi, tolerance));
  std::vector<MfpPoint> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts.push_back(on_ellipse(cx, cy, rx, ry, 2 * kPi * i / n));
  return pts;
}

std::vector<MfpPoint> arc_points(double left, double top, double right, double bottom, MfpPoint start,
                               MfpPoint end, bool counter_clockwise, double tolerance) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  // Keeps a flat box from causing a division by zero in angle_of.
  const double rx = std::max(std::abs(right - left) / 2, 1e-9);
  const double ry = std::max(std::abs(bottom - top) / 2, 1e-9);
  const double a0 = angle_of(start, cx, cy, rx, ry);
  double a1 = angle_of(end, cx, cy, rx, ry);
  double sweep;
  // Whole turns are added or taken away until the end lies strictly beyond the start in the chosen
  // direction. From the right (0) to the top (pi/2) the sweep is pi/2 counter-clockwise and -3pi/2
  // clockwise; equal angles come out as a full turn.
  if (counter_clockwise) {
    while (a1 <= a0) a1 += 2 * kPi;
    sweep = a1 - a0;
  } else {
    while (a1 >= a0) a1 -= 2 * kPi;
    sweep = a1 - a0;
  }
  const int n = arc_segments(std::max(rx, ry), sweep, tolerance);
  std::vector<MfpPoint> pts;
  pts.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) pts.push_back(on_ellipse(cx, cy, rx, ry, a0 + sweep * i / n));
  return pts;
}

std::vector<MfpPoint> round_rect_points(double left, double top, double right, double bottom,
                                      double corner_w, double corner_h, double tolerance) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Limited to half the box so that opposite corners cannot overlap: a corner width of 80 in a box
  // 60 wide gives a radius of 30.
  const double rx = std::min(std::abs(corner_w) / 2, (right - left) / 2);
  const double ry = std::min(std::abs(corner_h) / 2, (bottom - top) / 2);
  if (rx <= 0 || ry <= 0) return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  const int n = std::max(2, arc_segments(std::max(rx, ry), kPi / 2, tolerance));
  // Centre and start angle of each quarter turn, counter-clockwise on the page from the top right.
  // The order matters: the straight sides are just the joins from the last point of one corner to
  // the first of the next.
  const struct {
    double cx, cy, a0;
  } corners[] = {{right - rx, top + ry, 0},
                 {left + rx, top + ry, kPi / 2},
                 {left + rx, bottom - ry, kPi},
                 {right - rx, bottom - ry, 3 * kPi / 2}};
  std::vector<MfpPoint> pts;
  for (const auto& c : corners)
    for (int i = 0; i <= n; ++i) pts.push_back(on_ellipse(c.cx, c.cy, rx, ry, c.a0 + kPi / 2 * i / n));
  return pts;
}

}  // namespace qp::mfp

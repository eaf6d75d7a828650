// Dash pieces and wide stroke outlines of the PDF pages' paths.
#include "printer/pdf_strokes.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <poppler/GfxState.h>
#include <poppler/splash/Splash.h>
#include <poppler/splash/SplashBitmap.h>
#include <poppler/splash/SplashPath.h>

namespace qp::printer {

namespace {

// The most dash pieces one stroke is cut into; a finer pattern is drawn
// solid (it looks grey at any resolution a page is printed at).
constexpr double kMaxDashPieces = 200000;

// Length in user space of an offset given in device space. Only the linear part is applied, since
// a translation does not change an offset.
double user_length(const Linear& m, double dx, double dy) { return std::hypot(m.a * dx + m.c * dy, m.b * dx + m.d * dy); }

Pt lerp(Pt a, Pt b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

// Flattens a cubic Bézier that starts at the last point already in `out`, so `out` must not be
// empty. The step count is a quarter of the control polygon's length, held to 2 to 64: a length of
// 100 gives 25 steps.
void append_curve(std::vector<Pt>& out, Pt p1, Pt p2, Pt p3) {
  const Pt p0 = out.back();
  const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                     std::hypot(p3.x - p2.x, p3.y - p2.y);
  const int steps = std::clamp(static_cast<int>(std::isfinite(len) ? len / 4 : 1), 2, 64);
  for (int k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps, s = 1 - t;
    out.push_back({s * s * s * p0.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x,
                   s * s * s * p0.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y});
  }
}

// Inverts the CTM without its translation. A nearly singular matrix gives false, and callers must
// then not use `out`. For a CTM of 2 0 0 -4, det is -8 and the result is 0.5 0 0 -0.25.
bool device_to_user(const GfxState& state, Linear& out) {
  const double* m = state.getCTM();
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
  out = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
  return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c) && std::isfinite(out.d);
}

// Points stay in device space, but dash lengths are measured in user space through `to_user`.
// Input that cannot be dashed comes back unchanged and is thus drawn solid.
std::vector<Figure> dash_pieces(const std::vector<Figure>& figures, const std::vector<double>& dashes, double phase,
                                const Linear& to_user) {
  std::vector<double> pattern;
  for (double d : dashes) {
    // Written as a negation so that NaN is refused as well as negative lengths.
    if (!(d >= 0) || !std::isfinite(d)) return figures;
    pattern.push_back(d);
  }
  if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
  const double period = std::accumulate(pattern.begin(), pattern.end(), 0.0);
  // With a zero period the cutting loop below would never advance.
  if (pattern.empty() || !(period > 0) || !std::isfinite(period)) return figures;
  double length = 0;
  for (const auto& f : figures)
    for (std::size_t i = 0; i + 1 < f.points.size(); ++i)
      length += user_length(to_user, f.points[i + 1].x - f.points[i].x, f.points[i + 1].y - f.points[i].y);
  if (!std::isfinite(length) || length / period * static_cast<double>(pattern.size() / 2) > kMaxDashPieces)
    return figures;
  // Folds the phase into one period: with a period of 5, 12 becomes 2 and -2 becomes 3.
  phase = std::isfinite(phase) ? std::fmod(phase, period) : 0;
  if (phase < 0) phase += period;

  std::vector<Figure> out;
  for (const auto& f : figures) {
    if (f.points.empty()) continue;
    std::vector<Pt> pts = f.points;
    if (f.closed && pts.size() > 2) pts.push_back(pts.front());
    // Where the pattern is at the figure's start.
    std::size_t k = 0;
    double left = pattern[0], into = phase;
    // With pattern 3 2 and phase 4, the first dash is used up and the figure starts in the gap
    // with 1 unit left.
    while (into >= left && into > 0) {
      into -= left;
      k = (k + 1) % pattern.size();
      left = pattern[k];
    }
    left -= into;
    Figure piece;
    // Even pattern entries are dashes, odd ones gaps.
    if (k % 2 == 0) piece.points.push_back(pts[0]);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Pt a = pts[i], b = pts[i + 1];
      const double ul = user_length(to_user, b.x - a.x, b.y - a.y);
      double t = 0;  // how far along the segment, 0 to 1
      if (ul > 0) {
        // Each pass ends one dash or gap inside the segment. A segment of 9 units with pattern 3 2
        // yields pieces 0 to 3 and 5 to 8, then enters a gap.
        while ((1 - t) * ul > left) {
          t += left / ul;
          const Pt at = lerp(a, b, std::min(t, 1.0));
          if (k % 2 == 0) {
            piece.points.push_back(at);
            out.push_back(std::move(piece));
            piece = Figure{};
          } else {
            piece.points.assign(1, at);
          }
          k = (k + 1) % pattern.size();
          left = pattern[k];
        }
        // The rest of the entry carries into the next segment, so a dash can run round a corner.
        left -= (1 - t) * ul;
      }
      if (k % 2 == 0) piece.points.push_back(b);
    }
    // The figure's end cuts the last dash short; a lone point is dropped.
    if (k % 2 == 0 && piece.points.size() >= 2) out.push_back(std::move(piece));
  }
  return out;
}

struct StrokeOutliner::Impl {
  SplashBitmap bitmap{1, 1, 1, splashModeMono1, false};
  // Splash needs a bitmap to exist, but here it only computes path geometry, so one pixel is
  // enough. The bitmap is declared first because Splash takes its address.
  Splash splash{&bitmap, false};
};

StrokeOutliner::StrokeOutliner() : impl_(std::make_unique<Impl>()) {}
StrokeOutliner::~StrokeOutliner() = default;

// Strokes in user space and maps the result back to device space, because the line width is in
// user units and an uneven CTM makes it vary with direction. The returned figures are closed areas
// to fill; the list is empty if the CTM cannot be inverted.
std::vector<Figure> StrokeOutliner::outline(GfxState& state, const std::vector<Figure>& figures) {
  std::vector<Figure> out;
  Linear inv;
  if (!device_to_user(state, inv)) return out;
  const double* m = state.getCTM();
  auto user = [&](Pt p) { return Pt{inv.a * (p.x - m[4]) + inv.c * (p.y - m[5]), inv.b * (p.x - m[4]) + inv.d * (p.y - m[5])}; };
  auto device = [&](double x, double y) { return Pt{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; };

  Splash& s = impl_->splash;
  SplashCoord matrix[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
  // The Splash object is kept between calls, so every setting used here is set anew each time.
  s.setMatrix(matrix);
  s.setLineWidth(state.getLineWidth());
  s.setLineCap(std::clamp(state.getLineCap(), 0, 2));
  s.setLineJoin(std::clamp(state.getLineJoin(), 0, 2));
  s.setMiterLimit(std::max(1.0, state.getMiterLimit()));
  s.setLineDash({}, 0);
  s.setStrokeAdjust(false);

  SplashPath path;
  for (const auto& f : figures) {
    if (f.points.empty()) continue;
    const Pt first = user(f.points.front());
    path.moveTo(first.x, first.y);
    for (std::size_t i = 1; i < f.points.size(); ++i) {
      const Pt p = user(f.points[i]);
      path.lineTo(p.x, p.y);
    }
    if (f.closed && f.points.size() > 2) path.close(true);
  }
  if (path.getLength() == 0) return out;
  const std::unique_ptr<SplashPath> stroked(s.makeStrokePath(&path, state.getLineWidth(), false));
  if (!stroked) return out;
  const int n = stroked->getLength();
  for (int i = 0; i < n;) {
    double x, y;
    unsigned char flag;
    stroked->getPoint(i, &x, &y, &flag);
    // The empty check guarantees a figure to append to even if the first point lacks the flag.
    if ((flag & splashPathFirst) || out.empty()) out.emplace_back().closed = true;
    auto& pts = out.back().points;
    // The flag is on the first control point; the curve's start is the point already stored.
    if ((flag & splashPathCurve) && !pts.empty() && i + 2 < n) {
      // Two control points, then the curve's end.
      double x2, y2, x3, y3;
      unsigned char f2, f3;
      stroked->getPoint(i + 1, &x2, &y2, &f2);
      stroked->getPoint(i + 2, &x3, &y3, &f3);
      // Control points are mapped first, so the step count follows the curve's size in device
      // space.
      append_curve(pts, device(x, y), device(x2, y2), device(x3, y3));
      i += 3;
      continue;
    }
    pts.push_back(device(x, y));
    ++i;
  }
  return out;
}

}  // namespace qp::printer

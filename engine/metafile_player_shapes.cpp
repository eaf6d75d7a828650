// The playback core: the figures of shape, line and curve records in page
// pixels, and where each leaves the current position.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/metafile_geometry.hpp"
#include "engine/metafile_player.hpp"

namespace qp::mfp {

namespace emf = platform::emf;

namespace {

// kPtClose is a flag added to one of the other kinds, so 3 is a line that closes its figure. Mask
// it off and compare for equality: kPtMove shares its bits with kPtLine and kPtBezier, and a bit
// test would confuse them.
constexpr std::uint8_t kPtClose = 1, kPtLine = 2, kPtBezier = 4, kPtMove = 6;

MfpPoint pt(const emf::PointL& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// The point of the ellipse in the box on the ray from its centre towards p.
MfpPoint on_ellipse_ray(const emf::RectL& box, const emf::PointL& p) {
  // Sums of two coordinates from the file are taken wide: no overflow at the ends of the range.
  const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
  const double rx = std::abs(double(box.right) - box.left) / 2, ry = std::abs(double(box.bottom) - box.top) / 2;
  // A box without width or height would make the divisions below fail, so its centre stands for
  // the whole ellipse.
  if (rx <= 0 || ry <= 0) return {cx, cy};
  // Dividing by the radii turns the ellipse into a unit circle, where the ray's angle is the
  // ellipse parameter. The minus signs are there because y grows downwards. For the box (0,
  // 0)-(200, 100) and p = (200, 0), both quotients are 1, the angle is 45 degrees and the result
  // is about (170.7, 14.6).
  const double a = std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx);
  return {cx + rx * std::cos(a), cy - ry * std::sin(a)};
}

}  // namespace

// Works in logical units, like dc_.position, and reads only the record. An empty result tells
// dispatch() to leave the position alone, as it does for closed shapes and for plain polylines.
std::optional<MfpPoint> MetafilePlayer::position_after(const emf::Record& r, std::uint32_t type) const {
  switch (type) {
    case emf::EMR_LINETO: return pt(std::get<emf::PointRecord>(r).point);
    case emf::EMR_POLYLINETO: case emf::EMR_POLYLINETO16:
    case emf::EMR_POLYBEZIERTO: case emf::EMR_POLYBEZIERTO16: {
      const auto& p = std::get<emf::PolyRecord>(r).points;
      if (p.empty()) return std::nullopt;
      return pt(p.back());
    }
    case emf::EMR_POLYDRAW: case emf::EMR_POLYDRAW16: {
      const auto& p = std::get<emf::PolyDrawRecord>(r).points;
      if (p.empty()) return std::nullopt;
      return pt(p.back());
    }
    case emf::EMR_ARCTO: {
      const auto& a = std::get<emf::ArcRecord>(r);
      // The recorded end point only gives a direction and need not lie on the curve, so the
      // position is where its ray meets the ellipse.
      return on_ellipse_ray(a.box, a.end);
    }
    case emf::EMR_ANGLEARC: {
      const auto& a = std::get<emf::AngleArcRecord>(r);
      if (!std::isfinite(a.start_angle) || !std::isfinite(a.sweep_angle)) return std::nullopt;
      // Angles are in degrees, counter-clockwise from the positive x axis. Centre (100, 100),
      // radius 50, start 0 and sweep 90 end at (100, 50).
      const double end = (double(a.start_angle) + a.sweep_angle) * std::numbers::pi / 180;
      return MfpPoint{a.center.x + a.radius * std::cos(end), a.center.y - a.radius * std::sin(end)};
    }
    default:
      return std::nullopt;
  }
}

std::optional<MfpShape> MetafilePlayer::shape_of(const emf::Record& r, std::uint32_t type) const {
  // Curves are flattened in logical units, to the page tolerance.
  const double px_per_unit = std::max(std::abs(dc_.transform.length(1.0)), 1e-9);
  const double tol = tolerance() / px_per_unit;
  auto page = [&](const std::vector<MfpPoint>& logical) {
    std::vector<MfpPoint> out;
    out.reserve(logical.size());
    for (const auto& p : logical) out.push_back(to_page(p.x, p.y));
    return out;
  };
  auto logical = [](const std::vector<emf::PointL>& in) {
    std::vector<MfpPoint> out;
    out.reserve(in.size());
    for (const auto& p : in) out.push_back(pt(p));
    return out;
  };
  auto bezier = [&](std::vector<MfpPoint>& out, const std::vector<MfpPoint>& pts, std::size_t from) {
    // Each curve starts at the last point already in out, so the caller must put the start point
    // there first. An incomplete group at the end is ignored: with 8 points and from = 1, curves
    // are made at i = 1 and i = 4, and the last point is left over.
    for (std::size_t i = from; i + 2 < pts.size(); i += 3)
      flatten_bezier(out, out.back(), pts[i], pts[i + 1], pts[i + 2], tol);
  };
  const bool counter_clockwise = dc_.arc_direction != 2 /* AD_CLOCKWISE */;
  MfpShape s;
  switch (type) {
    case emf::EMR_POLYGON: case emf::EMR_POLYGON16:
    case emf::EMR_POLYLINE: case emf::EMR_POLYLINE16: {
      const auto& p = std::get<emf::PolyRecord>(r).points;
      if (p.empty()) return std::nullopt;
      // The same flag serves as the figure's closed state, so a polygon is filled and closed while
      // a polyline is neither.
      s.filled = type == emf::EMR_POLYGON || type == emf::EMR_POLYGON16;
      s.figures.push_back({page(logical(p)), s.filled});
      return s;
    }
    case emf::EMR_POLYBEZIER: case emf::EMR_POLYBEZIER16: {
      const auto pts = logical(std::get<emf::PolyRecord>(r).points);
      if (pts.empty()) return std::nullopt;
      std::vector<MfpPoint> f{pts[0]};
      bezier(f, pts, 1);
      s.figures.push_back({page(f), false});
      return s;
    }
    case emf::EMR_POLYLINETO: case emf::EMR_POLYLINETO16:
    case emf::EMR_POLYBEZIERTO: case emf::EMR_POLYBEZIERTO16: {
      const auto pts = logical(std::get<emf::PolyRecord>(r).points);
      if (pts.empty()) return std::nullopt;
      // The current position is put in front as the start, which is why the curves read pts from
      // index 0 here and from 1 in POLYBEZIER. Setting continues lets add_to_path drop that point
      // again inside a path.
      std::vector<MfpPoint> f{dc_.position};
      if (type == emf::EMR_POLYBEZIERTO || type == emf::EMR_POLYBEZIERTO16) bezier(f, pts, 0);
      else f.insert(f.end(), pts.begin(), pts.end());
      s.figures.push_back({page(f), false});
      s.continues = true;
      return s;
    }
    case emf::EMR_LINETO:
      s.figures.push_back({page({dc_.position, pt(std::get<emf::PointRecord>(r).point)}), false});
      s.continues = true;
      return s;
    case emf::EMR_POLYPOLYLINE: case emf::EMR_POLYPOLYLINE16:
    case emf::EMR_POLYPOLYGON: case emf::EMR_POLYPOLYGON16: {
      const auto& pp = std::get<emf::PolyPolyRecord>(r);
      s.filled = type == emf::EMR_POLYPOLYGON || type == emf::EMR_POLYPOLYGON16;
      std::size_t at = 0;
      for (auto n : pp.counts) {
        // Written as a subtraction, which cannot wrap because at never exceeds the number of
        // points; at + n could overflow. A count that asks for too much ends the loop but keeps
        // earlier figures: counts 3 and 5 with 6 points give one figure of 3.
        if (n > pp.points.size() - at) break;
        MfpFigure f{{}, s.filled};
        f.points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) f.points.push_back(to_page(pp.points[at + i].x, pp.points[at + i].y));
        at += n;
        if (!f.points.empty()) s.figures.push_back(std::move(f));
      }
      if (s.figures.empty()) return std::nullopt;
      return s;
    }
    case emf::EMR_POLYDRAW: case emf::EMR_POLYDRAW16: {
      const auto& pd = std::get<emf::PolyDrawRecord>(r);
      const auto pts = logical(pd.points);
      // Points and kinds are separate arrays, so only the pairs present in both are used.
      const std::size_t n = std::min(pts.size(), pd.kinds.size());
      std::vector<std::vector<MfpPoint>> figs;
      std::vector<bool> closed;
      MfpPoint current = dc_.position;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t kind = pd.kinds[i] & ~kPtClose;
        if (kind == kPtMove || figs.empty()) {
          figs.push_back({kind == kPtMove ? pts[i] : current});
          closed.push_back(false);
        }
        std::size_t last = i;
        if (kind == kPtLine) {
          figs.back().push_back(pts[i]);
        } else if (kind == kPtBezier && i + 2 < n) {
          flatten_bezier(figs.back(), figs.back().back(), pts[i], pts[i + 1], pts[i + 2], tol);
          i += 2;
          last = i;
        }
        current = figs.back().back();
        if (pd.kinds[last] & kPtClose) {
          closed.back() = true;
          // A figure closed goes back to its start.
          current = figs.back().front();
        }
      }
      if (figs.empty()) return std::nullopt;
      // Reading the first kind is allowed because a non-empty figs means n was at least 1. The
      // shape continues the current figure unless it opens with a move.
      s.continues = (pd.kinds[0] & ~kPtClose) != kPtMove;
      for (std::size_t i = 0; i < figs.size(); ++i) s.figures.push_back({page(figs[i]), closed[i]});
      return s;
    }
    case emf::EMR_RECTANGLE: case emf::EMR_ELLIPSE: {
      const auto& b = std::get<emf::RectRecord>(r).rect;
      s.filled = true;
      if (type == emf::EMR_RECTANGLE) {
        s.figures.push_back({page({{1.0 * b.left, 1.0 * b.top}, {1.0 * b.right, 1.0 * b.top},
                                   {1.0 * b.right, 1.0 * b.bottom}, {1.0 * b.left, 1.0 * b.bottom}}),
                             true});
      } else {
        s.figures.push_back({page(ellipse_points(b.left, b.top, b.right, b.bottom, tol)), true});
      }
      return s;
    }
    case emf::EMR_ROUNDRECT: {
      const auto& rr = std::get<emf::RoundRectRecord>(r);
      const auto& b = rr.box;
      s.filled = true;
      s.figures.push_back(
          {page(round_rect_points(b.left, b.top, b.right, b.bottom, rr.corner.x, rr.corner.y, tol)), true});
      return s;
    }
    case emf::EMR_ARC: case emf::EMR_CHORD: case emf::EMR_PIE: case emf::EMR_ARCTO: {
      const auto& a = std::get<emf::ArcRecord>(r);
      const auto& b = a.box;
      auto arc = arc_points(b.left, b.top, b.right, b.bottom, pt(a.start), pt(a.end), counter_clockwise, tol);
      // The centre is added as the last point, and closing the figure then draws both radii. A
      // chord is closed without it, which joins the two ends of the arc directly.
      if (type == emf::EMR_PIE) arc.push_back({(double(b.left) + b.right) / 2, (double(b.top) + b.bottom) / 2});
      if (type == emf::EMR_ARCTO) {
        // The current position goes in front of the arc, which gives the straight line leading to
        // its start.
        arc.insert(arc.begin(), dc_.position);
        s.continues = true;
      }
      s.filled = type == emf::EMR_CHORD || type == emf::EMR_PIE;
      s.figures.push_back({page(arc), s.filled});
      return s;
    }
    case emf::EMR_ANGLEARC: {
      const auto& aa = std::get<emf::AngleArcRecord>(r);
      // Refused here, the record adds no figure to a path, but dispatch() still offers it to the
      // sink.
      if (!std::isfinite(aa.start_angle) || !std::isfinite(aa.sweep_angle) || !(aa.radius <= 1e7))
        return std::nullopt;
      constexpr double kDeg = std::numbers::pi / 180;
      const double cx = aa.center.x, cy = aa.center.y, rad = aa.radius;
      const double sweep = std::clamp(double(aa.sweep_angle), -3600.0, 3600.0);
      const double a0 = aa.start_angle * kDeg, a1 = (aa.start_angle + sweep) * kDeg;
      const MfpPoint start{cx + rad * std::cos(a0), cy - rad * std::sin(a0)};
      const MfpPoint end{cx + rad * std::cos(a1), cy - rad * std::sin(a1)};
      std::vector<MfpPoint> arc{dc_.position};
      // At 360 degrees the start and end points coincide, so they cannot tell a full turn from no
      // turn. Such sweeps are drawn as one whole ellipse; 720 degrees adds no second round.
      if (std::abs(sweep) >= 360) {
        arc.push_back(start);
        auto full = ellipse_points(cx - rad, cy - rad, cx + rad, cy + rad, tol);
        arc.insert(arc.end(), full.begin(), full.end());
        arc.push_back(start);
      } else {
        // The direction comes from the sign of the sweep, not from dc_.arc_direction as for the
        // other arcs.
        auto part = arc_points(cx - rad, cy - rad, cx + rad, cy + rad, start, end, sweep >= 0, tol);
        arc.insert(arc.end(), part.begin(), part.end());
      }
      s.figures.push_back({page(arc), false});
      s.continues = true;
      return s;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace qp::mfp

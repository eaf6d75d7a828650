// Metafile processor: lines, curves, closed shapes, paths and region fills.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/twMetafileProcessor.hpp"

namespace qp {
namespace emf = platform::emf;

namespace {

// Only these kinds enclose an area. AddShape relies on this to withhold the brush from open kinds
// even when its caller asks for a fill, as the plain arc does.
bool fillable(std::uint8_t kind) {
  return kind == skRectangle || kind == skRoundRect || kind == skEllipse || kind == skPolygon ||
         kind == skChord || kind == skPie;
}

// Whether a shape point list is usable (finite coordinates).
bool finite(const std::vector<TtwPoint>& pts) {
  for (const auto& p : pts)
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
  return true;
}

}  // namespace

// Common end of most simple shapes: takes points already in page coordinates and adds the current
// pen and, if wanted, the brush. A shape without a fill has no Brush object at all. One bad
// coordinate drops the whole shape.
void TtwMetafileProcessor::AddShape(std::uint8_t kind, std::vector<TtwPoint> points, bool fill) {
  if (points.empty() || !finite(points)) return Skip(0);
  auto s = std::make_unique<TtwShapeItem>();
  s->Kind = kind;
  s->Pen = CurrentPen();
  if (fill && fillable(kind) && DrawnBrush().Style != TBrushStyle::bsClear)
    s->Brush = std::make_unique<TBrush>(DrawnBrush());
  // The count has to be read before the points are moved away.
  s->Count = static_cast<int>(points.size());
  s->Points = std::move(points);
  AddItem(std::move(s));
}

// Each point goes through Pt on its own, so the arc comes out right under a turning or uneven
// transform too. Angles are in degrees.
std::vector<TtwPoint> TtwMetafileProcessor::Arc(double cx, double cy, double r, double start,
                                                double sweep) const {
  // A polyline through the arc, in logical units, counter-clockwise for positive sweeps.
  std::vector<TtwPoint> pts;
  // About one step for every 5 degrees: a sweep of 90 gives 19 steps and 20 points. At least 2 and
  // at most 73 steps are used, the latter being what a full circle gets.
  int steps = std::clamp(static_cast<int>(std::fabs(sweep) / 5) + 1, 2, 73);
  for (int i = 0; i <= steps; ++i) {
    double a = (start + sweep * i / steps) * std::numbers::pi / 180;
    // The sine is subtracted because y grows downwards.
    pts.push_back(Pt(cx + r * std::cos(a), cy - r * std::sin(a)));
  }
  return pts;
}

void TtwMetafileProcessor::AddRegionFill(const emf::Region& region, const TBrush& brush) {
  if (!shapes_on_ || brush.Style == TBrushStyle::bsClear) return;
  // Region rectangles are device units; each becomes a filled rectangle without outline.
  std::size_t n = 0;
  for (const auto& rc : region.rects) {
    // Limits one record to 4096 items; further rectangles are not drawn.
    if (++n > 4096) break;
    auto s = std::make_unique<TtwShapeItem>();
    s->Kind = skRectangle;
    s->Pen.Style = TPenStyle::psClear;
    s->Brush = std::make_unique<TBrush>(brush);
    mfp::MfpPoint a = DevicePage(rc.left, rc.top), b = DevicePage(rc.right, rc.bottom);
    s->Points = {{a.x, a.y}, {b.x, b.y}};
    s->Count = 2;
    AddItem(std::move(s));
  }
}

// Turns one drawing record into items and returns false only for types it does not know. Records
// that draw from the current position read dc_.position as it was before the record. They also
// clear text_advance_, since the advance gathered from earlier text no longer applies once the
// position moves.
bool TtwMetafileProcessor::HandleShape(const Record& r, std::uint32_t type) {
  using P = emf::PolyRecord;
  auto points = [&](const std::vector<emf::PointL>& in, bool from_position) {
    std::vector<TtwPoint> out;
    out.reserve(in.size() + 1);
    if (from_position) out.push_back(Pt(dc_.position.x, dc_.position.y));
    for (const auto& p : in) out.push_back(Pt(p.x, p.y));
    return out;
  };
  // Two opposite corners describe a box only while it stays upright, which is why turned shapes
  // are dealt with before this is used.
  auto box = [&](const emf::RectL& b) { return std::vector<TtwPoint>{Pt(b.left, b.top), Pt(b.right, b.bottom)}; };
  switch (type) {
    case emf::EMR_RECTANGLE: case emf::EMR_ELLIPSE: case emf::EMR_ROUNDRECT: case emf::EMR_ARC:
    case emf::EMR_CHORD: case emf::EMR_PIE: case emf::EMR_ARCTO:
      // Items keep these shapes as upright boxes; a turning world transform
      // makes them polygons through the transform instead.
      if (dc_.transform.rotates()) {
        // The core works out the outline under the transform. If it gives no shape, nothing is
        // drawn, but the record still counts as handled.
        if (auto shape = player_.shape_of(r, type)) AddFigures(*shape, true);
        text_advance_ = 0;
        return true;
      }
      break;
    default:
      break;
  }
  switch (type) {
    case emf::EMR_POLYBEZIER: case emf::EMR_POLYBEZIER16:
      AddShape(skPolyBezier, points(std::get<P>(r).points, false), false);
      return true;
    case emf::EMR_POLYGON: case emf::EMR_POLYGON16:
      if (shapes_on_) AddShape(skPolygon, points(std::get<P>(r).points, false), true);
      return true;
    case emf::EMR_POLYLINE: case emf::EMR_POLYLINE16:
      if (shapes_on_) AddShape(skPolyline, points(std::get<P>(r).points, false), false);
      return true;
    case emf::EMR_POLYBEZIERTO: case emf::EMR_POLYBEZIERTO16:
    case emf::EMR_POLYLINETO: case emf::EMR_POLYLINETO16: {
      const auto& p = std::get<P>(r);
      // An empty list moves nothing, so the text advance is kept.
      if (p.points.empty()) return true;
      bool bezier = type == emf::EMR_POLYBEZIERTO || type == emf::EMR_POLYBEZIERTO16;
      // The current position becomes the first point. For curves it is the start point that the
      // recorded groups of three points continue from. Curves are added even when shapes are off.
      if (bezier || shapes_on_) AddShape(bezier ? skPolyBezier : skPolyline, points(p.points, true), false);
      text_advance_ = 0;
      return true;
    }
    case emf::EMR_POLYPOLYLINE: case emf::EMR_POLYPOLYLINE16: {
      if (!shapes_on_) return true;
      const auto& pp = std::get<emf::PolyPolyRecord>(r);
      auto item = std::make_unique<TtwPolyShapeItem>();
      std::size_t at = 0;
      for (auto count : pp.counts) {
        // The counts are checked against the points still left, and the first one that does not
        // fit ends the record. With 6 points and counts 3 and 5, the first line is kept and the
        // second dropped.
        if (count > pp.points.size() - at) break;
        auto s = std::make_unique<TtwShapeItem>();
        s->Kind = skPolyline;
        s->Pen = CurrentPen();
        for (std::size_t i = 0; i < count; ++i) s->Points.push_back(Pt(pp.points[at + i].x, pp.points[at + i].y));
        s->Count = static_cast<int>(count);
        at += count;
        // Empty lines use up no points and make no shape.
        if (count) item->Shapes.push_back(std::move(s));
      }
      if (!item->Shapes.empty()) AddItem(std::move(item));
      return true;
    }
    case emf::EMR_POLYPOLYGON: case emf::EMR_POLYPOLYGON16: {
      if (!shapes_on_) return true;
      const auto& pp = std::get<emf::PolyPolyRecord>(r);
      auto item = std::make_unique<TtwPolyPolygonItem>();
      item->Brush = DrawnBrush();
      item->Pen = CurrentPen();
      item->Alternate = dc_.fill_mode == emf::ALTERNATE;
      // The first slot is reserved for the total and filled in below. Polygons of 3 and 4 points
      // give Counts {7, 3, 4} and PolygonCount 2.
      item->Counts.push_back(0);
      std::size_t total = 0;
      for (auto count : pp.counts) {
        if (count > pp.points.size() - total) break;
        item->Counts.push_back(static_cast<int>(count));
        total += count;
      }
      item->Counts[0] = static_cast<int>(total);
      item->PolygonCount = static_cast<int>(item->Counts.size() - 1);
      // Only the points covered by accepted counts are copied, so Points and Counts[0] agree.
      for (std::size_t i = 0; i < total; ++i) item->Points.push_back(Pt(pp.points[i].x, pp.points[i].y));
      if (total && finite(item->Points)) AddItem(std::move(item));
      return true;
    }
    case emf::EMR_POLYDRAW: case emf::EMR_POLYDRAW16: {
      const auto& pd = std::get<emf::PolyDrawRecord>(r);
      // Each point needs its kind, so the shorter list sets the length.
      std::size_t n = std::min(pd.points.size(), pd.kinds.size());
      if (n == 0) return true;
      auto item = std::make_unique<TtwPolyDrawItem>();
      item->Pen = CurrentPen();
      item->Brush = DrawnBrush();
      for (std::size_t i = 0; i < n; ++i) item->Points.push_back(Pt(pd.points[i].x, pd.points[i].y));
      item->Types.assign(pd.kinds.begin(), pd.kinds.begin() + static_cast<std::ptrdiff_t>(n));
      item->Count = static_cast<int>(n);
      text_advance_ = 0;
      if (finite(item->Points)) AddItem(std::move(item));
      return true;
    }
    case emf::EMR_RECTANGLE:
      if (shapes_on_) AddShape(skRectangle, box(std::get<emf::RectRecord>(r).rect), true);
      return true;
    case emf::EMR_ELLIPSE:
      if (shapes_on_) AddShape(skEllipse, box(std::get<emf::RectRecord>(r).rect), true);
      return true;
    case emf::EMR_ROUNDRECT: {
      if (!shapes_on_) return true;
      const auto& rr = std::get<emf::RoundRectRecord>(r);
      auto pts = box(rr.box);
      // The third point is the size of the corner ellipse, not a place on the page. It is
      // therefore scaled without the page offset, and made positive in case an axis is flipped.
      pts.push_back({std::fabs(rr.corner.x * dc_.transform.unit_x()), std::fabs(rr.corner.y * dc_.transform.unit_y())});
      AddShape(skRoundRect, std::move(pts), true);
      return true;
    }
    case emf::EMR_ARC: case emf::EMR_CHORD: case emf::EMR_PIE: case emf::EMR_ARCTO: {
      const auto& a = std::get<emf::ArcRecord>(r);
      std::uint8_t kind = type == emf::EMR_CHORD ? skChord : type == emf::EMR_PIE ? skPie : skArc;
      // An arc is kept as four points: two corners of its box, then the points that give its start
      // and end directions. These two need not lie on the curve.
      auto pts = box(a.box);
      pts.push_back(Pt(a.start.x, a.start.y));
      pts.push_back(Pt(a.end.x, a.end.y));
      if (type == emf::EMR_ARCTO) {
        // A line from the current position to the arc's start, then the arc.
        if (shapes_on_) {
          // The recorded start point only gives a direction, so the core is asked for the outline
          // to learn where the arc really begins.
          auto shape = player_.shape_of(r, type);
          if (shape && !shape->figures.empty() && shape->figures.front().points.size() >= 2) {
            const auto& f = shape->figures.front().points;
            // The second point of the outline is used as the arc's start. It is already in page
            // coordinates and must not go through Pt again.
            AddShape(skLine, {Pt(dc_.position.x, dc_.position.y), {f[1].x, f[1].y}}, false);
          }
          AddShape(skArc, std::move(pts), false);
        }
        text_advance_ = 0;
        return true;
      }
      if (shapes_on_) AddShape(kind, std::move(pts), true);
      return true;
    }
    case emf::EMR_ANGLEARC: {
      const auto& a = std::get<emf::AngleArcRecord>(r);
      double radius = a.radius, start = a.start_angle, sweep = a.sweep_angle;
      // Refused before any arithmetic, because NaN would pass through the clamp and then be
      // converted to an integer in Arc.
      if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e7) return true;
      sweep = std::clamp(sweep, -3600.0, 3600.0);
      auto pts = Arc(a.center.x, a.center.y, radius, start, sweep);
      // Putting the current position in front makes the line to the start of the arc part of the
      // same polyline.
      pts.insert(pts.begin(), Pt(dc_.position.x, dc_.position.y));
      if (shapes_on_) AddShape(skPolyline, pts, false);
      text_advance_ = 0;
      return true;
    }
    case emf::EMR_SETPIXELV: {
      // One device pixel of the colour: a filled square without outline.
      if (!shapes_on_) return true;
      const auto& px = std::get<emf::SetPixelRecord>(r);
      mfp::MfpPoint a = Page(px.point.x, px.point.y);
      auto s = std::make_unique<TtwShapeItem>();
      s->Kind = skRectangle;
      s->Pen.Style = TPenStyle::psClear;
      s->Brush = std::make_unique<TBrush>();
      s->Brush->Color = px.color & 0xFFFFFF;
      // The square measures one pixel of the recording device in page pixels, whatever the world
      // transform is.
      s->Points = {{a.x, a.y}, {a.x + player_.scale_x(), a.y + player_.scale_y()}};
      s->Count = 2;
      if (finite(s->Points)) AddItem(std::move(s));
      return true;
    }
    case emf::EMR_LINETO: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      if (shapes_on_) AddShape(skLine, {Pt(dc_.position.x, dc_.position.y), Pt(p.x, p.y)}, false);
      text_advance_ = 0;
      return true;
    }
    case emf::EMR_FILLRGN: case emf::EMR_PAINTRGN: {
      const auto& rg = std::get<emf::RegionRecord>(r);
      TBrush brush = DrawnBrush();
      if (type == emf::EMR_FILLRGN) {
        // b points into what obj holds, so obj has to stay in scope until the brush has been
        // copied.
        const auto obj = player_.object(rg.brush);
        const auto* b = obj ? std::get_if<mfp::MfpBrush>(&*obj) : nullptr;
        if (!b) return Skip(type), true;
        // FILLRGN names its own brush by handle, while PAINTRGN keeps the selected one.
        brush = b->brush;
      }
      AddRegionFill(rg.region, brush);
      return true;
    }
    case emf::EMR_FRAMERGN: {
      // The outline of the region: every rectangle's edges with the brush's colour,
      // as thick as the recorded frame size.
      if (!shapes_on_) return true;
      const auto& rg = std::get<emf::RegionRecord>(r);
      const auto obj = player_.object(rg.brush);
      const auto* b = obj ? std::get_if<mfp::MfpBrush>(&*obj) : nullptr;
      if (!b) return Skip(type), true;
      mfp::MfpRegion whole;
      std::vector<mfp::MfpRect> rects;
      for (const auto& rc : rg.region.rects) rects.push_back({double(rc.left), double(rc.top), double(rc.right), double(rc.bottom)});
      if (rects.size() > 4096) return true;
      whole = mfp::MfpRegion(rects);
      // A frame size of zero or less counts as 1, so that a frame is always left to draw.
      double fw = std::max(1, rg.frame_size.x), fh = std::max(1, rg.frame_size.y);
      // The inside of the frame: the points whose neighbourhood of the frame's
      // size lies in the region (the region moved each way, intersected).
      mfp::MfpRegion inner = whole;
      for (double dx : {-fw, 0.0, fw})
        for (double dy : {-fh, 0.0, fh}) {
          // The unmoved region is what inner starts from, so only the eight real moves are
          // intersected.
          if (dx == 0 && dy == 0) continue;
          // The moves start from the whole region each time, not from the shrinking inner one,
          // which would be narrowed again at each step.
          std::vector<mfp::MfpRect> moved;
          for (const auto& rc : whole.rects()) moved.push_back({rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy});
          inner.combine(mfp::MfpRegion(moved), emf::RGN_AND);
        }
      // A region from 0 to 10 both ways with a frame size of 2 has an inside from 2 to 8, and
      // taking that away leaves a ring 2 units wide.
      mfp::MfpRegion frame = whole;
      frame.combine(inner, emf::RGN_DIFF);
      emf::Region out;
      // All edges come from whole numbers moved by whole numbers, so the conversion back to
      // integers loses nothing.
      for (const auto& rc : frame.rects())
        out.rects.push_back({static_cast<std::int32_t>(rc.left), static_cast<std::int32_t>(rc.top),
                             static_cast<std::int32_t>(rc.right), static_cast<std::int32_t>(rc.bottom)});
      AddRegionFill(out, b->brush);
      return true;
    }
    case emf::EMR_GRADIENTFILL: {
      if (!shapes_on_) return true;
      // Drawn as solid fills in the average colour of each rectangle's or triangle's vertices.
      const auto& g = std::get<emf::GradientFillRecord>(r);
      // Mode 2 is a list of triangles with three indices each; the others are rectangles given by
      // two opposite corners.
      std::size_t per = g.mode == 2 ? 3 : 2;
      // An incomplete group at the end is ignored, and the number of indices read is limited to
      // 12288.
      for (std::size_t i = 0; i + per <= g.indices.size() && i < 3 * 4096; i += per) {
        std::uint32_t red = 0, green = 0, blue = 0;
        std::vector<TtwPoint> pts;
        bool ok = true;
        for (std::size_t k = 0; k < per; ++k) {
          std::uint32_t v = g.indices[i + k];
          // A vertex number out of range drops only its own group; the following groups are still
          // drawn.
          if (v >= g.vertices.size()) { ok = false; break; }
          const auto& tv = g.vertices[v];
          // Vertex colours have 16 bits per channel, of which the top 8 are used. Red values
          // 0xFF00 and 0 in a rectangle average to 255 / 2 = 127.
          red += tv.red >> 8;
          green += tv.green >> 8;
          blue += tv.blue >> 8;
          pts.push_back(Pt(tv.x, tv.y));
        }
        if (!ok) continue;
        auto s = std::make_unique<TtwShapeItem>();
        s->Kind = per == 3 ? skPolygon : skRectangle;
        s->Pen.Style = TPenStyle::psClear;
        s->Brush = std::make_unique<TBrush>();
        s->Brush->Color = RGB(static_cast<std::uint8_t>(red / per), static_cast<std::uint8_t>(green / per),
                              static_cast<std::uint8_t>(blue / per));
        s->Count = static_cast<int>(pts.size());
        s->Points = std::move(pts);
        if (finite(s->Points)) AddItem(std::move(s));
      }
      return true;
    }
    default:
      return false;
  }
}

// Passes path records on as path items in playing order, so the page builds and paints the path
// itself. The shapes drawn between begin and end are added as usual by HandleShape.
bool TtwMetafileProcessor::path(mfp::MetafilePlayer&, std::uint32_t type) {
  auto p = std::make_unique<TtwPathItem>();
  switch (type) {
    case emf::EMR_BEGINPATH: p->Kind = 0; break;
    case emf::EMR_ENDPATH: p->Kind = 1; break;
    case emf::EMR_CLOSEFIGURE: p->Kind = 2; break;
    // A path selected as clip reaches the page through the clip (see
    // twMetafileProcessor_Clip.cpp): the path built so far is dropped here.
    case emf::EMR_ABORTPATH: case emf::EMR_SELECTCLIPPATH: p->Kind = 3; break;
    case emf::EMR_FILLPATH: p->Kind = 4; break;
    case emf::EMR_STROKEANDFILLPATH: p->Kind = 5; break;
    case emf::EMR_STROKEPATH: p->Kind = 6; break;
    default: return false;  // flattening and widening change nothing on the page
  }
  // Only the two filling kinds need the brush and the fill rule, and they are taken as they stand
  // when the path is painted, not when it was begun.
  if (p->Kind == 4 || p->Kind == 5) {
    p->Brush = std::make_unique<TBrush>(DrawnBrush());
    p->Alternate = dc_.fill_mode == emf::ALTERNATE;
  }
  // The kinds are numbered so that those from 4 up paint; the lower ones only build or drop the
  // path and carry no pen.
  if (p->Kind >= 4) p->Pen = std::make_unique<TPen>(CurrentPen());
  AddItem(std::move(p));
  return true;
}

// The points of the figures are already page coordinates, so they are copied without Pt. Each
// figure becomes a shape of its own.
void TtwMetafileProcessor::AddFigures(const mfp::MfpShape& shape, bool fill) {
  if (!shapes_on_) return;
  for (const auto& f : shape.figures) {
    std::vector<TtwPoint> pts;
    pts.reserve(f.points.size());
    for (const auto& p : f.points) pts.push_back({p.x, p.y});
    if (pts.size() < 2) continue;
    const bool closed = fill && shape.filled;
    // A closed figure that is not to be filled still becomes a polygon, so its last side is drawn,
    // but AddShape is told to leave out the brush.
    AddShape(closed || f.closed ? skPolygon : skPolyline, std::move(pts), closed);
  }
}

}  // namespace qp

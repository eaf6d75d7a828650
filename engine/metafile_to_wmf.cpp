// EMF → WMF: the conversion's frame (units, picture box, header) and the
// sink's device context, objects, clipping and shapes. Text and pictures
// are in metafile_to_wmf_text.cpp and metafile_to_wmf_pictures.cpp.
#include "engine/metafile_to_wmf.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/metafile_to_wmf_sink.hpp"
#include "engine/twBitmap.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_region.hpp"
#include "platform/metafile/wmf_writer.hpp"

namespace qp::mfp {

namespace emf = platform::emf;
namespace wmf = platform::wmf;

namespace wmf_out {

// Rounds halves away from zero and pins values outside the range to its nearer end: 2.5 gives 3,
// 40000 gives 32767. The finite test comes first because std::clamp lets a NaN through to the
// conversion; NaN and both infinities become 0.
std::int16_t s16(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

wmf::ColorRef color_ref(TColor c) { return {GetRValue(c), GetGValue(c), GetBValue(c), 0}; }

namespace {

constexpr std::uint16_t kBsDibPattern = 5;

// A value outside the enumeration falls past the switch to the last return and becomes a solid
// pen.
std::uint16_t pen_style(TPenStyle s) {
  switch (s) {
    case TPenStyle::psSolid: return emf::PS_SOLID;
    case TPenStyle::psDash: return emf::PS_DASH;
    case TPenStyle::psDot: return emf::PS_DOT;
    case TPenStyle::psDashDot: return emf::PS_DASHDOT;
    case TPenStyle::psDashDotDot: return emf::PS_DASHDOTDOT;
    case TPenStyle::psClear: return emf::PS_NULL;
    case TPenStyle::psInsideFrame: return emf::PS_INSIDEFRAME;
  }
  return emf::PS_SOLID;
}

}  // namespace

// ---- objects ------------------------------------------------------------

std::uint16_t WmfSink::create(wmf::Body body) {
  // The lowest free slot is taken because a WMF creation record carries no index: the player puts
  // the new object into the first empty entry of its table. The number worked out here has to be
  // that entry, or later records would select the wrong object. With slots 0 and 2 in use, the
  // next object gets 1.
  auto free = std::find_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s.has_value(); });
  std::size_t slot = static_cast<std::size_t>(free - slots_.begin());
  if (free == slots_.end()) {
    // Records name objects by a 16-bit index. The check runs before anything is written, so
    // records and slots still agree when it throws.
    if (slots_.size() >= 0xFFFF) throw OverLimit("more than 65535 WMF objects in use at once");
    slots_.emplace_back();
  }
  // The copy for the record list comes first, since the next line moves the body into its slot,
  // where need() compares against it later.
  records.push_back(body);
  slots_[slot] = std::move(body);
  return static_cast<std::uint16_t>(slot);
}

// Writes the deletion and frees the slot together, so that the next create() picks the same entry
// the player has just emptied. The caller must know that the object is no longer selected in the
// current or the saved state.
void WmfSink::remove(std::uint16_t slot) {
  records.push_back(wmf::ObjectRecord{wmf::Function::DeleteObject, slot});
  slots_[slot].reset();
}

// An object selected in the saved state counts as in use even when the current state has moved on,
// because the next RestoreDC selects it again.
bool WmfSink::referenced(std::uint16_t slot) const {
  auto in = [&](const WmfDc& d) { return d.pen == slot || d.brush == slot || d.font == slot; };
  return in(dc_) || (saved_ && in(*saved_));
}

// Deletes whatever neither state selects, and that includes an object just made by create() and
// not selected. No need() call may therefore stand between such a create() and its last use;
// apply_clip and region_fill do their need() calls and releases beforehand.
void WmfSink::release_unused() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const auto slot = static_cast<std::uint16_t>(i);
    if (slots_[i] && !referenced(slot)) remove(slot);
  }
}

// Makes the wanted pen, brush or font the selected one and writes nothing when it already is;
// `which` says which of the three. Objects are compared by description, not by the EMF handle they
// came from, so two EMF pens that look alike share one WMF pen.
void WmfSink::need(std::optional<std::uint16_t> WmfDc::*which, const wmf::Body& body) {
  std::optional<std::uint16_t>& current = dc_.*which;
  if (current && slots_[*current] && *slots_[*current] == body) return;
  // An object made before with the same description (one a saved state holds).
  std::optional<std::uint16_t> slot;
  for (std::size_t i = 0; i < slots_.size() && !slot; ++i)
    if (slots_[i] && *slots_[i] == body) slot = static_cast<std::uint16_t>(i);
  if (!slot) slot = create(body);
  // Selection comes before release: the old object stops being referenced only once `current` has
  // changed, and GDI does not delete an object that is still selected. Going from a red to a blue
  // pen gives create, select blue, delete red; red stays if the saved state holds it.
  records.push_back(wmf::ObjectRecord{wmf::Function::SelectObject, *slot});
  current = slot;
  release_unused();
}

// The width goes through the transform here because the output has no world transform of its own.
// Two transforms that lead to the same rounded width give equal bodies, so need() writes no new
// pen.
wmf::Body WmfSink::pen_body(const MfpPen& pen, const MfpTransform& t) const {
  wmf::CreatePen p;
  p.style = pen_style(pen.pen.Style);
  // A cosmetic pen is one unit wide whatever the mapping.
  const double w = pen.cosmetic ? 1.0 : std::max(1.0, t.length(pen.width));
  // A width that s16 turned into 0, such as an infinite one, is raised to 1. The second member of
  // the width is not used by a pen.
  p.width = {std::max<std::int16_t>(1, s16(w)), 0};
  p.color = color_ref(pen.pen.Color);
  return p;
}

// Returns a reference into a cache of one entry, good until the next call with a different brush.
// The cache saves rebuilding a picture brush's DIB for each shape drawn with it. A brush with a
// non-empty bitmap becomes a pattern, whatever its style and colour say.
const wmf::Body& WmfSink::brush_body(const TBrush& brush) {
  if (brush_cache_ && brush_cache_->first == brush) return brush_cache_->second;
  wmf::Body body;
  if (brush.Bitmap && brush.Bitmap->Width() > 0 && brush.Bitmap->Height() > 0) {
    MfpBitmap pic;
    pic.width = brush.Bitmap->Width();
    pic.height = brush.Bitmap->Height();
    pic.pixels.reserve(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height));
    // TColor keeps red in its lowest byte while the bitmap wants it in bits 16 to 23, so the
    // channels are put together anew: 0x0000FF becomes 0xFFFF0000. The top byte is full alpha,
    // which makes the pattern opaque.
    for (int y = 0; y < pic.height; ++y)
      for (TColor c : brush.Bitmap->Row(y))
        pic.pixels.push_back(0xFF000000u | (std::uint32_t{GetRValue(c)} << 16) |
                             (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c));
    body = wmf::DibCreatePatternBrush{kBsDibPattern, emf::DIB_RGB_COLORS, packed_dib(pic)};
  } else {
    wmf::CreateBrush b;
    b.color = color_ref(brush.Color);
    switch (brush.Style) {
      case TBrushStyle::bsSolid: b.style = emf::BS_SOLID; break;
      case TBrushStyle::bsClear: b.style = emf::BS_NULL; break;
      case TBrushStyle::bsHorizontal: b.style = emf::BS_HATCHED, b.hatch = emf::HS_HORIZONTAL; break;
      case TBrushStyle::bsVertical: b.style = emf::BS_HATCHED, b.hatch = emf::HS_VERTICAL; break;
      case TBrushStyle::bsFDiagonal: b.style = emf::BS_HATCHED, b.hatch = emf::HS_FDIAGONAL; break;
      case TBrushStyle::bsBDiagonal: b.style = emf::BS_HATCHED, b.hatch = emf::HS_BDIAGONAL; break;
      case TBrushStyle::bsCross: b.style = emf::BS_HATCHED, b.hatch = emf::HS_CROSS; break;
      case TBrushStyle::bsDiagCross: b.style = emf::BS_HATCHED, b.hatch = emf::HS_DIAGCROSS; break;
    }
    body = b;
  }
  // emplace destroys the pair held before, and with it what an earlier returned reference pointed
  // to.
  brush_cache_.emplace(brush, std::move(body));
  return brush_cache_->second;
}

void WmfSink::need_pen(const MfpPen& pen, const MfpTransform& t) { need(&WmfDc::pen, pen_body(pen, t)); }
// Polygon records outline with the selected pen, so a fill without an outline needs a pen that
// draws nothing.
void WmfSink::need_null_pen() {
  wmf::CreatePen p;
  p.style = emf::PS_NULL;
  p.width = {1, 0};
  need(&WmfDc::pen, p);
}
void WmfSink::need_brush(const TBrush& brush) {
  const wmf::Body body = brush_body(brush);  // a copy: need() may refill the cache
  need(&WmfDc::brush, body);
}
void WmfSink::need_solid_brush(TColor color) {
  TBrush b;
  b.Color = color;
  need_brush(b);
}

// ---- device-context values ----------------------------------------------

void WmfSink::need_mode(std::uint16_t WmfDc::*which, wmf::Function f, std::uint16_t value) {
  // dc_ mirrors what the player's device context holds at this point of the record list. If the
  // two drifted apart, this test would leave out a record that is needed, which is why apply_clip
  // puts dc_ back whenever it writes a RestoreDC.
  if (dc_.*which == value) return;
  records.push_back(wmf::ModeRecord{f, value});
  dc_.*which = value;
}

void WmfSink::need_color(TColor WmfDc::*which, wmf::Function f, TColor value) {
  if (dc_.*which == value) return;
  records.push_back(wmf::ColorRecord{f, color_ref(value)});
  dc_.*which = value;
}

// Background mode and colour show in more than text: GDI uses them for the gaps of a styled pen
// and between the lines of a hatched brush, so shapes set them too.
void WmfSink::need_background(const MfpDcState& dc) {
  need_mode(&WmfDc::bk_mode, wmf::Function::SetBkMode, static_cast<std::uint16_t>(dc.bk_mode));
  need_color(&WmfDc::bk_color, wmf::Function::SetBkColor, dc.bk_color);
}

// Has to run before the need_ calls of a drawing record. The clip goes first because it may write
// a RestoreDC, which would undo a raster operation, pen or brush set ahead of it.
void WmfSink::prepare(MetafilePlayer& player) {
  apply_clip(player);
  const MfpDcState& dc = player.dc();
  // Binary raster operations are numbered 1 to 16; with a value outside that range the mode
  // written last stays in force.
  if (dc.rop2 >= 1 && dc.rop2 <= 16) need_mode(&WmfDc::rop2, wmf::Function::SetRop2, static_cast<std::uint16_t>(dc.rop2));
}

// ---- clipping -------------------------------------------------------------

std::optional<wmf::GenericRecord> region_record(const std::vector<MfpRect>& rects) {
  // The rectangles are rounded to whole units before encoding, so one thinner than half a unit may
  // end with equal sides. An empty result tells the caller to split the region or to use its
  // bounds.
  std::vector<wmf::RectS> units;
  units.reserve(rects.size());
  for (const auto& r : rects) units.push_back({s16(r.left), s16(r.top), s16(r.right), s16(r.bottom)});
  try {
    return wmf::GenericRecord{static_cast<std::uint16_t>(wmf::Function::CreateRegion), wmf::encode_region(units)};
  } catch (const wmf::WmfError&) {
    return std::nullopt;  // too large for one record
  }
}

// Runs when something is about to be drawn, not when the clip changes, so several changes in a row
// cost one set of records. The comparison with applied_clip_ also catches a clip that was changed
// and then set back.
void WmfSink::apply_clip(MetafilePlayer& player) {
  if (!clip_dirty_) return;
  clip_dirty_ = false;
  const MfpClip& clip = player.dc().clip;
  if (clip == applied_clip_) return;
  applied_clip_ = clip;
  // Each clip lives in a saved state of its own, so that the next one
  // starts from the whole picture.
  if (saved_) {
    // dc_ takes the saved values because the player's context does the same on RestoreDC. The
    // remembered position is dropped, as it need not hold after the restore, and objects selected
    // only under the old clip are then deleted.
    records.push_back(wmf::RestoreDC{-1});
    dc_ = *saved_;
    saved_.reset();
    position_.reset();
    release_unused();
  }
  // After the restore the context is unclipped already, so a whole-page clip needs no saved state
  // and saved_ stays empty.
  if (clip.whole_page()) return;
  records.push_back(wmf::SaveDC{});
  // The copy is taken before anything is selected under the new clip, so it equals what the SaveDC
  // just written stores.
  saved_ = dc_;
  const MfpRegion region = clip.as_region();
  const auto& rects = region.rects();
  auto intersect = [&](const MfpRect& r) {
    records.push_back(wmf::RectRecord{wmf::Function::IntersectClipRect, {s16(r.left), s16(r.top), s16(r.right), s16(r.bottom)}});
  };
  // An empty clip must hide what follows. Intersecting with a rectangle of no area does that,
  // whereas writing nothing would leave the whole picture visible.
  if (rects.empty()) return intersect({0, 0, 0, 0});
  if (rects.size() == 1) return intersect(rects.front());
  auto rgn = region_record(rects);
  if (!rgn) {
    // Too many rectangles for one region record: the clip's bounds.
    ++result_.approximated[emf::EMR_EXTSELECTCLIPRGN];
    return intersect(region.bounds());
  }
  // Selecting a clip region makes GDI copy it, so the object can go at once and its slot is free
  // for the next one.
  const std::uint16_t slot = create(std::move(*rgn));
  records.push_back(wmf::ObjectRecord{wmf::Function::SelectClipRegion, slot});
  remove(slot);
}

// ---- shapes ---------------------------------------------------------------

namespace {

// At most `limit` points: the figure thinned evenly, first and last kept.
std::vector<wmf::PointS> thinned(const std::vector<wmf::PointS>& pts, std::size_t limit) {
  // Indexes are spread over the whole list by integer division. With 10 points and a limit of 4
  // the loop takes 0, 3 and 6, and the last point, 9, is added after it.
  if (pts.size() <= limit) return pts;
  std::vector<wmf::PointS> out;
  out.reserve(limit);
  for (std::size_t i = 0; i + 1 < limit; ++i) out.push_back(pts[i * (pts.size() - 1) / (limit - 1)]);
  out.push_back(pts.back());
  return out;
}

constexpr std::size_t kMaxPolyPoints = 32767;  // META_POLYGON and META_POLYLINE count

}  // namespace

// Drops a point that rounds to the same unit as the one before it: x values 10.2 and 10.4 on one
// row leave a single point. A closing point equal to the first stays unless it is also a
// neighbour. A figure may shrink to one point, which polygons() skips and polylines() draws as a
// dot.
std::vector<wmf::PointS> WmfSink::units(const std::vector<MfpPoint>& pts) {
  std::vector<wmf::PointS> out;
  out.reserve(pts.size());
  for (const auto& p : pts) {
    wmf::PointS q{s16(p.x), s16(p.y)};
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  return out;
}

// Draws with the pen, brush and fill mode selected beforehand. Each figure is thinned to 65535
// points because PolyPolygon stores the point counts in 16 bits.
void WmfSink::polygons(const std::vector<MfpFigure>& figures) {
  std::vector<std::vector<wmf::PointS>> polys;
  for (const auto& f : figures) {
    auto p = units(f.points);
    if (p.size() >= 2) polys.push_back(thinned(p, 0xFFFF));
  }
  if (polys.empty()) return;
  // A lone figure can use the plain Polygon record, with its lower point limit. Several figures go
  // out together, because the fill mode has to see them as one shape for an inner outline to
  // become a hole.
  if (polys.size() == 1) {
    records.push_back(wmf::PolyRecord{wmf::Function::Polygon, thinned(polys.front(), kMaxPolyPoints)});
    return;
  }
  // A record holds at most 4 GiB; the polygons are split when their count overflows.
  for (std::size_t at = 0; at < polys.size(); at += 0xFFFF) {
    wmf::PolyPolygon pp;
    // With 70000 polygons the first record takes 65535 of them and the second the other 4465.
    pp.polygons.assign(polys.begin() + static_cast<std::ptrdiff_t>(at),
                       polys.begin() + static_cast<std::ptrdiff_t>(std::min(polys.size(), at + 0xFFFF)));
    records.push_back(std::move(pp));
  }
}

void WmfSink::polylines(const std::vector<MfpFigure>& figures) {
  for (const auto& f : figures) {
    auto p = units(f.points);
    // Polyline does not close a figure by itself, so the first point is repeated. With two points
    // the way back would only retrace the line.
    if (f.closed && p.size() > 2) p.push_back(p.front());
    if (p.size() == 1) p.push_back(p.front());  // a dot
    if (p.empty()) continue;
    // Long figures go in pieces that share their ends.
    for (std::size_t at = 0; at + 1 < p.size(); at += kMaxPolyPoints - 1) {
      // The step is one less than the piece length, so that neighbours share a point and the line
      // has no gap. 40000 points give 0 to 32766 and 32766 to 39999. The loop condition asks for a
      // second point, so no piece is left with one.
      const std::size_t end = std::min(p.size(), at + kMaxPolyPoints);
      records.push_back(wmf::PolyRecord{wmf::Function::Polyline,
                                        {p.begin() + static_cast<std::ptrdiff_t>(at),
                                         p.begin() + static_cast<std::ptrdiff_t>(end)}});
    }
  }
}

// Selects the tools and then writes the figures, so prepare() must have run already. A fill
// without a stroke still goes out as polygons, under the null pen.
void WmfSink::figures(MetafilePlayer& player, const std::vector<MfpFigure>& figs, bool fill, bool stroke) {
  const MfpDcState& dc = player.dc();
  if (stroke) need_pen(dc.pen, dc.transform);
  else need_null_pen();
  need_background(dc);
  if (fill) {
    need_brush(dc.brush.brush);
    need_mode(&WmfDc::fill_mode, wmf::Function::SetPolyFillMode, dc.fill_mode == emf::WINDING ? 2 : 1);
    polygons(figs);
  } else {
    polylines(figs);
  }
}

// Takes one of two ways. Without rotation, box-based shapes keep their own WMF record; turned
// shapes, and types that have no such record in the switch, go on to the player's flattened
// figures below.
bool WmfSink::shape(MetafilePlayer& player, const emf::Record& r, std::uint32_t type) {
  prepare(player);
  const MfpDcState& dc = player.dc();
  const MfpTransform& t = dc.transform;
  if (!t.rotates()) {
    // Opposite corners are mapped and then sorted, since a mirroring transform swaps them: corners
    // landing on (10, 80) and (60, 20) give the box 10, 20, 60, 80.
    auto box = [&](const emf::RectL& b) {
      const MfpPoint p = player.to_page(b.left, b.top), q = player.to_page(b.right, b.bottom);
      return wmf::RectS{s16(std::min(p.x, q.x)), s16(std::min(p.y, q.y)), s16(std::max(p.x, q.x)),
                        s16(std::max(p.y, q.y))};
    };
    auto filled_tools = [&] {
      need_pen(dc.pen, t);
      need_brush(dc.brush.brush);
      need_background(dc);
    };
    switch (type) {
      case emf::EMR_RECTANGLE:
      case emf::EMR_ELLIPSE:
        filled_tools();
        records.push_back(wmf::RectRecord{type == emf::EMR_RECTANGLE ? wmf::Function::Rectangle : wmf::Function::Ellipse,
                                          box(std::get<emf::RectRecord>(r).rect)});
        return true;
      case emf::EMR_ROUNDRECT: {
        const auto& rr = std::get<emf::RoundRectRecord>(r);
        filled_tools();
        // The corner ellipse is a size and not a position, so it is scaled without the origin and
        // its sign is dropped.
        records.push_back(wmf::RoundRect{box(rr.box), s16(std::fabs(rr.corner.x * t.unit_x())),
                                         s16(std::fabs(rr.corner.y * t.unit_y()))});
        return true;
      }
      case emf::EMR_ARC:
      case emf::EMR_CHORD:
      case emf::EMR_PIE: {
        const auto& a = std::get<emf::ArcRecord>(r);
        if (type == emf::EMR_ARC) {
          need_pen(dc.pen, t);
          need_background(dc);
        } else {
          filled_tools();
        }
        // WMF arcs run counter-clockwise on the page; the recorded direction
        // turns the other way under a mapping that mirrors one axis.
        const bool ccw = (dc.arc_direction != 2) == (t.unit_x() * t.unit_y() > 0);
        // An arc run clockwise from s to e covers the same curve as one run counter-clockwise from
        // e to s, so swapping the ends is all a change of direction needs. Direction 1 under a
        // mapping that mirrors one axis swaps them, as does direction 2 under an unmirrored one;
        // the other two cases keep them.
        const MfpPoint s = player.to_page(a.start.x, a.start.y), e = player.to_page(a.end.x, a.end.y);
        const wmf::Function f = type == emf::EMR_ARC ? wmf::Function::Arc
                                : type == emf::EMR_CHORD ? wmf::Function::Chord
                                                         : wmf::Function::Pie;
        records.push_back(wmf::ArcRecord{f, box(a.box), {s16((ccw ? s : e).x), s16((ccw ? s : e).y)},
                                         {s16((ccw ? e : s).x), s16((ccw ? e : s).y)}});
        return true;
      }
      default:
        break;
    }
  }
  // Lines, polygons and curves arrive here as well. Without figures from the player, nothing is
  // drawn and the result is false.
  const auto s = player.shape_of(r, type);
  if (!s) return false;
  figures(player, s->figures, s->filled, true);
  return true;
}

bool WmfSink::path(MetafilePlayer& player, std::uint32_t type) {
  switch (type) {
    case emf::EMR_FILLPATH:
    case emf::EMR_STROKEPATH:
    case emf::EMR_STROKEANDFILLPATH: {
      prepare(player);
      // A copy, because the figures are closed below while the player's own path must stay as
      // recorded. With STROKEPATH alone open figures stay open.
      std::vector<MfpFigure> figs = player.path();
      if (type != emf::EMR_STROKEPATH)
        for (auto& f : figs) f.closed = true;  // filling closes every figure
      figures(player, figs, type != emf::EMR_STROKEPATH, type != emf::EMR_FILLPATH);
      return true;
    }
    default:
      return true;  // the player keeps the path and the clip made of it
  }
}

// ---- regions --------------------------------------------------------------

bool WmfSink::region_fill(MetafilePlayer& player, const emf::RegionRecord& r) {
  prepare(player);
  std::vector<MfpRect> rects;
  for (const auto& rc : r.region.rects) {
    const MfpPoint a = player.device_to_page(rc.left, rc.top), b = player.device_to_page(rc.right, rc.bottom);
    rects.push_back({a.x, a.y, b.x, b.y});
  }
  const MfpRegion region(rects);
  std::optional<TBrush> brush;
  // These two records name a brush of their own by handle, PAINTRGN uses the one selected in the
  // device context, and INVERTRGN needs none. A handle that is not a brush ends the record before
  // any region is made.
  if (r.type == emf::EMR_FILLRGN || r.type == emf::EMR_FRAMERGN) {
    const auto obj = player.object(r.brush);
    const auto* b = obj ? std::get_if<MfpBrush>(&*obj) : nullptr;
    if (!b) return false;
    brush = b->brush;
  } else if (r.type == emf::EMR_PAINTRGN) {
    need_brush(player.dc().brush.brush);
  }
  need_background(player.dc());
  // A region too large for one record is drawn in parts (a frame then
  // outlines each part).
  std::vector<std::vector<MfpRect>> parts(1);
  // The estimate starts with the 22 bytes of the region header and adds 12 for each rectangle, as
  // if it had a scan line to itself. Ten rectangles count as 142 bytes.
  std::size_t bytes = 22;
  for (const auto& rc : region.rects()) {
    if (bytes + 12 > wmf::kMaxRegionBytes) {
      parts.emplace_back();
      bytes = 22;
    }
    parts.back().push_back(rc);
    bytes += 12;
  }
  if (parts.size() > 1 && r.type == emf::EMR_FRAMERGN) ++result_.approximated[r.type];
  std::optional<std::uint16_t> brush_slot;
  // This brush is not selected: the fill and frame records refer to it by slot. It serves all the
  // parts and is deleted after the last one.
  if (brush) brush_slot = create(brush_body(*brush));
  for (const auto& part : parts) {
    auto rgn = region_record(part);
    // An empty region still yields one empty part, which is passed over here.
    if (!rgn || part.empty()) continue;
    const std::uint16_t slot = create(std::move(*rgn));
    wmf::ByteWriter w;
    w.u16(slot);
    wmf::Function f = wmf::Function::PaintRegion;
    if (r.type == emf::EMR_FILLRGN || r.type == emf::EMR_FRAMERGN) {
      f = r.type == emf::EMR_FILLRGN ? wmf::Function::FillRegion : wmf::Function::FrameRegion;
      w.u16(*brush_slot);
      if (r.type == emf::EMR_FRAMERGN) {
        const MfpTransform& t = player.dc().transform;
        // The frame's height is stored before its width. Each is at least 1, so a thin frame does
        // not vanish when scaled down.
        w.i16(std::max<std::int16_t>(1, s16(std::fabs(r.frame_size.y * t.unit_y()))));
        w.i16(std::max<std::int16_t>(1, s16(std::fabs(r.frame_size.x * t.unit_x()))));
      }
    } else if (r.type == emf::EMR_INVERTRGN) {
      f = wmf::Function::InvertRegion;
    }
    records.push_back(wmf::GenericRecord{static_cast<std::uint16_t>(f), std::move(w.data())});
    remove(slot);
  }
  if (brush_slot) remove(*brush_slot);
  return true;
}

// ---- the records ------------------------------------------------------------

bool WmfSink::drop(std::uint32_t type) {
  // The false result lets a handler count the loss and leave with one return statement.
  ++result_.dropped[type];
  return false;
}

// EMF+ records come with GDI records that draw the same (dual metafiles),
// except in metafiles whose EMF+ header says they hold EMF+ only: those
// records are lost, and counted.
bool WmfSink::comment(const emf::CommentRecord& c) {
  const auto& d = c.data;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)); };
  if (d.size() < 4 || (d[0] | (d[1] << 8) | (d[2] << 16) | (std::uint32_t{d[3]} << 24)) != emf::kCommentEmfPlus)
    return true;
  constexpr std::uint16_t kEmfPlusHeader = 0x4001, kDual = 0x0001;
  // The header's answer is remembered, so later EMF+ comments are judged by it. The loss is
  // counted once per comment, however many EMF+ records the comment holds. The size test must
  // precede u16(), which does no bounds check of its own.
  if (d.size() >= 8 && u16(4) == kEmfPlusHeader) emf_plus_only_ = (u16(6) & kDual) == 0;
  return emf_plus_only_ ? drop(emf::EMR_GDICOMMENT) : true;
}

// Sorts the records by type, which also fixes the alternative that std::get may take from r. A
// shape inside a path returns before prepare() is reached, so it does not write a pending clip
// either.
bool WmfSink::draw(MetafilePlayer& player, const emf::Record& r, std::uint32_t type) {
  switch (type) {
    case emf::EMR_POLYBEZIER: case emf::EMR_POLYGON: case emf::EMR_POLYLINE: case emf::EMR_POLYBEZIERTO:
    case emf::EMR_POLYLINETO: case emf::EMR_POLYPOLYLINE: case emf::EMR_POLYPOLYGON:
    case emf::EMR_POLYBEZIER16: case emf::EMR_POLYGON16: case emf::EMR_POLYLINE16:
    case emf::EMR_POLYBEZIERTO16: case emf::EMR_POLYLINETO16: case emf::EMR_POLYPOLYLINE16:
    case emf::EMR_POLYPOLYGON16: case emf::EMR_POLYDRAW: case emf::EMR_POLYDRAW16:
    case emf::EMR_LINETO: case emf::EMR_ARCTO: case emf::EMR_ANGLEARC:
    case emf::EMR_RECTANGLE: case emf::EMR_ELLIPSE: case emf::EMR_ROUNDRECT:
    case emf::EMR_ARC: case emf::EMR_CHORD: case emf::EMR_PIE:
      // Inside a path the player only collects the figures.
      if (player.in_path()) return true;
      return shape(player, r, type);
    case emf::EMR_EXTTEXTOUTA: case emf::EMR_EXTTEXTOUTW: case emf::EMR_POLYTEXTOUTA:
    case emf::EMR_POLYTEXTOUTW: case emf::EMR_SMALLTEXTOUT:
      // GDI would add the glyph outlines to the path: not in a Windows metafile.
      if (player.in_path()) return drop(type);
      return text(player, r, type);
    case emf::EMR_BITBLT: case emf::EMR_STRETCHBLT: case emf::EMR_MASKBLT: case emf::EMR_PLGBLT:
    case emf::EMR_SETDIBITSTODEVICE: case emf::EMR_STRETCHDIBITS: case emf::EMR_ALPHABLEND:
    case emf::EMR_TRANSPARENTBLT:
      return picture(player, r, type);
    case emf::EMR_GRADIENTFILL:
      return gradient(player, std::get<emf::GradientFillRecord>(r));
    case emf::EMR_FILLRGN: case emf::EMR_FRAMERGN: case emf::EMR_INVERTRGN: case emf::EMR_PAINTRGN:
      return region_fill(player, std::get<emf::RegionRecord>(r));
    case emf::EMR_SETPIXELV: {
      prepare(player);
      const auto& p = std::get<emf::SetPixelRecord>(r);
      const MfpPoint q = player.to_page(p.point.x, p.point.y);
      records.push_back(wmf::SetPixel{{s16(q.x), s16(q.y)}, color_ref(p.color & 0xFFFFFF)});
      return true;
    }
    case emf::EMR_EXTFLOODFILL: {
      prepare(player);
      need_brush(player.dc().brush.brush);
      const auto& f = std::get<emf::FloodFillRecord>(r);
      const MfpPoint q = player.to_page(f.start.x, f.start.y);
      wmf::ByteWriter w;
      // Writes the mode, the colour and then y before x, the order in which the flood fill record
      // stores its arguments.
      w.u16(static_cast<std::uint16_t>(f.mode));
      const wmf::ColorRef c = color_ref(f.color & 0xFFFFFF);
      w.u8(c.red), w.u8(c.green), w.u8(c.blue), w.u8(0);
      w.i16(s16(q.y)), w.i16(s16(q.x));
      records.push_back(wmf::GenericRecord{static_cast<std::uint16_t>(wmf::Function::ExtFloodFill), std::move(w.data())});
      return true;
    }
    case emf::EMR_GDICOMMENT:
      return comment(std::get<emf::CommentRecord>(r));
    // Records that change nothing a Windows metafile could show.
    case emf::EMR_SETBRUSHORGEX: case emf::EMR_SETMETARGN:
    case emf::EMR_SETCOLORADJUSTMENT: case emf::EMR_SETICMPROFILEA: case emf::EMR_SETICMPROFILEW:
    case emf::EMR_SETCOLORSPACE: case emf::EMR_CREATECOLORSPACE: case emf::EMR_CREATECOLORSPACEW:
    case emf::EMR_DELETECOLORSPACE: case emf::EMR_COLORCORRECTPALETTE: case emf::EMR_COLORMATCHTOTARGETW:
    case emf::EMR_SETLAYOUT: case emf::EMR_SETLINKEDUFIS: case emf::EMR_FORCEUFIMAPPING:
    case emf::EMR_SETTEXTJUSTIFICATION: case emf::EMR_REALIZEPALETTE: case emf::EMR_SETPALETTEENTRIES:
    case emf::EMR_RESIZEPALETTE: case emf::EMR_PIXELFORMAT:
      return true;
    // A type not named above counts as lost, so it shows up in the warning at the end of the
    // conversion.
    default:
      return drop(type);
  }
}

}  // namespace wmf_out

namespace {

// The picture's frame in inches: the header's frame, or its bounds.
MfpRect frame_inches(const emf::HeaderRecord& h, double dpi_x, double dpi_y) {
  // The frame is in hundredths of a millimetre, 2540 to the inch. The bounds are device pixels
  // with both ends included, hence the added 1: 0 to 95 at 96 dpi is one inch. With neither
  // usable, the picture is one pixel.
  const auto& f = h.frame;
  if (f.right > f.left && f.bottom > f.top)
    return {f.left / 2540.0, f.top / 2540.0, f.right / 2540.0, f.bottom / 2540.0};
  const auto& b = h.bounds;
  if (b.right >= b.left && b.bottom >= b.top)
    return {b.left / dpi_x, b.top / dpi_y, (b.right + 1.0) / dpi_x, (b.bottom + 1.0) / dpi_y};
  return {0, 0, 1 / dpi_x, 1 / dpi_y};
}

std::string record_counts(const std::map<std::uint32_t, std::size_t>& counts) {
  std::string out;
  // The map keeps the types in numeric order. Types A and B seen three times and once read "A x3,
  // B x1".
  for (const auto& [type, n] : counts) {
    if (!out.empty()) out += ", ";
    out += emf::record_name(type) + " x" + std::to_string(n);
  }
  return out;
}

}  // namespace

EmfToWmfResult convert_emf_to_wmf(std::span<const std::uint8_t> bytes, const EmfToWmfOptions& options) {
  // This enumerator reads just the first record; the player goes through the bytes again from the
  // start.
  emf::Enumerator head(bytes, /*skip_damaged=*/true);
  const auto first = head.next();
  if (!first || !std::holds_alternative<emf::HeaderRecord>(first->record))
    throw DamagedInput("EMF to WMF: not an enhanced metafile" +
                       (head.error() ? ": " + head.error()->message : std::string()));
  const auto& header = std::get<emf::HeaderRecord>(first->record);
  const MfpDevice device = MetafilePlayer::device_of(header);
  // Resolution comes from the device's size in pixels and millimetres: 1920 pixels over 508 mm are
  // 96 per inch.
  const double dpi_x = device.width_px * 25.4 / device.width_mm;
  const double dpi_y = device.height_px * 25.4 / device.height_mm;
  // A scale that is zero, negative, not finite or 10000 and above is replaced by 1, not pulled to
  // the nearest limit.
  auto factor = [](double v) { return std::isfinite(v) && v > 0 && v < 1e4 ? v : 1.0; };
  const double sx = factor(options.scale_x), sy = factor(options.scale_y);

  // Units per inch: as asked, lowered until the picture fits in 16 bits.
  const MfpRect inches = frame_inches(header, dpi_x, dpi_y);
  double upi = options.units_per_inch ? double(options.units_per_inch) : std::round(dpi_x);
  upi = std::clamp(upi, 1.0, 65535.0);
  const double reach = std::max({std::fabs(inches.left * sx), std::fabs(inches.right * sx),
                                 std::fabs(inches.top * sy), std::fabs(inches.bottom * sy), 1e-9});
  // The reach is the distance in inches from the origin to the farthest edge. At 40 inches and
  // 1200 units the edge would lie at 48000, so the units drop to 800. Stopping at 32000 leaves
  // room for the rounding outwards below, and the tiny floor put into the reach keeps it above
  // zero for the division.
  if (reach * upi > 32000) upi = std::max(1.0, std::floor(32000 / reach));

  EmfToWmfResult result;
  result.units_per_inch = static_cast<std::uint16_t>(upi);
  auto& b = result.bounds;
  // Left and top round down, right and bottom round up, so the bounds enclose the whole frame.
  b = {wmf_out::s16(std::floor(inches.left * sx * upi)), wmf_out::s16(std::floor(inches.top * sy * upi)),
       wmf_out::s16(std::ceil(inches.right * sx * upi)), wmf_out::s16(std::ceil(inches.bottom * sy * upi))};
  if (b.right <= b.left) b.right = static_cast<std::int16_t>(std::min(32767, b.left + 1));
  if (b.bottom <= b.top) b.bottom = static_cast<std::int16_t>(std::min(32767, b.top + 1));

  // The sink counts dropped and approximated records straight into result, which therefore has to
  // outlive it.
  wmf_out::WmfSink sink(result);
  sink.records.push_back(wmf::ModeRecord{wmf::Function::SetMapMode, wmf_out::kMmAnisotropicMode});
  sink.records.push_back(wmf::PointRecord{wmf::Function::SetWindowOrg, {b.left, b.top}});
  sink.records.push_back(wmf::PointRecord{wmf::Function::SetWindowExt,
                                          {static_cast<std::int16_t>(b.right - b.left),
                                           static_cast<std::int16_t>(b.bottom - b.top)}});
  MetafilePlayer player;
  MetafilePlayer::Options play;
  // With these factors the player's page coordinates are already output units, so the sink merely
  // rounds them. 1200 units at 96 dpi make 12.5 units per pixel. Each axis divides by its own
  // resolution, which evens out devices whose pixels are not square.
  play.scale_x = upi / dpi_x * sx;
  play.scale_y = upi / dpi_y * sy;
  result.playback = player.play(bytes, sink, play);

  wmf::WriteOptions write;
  if (options.placeable) write.placeable = wmf::PlaceableOptions{b, result.units_per_inch};
  result.wmf = wmf::write_wmf(sink.records, write);
  if (!result.dropped.empty())
    log::warning("EMF to WMF: records a Windows metafile cannot carry were left out: " +
                     record_counts(result.dropped),
                 ErrorKind::unsupported);
  return result;
}

std::vector<std::uint8_t> emf_to_wmf(std::span<const std::uint8_t> emf, const EmfToWmfOptions& options) {
  return convert_emf_to_wmf(emf, options).wmf;
}

}  // namespace qp::mfp

/*
 * Records drawing calls as a stream of EMF records and works out the picture's bounds on the way.
 * Calls append to out_ through add, while state_ mirrors the settings that affect geometry, so
 * that logical points can be turned into device pixels. Those boxes gather in picture_, or in
 * path_ while a path is open. The constructor writes a placeholder header, and finish closes the
 * stream and writes the real header over it, after which further recording throws.
 */
#include "platform/metafile/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "platform/error.hpp"

namespace qp::platform::emf {

namespace {
// Slot kinds held in handles_, which is indexed by handle; a kFree slot may be handed out again.
constexpr std::uint32_t kFree = 0, kPen = 1, kBrush = 2, kFont = 3;

// Both limits are included; a single coordinate of 32768 makes the whole list need 32 bits.
bool fits16(const std::vector<PointL>& pts) {
  return std::all_of(pts.begin(), pts.end(), [](PointL p) {
    return p.x >= INT16_MIN && p.x <= INT16_MAX && p.y >= INT16_MIN && p.y <= INT16_MAX;
  });
}

// NaN is the one value unequal to itself and becomes 0. Clamping must come before the cast, since
// casting an out-of-range double is undefined.
std::int32_t clamp32(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Points are row vectors, as in to_device, so the order matters: with a scaling by 2 and b
// shifting by 10, x = 3 gives 16, while the other order gives 26.
XForm multiply(const XForm& a, const XForm& b) {  // a then b
  return {a.eM11 * b.eM11 + a.eM12 * b.eM21,       a.eM11 * b.eM12 + a.eM12 * b.eM22,
          a.eM21 * b.eM11 + a.eM22 * b.eM21,       a.eM21 * b.eM12 + a.eM22 * b.eM22,
          a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}
}  // namespace

void MetafileCanvas::Bounds::add(double x, double y) {
  // The first point sets all four sides; otherwise the box would always stretch to the origin.
  if (empty) {
    l = r = x;
    t = b = y;
    empty = false;
    return;
  }
  l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
}
void MetafileCanvas::Bounds::add(const Bounds& o) {
  if (o.empty) return;
  add(o.l, o.t);
  add(o.r, o.b);
}
RectL MetafileCanvas::Bounds::rect() const {
  // Right below left marks an empty box. Otherwise the sides round outwards, so 1.2 to 3.4 becomes
  // 1 to 4 and nothing drawn is cut off.
  if (empty) return {0, 0, -1, -1};
  return {clamp32(std::floor(l)), clamp32(std::floor(t)), clamp32(std::ceil(r)), clamp32(std::ceil(b))};
}

// Slot 0 is taken from the start, so handles begin at 1.
MetafileCanvas::MetafileCanvas(CanvasSetup setup) : setup_(std::move(setup)), handles_(1, kFree) {
  HeaderRecord h;
  // The description is set already here because it is part of the encoded header, and finish needs
  // the placeholder to be as long as the final one.
  h.description = setup_.description;
  append_record(out_, h);  // completed by finish()
  ++records_;
}

void MetafileCanvas::check_open() const {
  if (finished_) throw std::logic_error("the metafile canvas is already finished");
}

// The open check sits here, so setters that call add before changing state_ leave it untouched
// when the canvas is finished.
void MetafileCanvas::add(const Record& r) {
  check_open();
  append_record(out_, r);
  ++records_;
}

// ---- objects ---------------------------------------------------------------

std::uint32_t MetafileCanvas::allocate(std::uint32_t kind) {
  check_open();
  // The lowest free slot wins: with 1 and 3 in use the result is 2.
  std::uint32_t i = 1;
  while (i < handles_.size() && handles_[i] != kFree) ++i;
  if (i == handles_.size()) handles_.push_back(kFree), font_heights_.resize(handles_.size());
  // Kept as long as handles_, so one handle indexes both.
  font_heights_.resize(handles_.size());
  handles_[i] = kind;
  // The maximum does not drop on deletion, because the header must give room for the highest
  // handle ever used.
  max_handle_ = std::max(max_handle_, i);
  return i;
}

std::uint32_t MetafileCanvas::create_pen(const LogPen& pen) {
  std::uint32_t h = allocate(kPen);
  add(CreatePenRecord{h, pen});
  return h;
}

std::uint32_t MetafileCanvas::create_brush(const LogBrush& brush) {
  std::uint32_t h = allocate(kBrush);
  add(CreateBrushRecord{h, brush});
  return h;
}

std::uint32_t MetafileCanvas::create_font(const LogFontW& font) {
  std::uint32_t h = allocate(kFont);
  // The height is stored with its sign; ext_text_out takes the magnitude.
  font_heights_[h] = font.height;
  LogFontW f = font;
  // A LOGFONTW face name has 32 places including the terminator, so 31 characters remain.
  if (f.face_name.size() > 31) f.face_name.resize(31);
  add(CreateFontRecord{h, f, {}});
  return h;
}

void MetafileCanvas::select_object(std::uint32_t handle) {
  // Checked before recording, so a bad handle leaves no record behind.
  if (!(handle & kStockFlag) && (handle >= handles_.size() || handles_[handle] == kFree))
    throw std::invalid_argument("select_object: no object with handle " + std::to_string(handle));
  if (handle & kStockFlag) {
    std::uint32_t i = handle & ~kStockFlag;
    // Only stock fonts change the height, to an assumed 16. DEFAULT_PALETTE lies inside the font
    // number range without being a font, so it is left out; other stock objects keep the current
    // height.
    if ((i >= OEM_FIXED_FONT - kStockFlag && i <= SYSTEM_FIXED_FONT - kStockFlag && i != DEFAULT_PALETTE - kStockFlag) ||
        i == DEFAULT_GUI_FONT - kStockFlag)
      state_.font_height = 16;
  } else if (handles_[handle] == kFont) {
    state_.font_height = font_heights_[handle];
  }
  add(ValueRecord{EMR_SELECTOBJECT, handle});
}

void MetafileCanvas::delete_object(std::uint32_t handle) {
  if ((handle & kStockFlag) || handle >= handles_.size() || handles_[handle] == kFree)
    throw std::invalid_argument("delete_object: no object with handle " + std::to_string(handle));
  add(ValueRecord{EMR_DELETEOBJECT, handle});
  // From here on allocate may give the same number to a new object, whose create record comes
  // after this delete record.
  handles_[handle] = kFree;
}

// ---- state -----------------------------------------------------------------

void MetafileCanvas::set_map_mode(std::uint32_t mode) {
  add(ValueRecord{EMR_SETMAPMODE, mode});
  state_.map_mode = mode;
  // Fixed modes drop the extents, so a later switch to MM_ANISOTROPIC starts at a scale of 1 until
  // new extents are set.
  if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) state_.window_ext = state_.viewport_ext = {1, 1};
}
// to_device applies the origins in every map mode, but the extents only in the isotropic and
// anisotropic ones.
void MetafileCanvas::set_window_org(PointL p) { add(PointRecord{EMR_SETWINDOWORGEX, p}); state_.window_org = p; }
void MetafileCanvas::set_window_ext(SizeL s) { add(PointRecord{EMR_SETWINDOWEXTEX, s}); state_.window_ext = s; }
void MetafileCanvas::set_viewport_org(PointL p) { add(PointRecord{EMR_SETVIEWPORTORGEX, p}); state_.viewport_org = p; }
void MetafileCanvas::set_viewport_ext(SizeL s) { add(PointRecord{EMR_SETVIEWPORTEXTEX, s}); state_.viewport_ext = s; }

void MetafileCanvas::set_world_transform(const XForm& x) {
  add(TransformRecord{EMR_SETWORLDTRANSFORM, x, 0});
  state_.world = x;
}

void MetafileCanvas::modify_world_transform(const XForm& x, std::uint32_t mode) {
  add(TransformRecord{EMR_MODIFYWORLDTRANSFORM, x, mode});
  // Left multiply applies x before the current transform, right multiply after it. An unknown mode
  // is recorded but leaves state_.world as it was.
  if (mode == MWT_IDENTITY) state_.world = XForm{};
  else if (mode == MWT_LEFTMULTIPLY) state_.world = multiply(x, state_.world);
  else if (mode == MWT_RIGHTMULTIPLY) state_.world = multiply(state_.world, x);
  else if (mode == MWT_SET) state_.world = x;
}

void MetafileCanvas::save_dc() {
  add(NoArgRecord{EMR_SAVEDC});
  // The copy covers state_ only; the open path and the bounds gathered so far are not saved or
  // restored.
  saved_.push_back(state_);
}

void MetafileCanvas::restore_dc(std::int32_t which) {
  add(ValueRecord{EMR_RESTOREDC, static_cast<std::uint32_t>(which)});
  const auto n = static_cast<std::int64_t>(saved_.size());
  // Negative values count back from the newest: with 3 saved states, -1 gives 3 and -3 gives 1.
  // Positive values name the level directly.
  std::int64_t target = which < 0 ? n + which + 1 : which;  // 1-based
  if (target < 1 || target > n) return;                     // GDI ignores it
  state_ = saved_[static_cast<std::size_t>(target - 1)];
  // The restored level goes too, along with all above it: restoring level 2 of 3 leaves one saved
  // state.
  saved_.resize(static_cast<std::size_t>(target - 1));
}

// Colors and modes that do not move or resize anything are recorded without being mirrored in
// state_.
void MetafileCanvas::set_text_color(ColorRef c) { add(ValueRecord{EMR_SETTEXTCOLOR, c}); }
void MetafileCanvas::set_bk_color(ColorRef c) { add(ValueRecord{EMR_SETBKCOLOR, c}); }
void MetafileCanvas::set_bk_mode(std::uint32_t m) { add(ValueRecord{EMR_SETBKMODE, m}); }
void MetafileCanvas::set_text_align(std::uint32_t a) {
  add(ValueRecord{EMR_SETTEXTALIGN, a});
  // Kept because ext_text_out places its text box by it.
  state_.text_align = a;
}
void MetafileCanvas::set_poly_fill_mode(std::uint32_t m) { add(ValueRecord{EMR_SETPOLYFILLMODE, m}); }

// ---- coordinates -------------------------------------------------------------

void MetafileCanvas::to_device(double x, double y, double& dx, double& dy) const {
  // Two steps: the world transform gives page coordinates, then the map mode scales them about the
  // window origin and shifts them to the viewport origin.
  const auto& s = state_;
  const auto& w = s.world;
  double px = x * w.eM11 + y * w.eM21 + w.eDx, py = x * w.eM12 + y * w.eM22 + w.eDy;
  const auto& d = setup_.device;
  // Pixels per millimeter, computed as double so the fraction survives; a device without a usable
  // size counts as 1, which also avoids dividing by zero.
  double mmx = d.width_mm > 0 && d.width_px > 0 ? double(d.width_px) / d.width_mm : 1;
  double mmy = d.height_mm > 0 && d.height_px > 0 ? double(d.height_px) / d.height_mm : 1;
  double sx = 1, sy = 1;
  switch (s.map_mode) {
    // One unit is 0.1 mm, and y is negated because it points up in the metric, English and twips
    // modes. On a device of 1000 px over 250 mm (4 px per mm), the point (100, 100) lands at (40,
    // -40) with origins at zero.
    case MM_LOMETRIC: sx = mmx * 0.1, sy = -mmy * 0.1; break;
    case MM_HIMETRIC: sx = mmx * 0.01, sy = -mmy * 0.01; break;
    case MM_LOENGLISH: sx = mmx * 0.254, sy = -mmy * 0.254; break;
    case MM_HIENGLISH: sx = mmx * 0.0254, sy = -mmy * 0.0254; break;
    // 1440 twips make an inch of 25.4 mm.
    case MM_TWIPS: sx = mmx * 25.4 / 1440, sy = -mmy * 25.4 / 1440; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // A zero window extent would divide by zero, so that axis falls back to a scale of 1.
      sx = s.window_ext.x ? double(s.viewport_ext.x) / s.window_ext.x : 1;
      sy = s.window_ext.y ? double(s.viewport_ext.y) / s.window_ext.y : 1;
      if (s.map_mode == MM_ISOTROPIC) {
        // Both axes take the smaller magnitude but keep their own direction: 2 and -3 become 2 and
        // -2.
        double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx), sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  dx = (px - s.window_org.x) * sx + s.viewport_org.x;
  dy = (py - s.window_org.y) * sy + s.viewport_org.y;
}

MetafileCanvas::Bounds MetafileCanvas::device_bounds(const std::vector<PointL>& pts) const {
  Bounds b;
  for (auto p : pts) {
    double x, y;
    to_device(p.x, p.y, x, y);
    b.add(x, y);
  }
  return b;
}

void MetafileCanvas::drew(const Bounds& b) {
  // Shapes inside a path are not visible yet; their box reaches picture_ only if path_fill later
  // paints the path.
  if (in_path_) path_.add(b);
  else picture_.add(b);
}

// ---- paths -----------------------------------------------------------------

void MetafileCanvas::begin_path() {
  add(NoArgRecord{EMR_BEGINPATH});
  in_path_ = true;
  path_ = {};
}
void MetafileCanvas::end_path() {
  add(NoArgRecord{EMR_ENDPATH});
  // path_ is kept, since the fill or stroke that follows the end of the path needs its box.
  in_path_ = false;
}
void MetafileCanvas::close_figure() { add(NoArgRecord{EMR_CLOSEFIGURE}); }
void MetafileCanvas::abort_path() {
  add(NoArgRecord{EMR_ABORTPATH});
  in_path_ = false;
  path_ = {};
}
void MetafileCanvas::path_fill(std::uint32_t type) {
  // The record takes the box before it is cleared; type is the EMR code of the paint operation.
  add(RectRecord{type, path_.rect()});
  picture_.add(path_);
  path_ = {};
}
void MetafileCanvas::fill_path() { path_fill(EMR_FILLPATH); }
void MetafileCanvas::stroke_path() { path_fill(EMR_STROKEPATH); }
void MetafileCanvas::stroke_and_fill_path() { path_fill(EMR_STROKEANDFILLPATH); }

// ---- clipping ----------------------------------------------------------------

void MetafileCanvas::intersect_clip_rect(const RectL& r) { add(RectRecord{EMR_INTERSECTCLIPRECT, r}); }
void MetafileCanvas::exclude_clip_rect(const RectL& r) { add(RectRecord{EMR_EXCLUDECLIPRECT, r}); }
void MetafileCanvas::select_clip_path(std::uint32_t mode) {
  add(ValueRecord{EMR_SELECTCLIPPATH, mode});
  // The path is used up as a clip and paints nothing, so its box is dropped instead of joining
  // picture_.
  in_path_ = false;
  path_ = {};
}

void MetafileCanvas::select_clip_region(const std::vector<RectL>& rects, std::uint32_t mode) {
  ExtSelectClipRgnRecord c;
  c.mode = mode;
  // Only an empty list with RGN_COPY leaves the region out, which in EMF resets clipping to the
  // default. With any other mode an empty list is written as a region without rectangles.
  if (!rects.empty() || mode != RGN_COPY) {
    Region g;
    g.rects = rects;
    if (!rects.empty()) {
      // Starting from the first rectangle keeps the default zeros from pulling the box to the
      // origin.
      g.bounds = rects.front();
      for (const auto& r : rects) {
        g.bounds.left = std::min(g.bounds.left, r.left), g.bounds.top = std::min(g.bounds.top, r.top);
        g.bounds.right = std::max(g.bounds.right, r.right), g.bounds.bottom = std::max(g.bounds.bottom, r.bottom);
      }
    }
    c.region = std::move(g);
  }
  add(c);
}

// ---- drawing -------------------------------------------------------------------

void MetafileCanvas::move_to(PointL p) {
  add(PointRecord{EMR_MOVETOEX, p});
  // A move paints nothing and so adds no bounds; it only sets where line_to starts.
  state_.position = p;
}

void MetafileCanvas::line_to(PointL p) {
  add(PointRecord{EMR_LINETO, p});
  // The box needs the old position, so the position is updated afterwards.
  drew(device_bounds({state_.position, p}));
  state_.position = p;
}

void MetafileCanvas::rectangle(const RectL& r) {
  add(RectRecord{EMR_RECTANGLE, r});
  // Right and bottom are exclusive: {0, 0, 10, 10} covers pixels 0 to 9. The other box shapes
  // below follow the same rule.
  drew(device_bounds({{r.left, r.top}, {r.right - 1, r.bottom - 1}}));
}

void MetafileCanvas::ellipse(const RectL& r) {
  add(RectRecord{EMR_ELLIPSE, r});
  drew(device_bounds({{r.left, r.top}, {r.right - 1, r.bottom - 1}}));
}

void MetafileCanvas::poly(std::uint32_t type32, std::uint32_t type16, const std::vector<PointL>& pts) {
  Bounds b = device_bounds(pts);
  // The points stay in logical units while the bounds are in device pixels. The compact 16-bit
  // record is used when every point fits. state_.position is not moved.
  add(PolyRecord{fits16(pts) ? type16 : type32, b.rect(), pts});
  drew(b);
}
void MetafileCanvas::polygon(const std::vector<PointL>& pts) { poly(EMR_POLYGON, EMR_POLYGON16, pts); }
void MetafileCanvas::polyline(const std::vector<PointL>& pts) { poly(EMR_POLYLINE, EMR_POLYLINE16, pts); }
void MetafileCanvas::poly_bezier(const std::vector<PointL>& pts) { poly(EMR_POLYBEZIER, EMR_POLYBEZIER16, pts); }

void MetafileCanvas::poly_polygon(const std::vector<std::vector<PointL>>& polys) {
  PolyPolyRecord p;
  for (const auto& poly : polys) {
    // The counts mark where each polygon ends in the flat point list: polygons of 3 and 4 points
    // give counts {3, 4} and 7 points.
    p.counts.push_back(static_cast<std::uint32_t>(poly.size()));
    p.points.insert(p.points.end(), poly.begin(), poly.end());
  }
  // One record has one point size, so a single large coordinate widens all the polygons.
  p.type = fits16(p.points) ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON;
  Bounds b = device_bounds(p.points);
  p.bounds = b.rect();
  add(p);
  drew(b);
}

void MetafileCanvas::ext_text_out(PointL ref, std::uint32_t options, std::optional<RectL> rect,
                                  const std::u16string& text, const std::vector<std::int32_t>& dx) {
  TextOutRecord t;
  t.type = EMR_EXTTEXTOUTW;
  t.graphics_mode = GM_COMPATIBLE;
  const auto& d = setup_.device;
  // Hundredths of a millimeter per pixel: 250 mm over 1000 px gives 25.
  t.ex_scale = d.width_px > 0 ? 100.0f * static_cast<float>(d.width_mm) / static_cast<float>(d.width_px) : 0;
  t.ey_scale = d.height_px > 0 ? 100.0f * static_cast<float>(d.height_mm) / static_cast<float>(d.height_px) : 0;
  t.run.reference = ref;
  t.run.options = options & ~ETO_NO_RECT;
  if (rect) t.run.rect = *rect;
  t.run.text = text;
  t.run.dx = dx;
  // The text box, estimated from the advances and the selected font's height.
  const bool pdy = options & ETO_PDY;
  double width = 0;
  if (!dx.empty())
    for (std::size_t i = 0; i < dx.size(); i += pdy ? 2 : 1) width += dx[i];
  else
    width = 0.6 * std::abs(state_.font_height) * static_cast<double>(text.size());
  const double h = state_.font_height ? std::abs(state_.font_height) : 16;
  const std::uint32_t a = state_.text_align;
  double x0 = ref.x, y0 = ref.y;
  // TA_CENTER contains the TA_RIGHT bit, so it must be tested first and by its full mask;
  // TA_BASELINE and TA_BOTTOM below are related in the same way.
  if ((a & TA_CENTER) == TA_CENTER) x0 -= width / 2;
  else if (a & TA_RIGHT) x0 -= width;
  // The baseline is taken to lie 0.8 of the height below the top: with h = 20 the box starts 16
  // above the reference point.
  if ((a & TA_BASELINE) == TA_BASELINE) y0 -= 0.8 * h;
  else if (a & TA_BOTTOM) y0 -= h;
  Bounds b;
  if (!text.empty()) {
    // All four corners are converted, because under a rotation two opposite ones would not span
    // the box.
    std::vector<PointL> corners = {{clamp32(x0), clamp32(y0)}, {clamp32(x0 + width), clamp32(y0)},
                                   {clamp32(x0), clamp32(y0 + h)}, {clamp32(x0 + width), clamp32(y0 + h)}};
    b = device_bounds(corners);
  }
  // An opaque rectangle is painted even when the text is empty, so it counts by itself.
  if (rect && (options & ETO_OPAQUE))
    b.add(device_bounds({{rect->left, rect->top}, {rect->right - 1, rect->bottom - 1}}));
  t.bounds = b.rect();
  add(t);
  drew(b);
}

void MetafileCanvas::stretch_dibits(const RectL& dest, const RectL& src, const Dib& dib,
                                    std::uint32_t rop, std::uint32_t usage) {
  StretchDibitsRecord s;
  // In dest and src, right and bottom carry a width and a height, not edges.
  s.x_dest = dest.left, s.y_dest = dest.top, s.cx_dest = dest.right, s.cy_dest = dest.bottom;
  s.x_src = src.left, s.y_src = src.top, s.cx_src = src.right, s.cy_src = src.bottom;
  s.rop = rop;
  s.usage = usage;
  s.dib = dib;
  // The last column is left + width - 1, so left 10 and width 20 end at 29; the sum is done in
  // double so that it cannot overflow 32 bits.
  Bounds b = device_bounds({{dest.left, dest.top},
                            {clamp32(double(dest.left) + dest.right - 1), clamp32(double(dest.top) + dest.bottom - 1)}});
  s.bounds = b.rect();
  add(s);
  drew(b);
}

void MetafileCanvas::round_rect(const RectL& r, SizeL corner) {
  add(RoundRectRecord{r, corner});
  drew(device_bounds({{r.left, r.top}, {r.right - 1, r.bottom - 1}}));
}

void MetafileCanvas::arc(const RectL& box, PointL start, PointL end) {
  add(ArcRecord{EMR_ARC, box, start, end});
  // The whole box is counted, not just the swept part, so the bounds may be larger than the
  // visible curve; chord and pie do the same.
  drew(device_bounds({{box.left, box.top}, {box.right - 1, box.bottom - 1}}));
}

void MetafileCanvas::chord(const RectL& box, PointL start, PointL end) {
  add(ArcRecord{EMR_CHORD, box, start, end});
  drew(device_bounds({{box.left, box.top}, {box.right - 1, box.bottom - 1}}));
}

void MetafileCanvas::pie(const RectL& box, PointL start, PointL end) {
  add(ArcRecord{EMR_PIE, box, start, end});
  drew(device_bounds({{box.left, box.top}, {box.right - 1, box.bottom - 1}}));
}

void MetafileCanvas::gdi_comment(std::span<const std::uint8_t> data) {
  add(CommentRecord{{data.begin(), data.end()}});
}

// ---- finishing -----------------------------------------------------------------

std::vector<std::uint8_t> MetafileCanvas::finish() {
  // The end record must go in before finished_ is set, because add throws afterwards; for the same
  // reason a second finish throws.
  add(EofRecord{});
  finished_ = true;
  const auto& d = setup_.device;
  HeaderRecord h;
  h.bounds = picture_.rect();
  // A frame given in the setup wins; otherwise it is derived from the bounds.
  if (setup_.frame) {
    h.frame = *setup_.frame;
  } else {
    auto mm100 = [](std::int32_t v, std::int32_t mm, std::int32_t px) {
      // Pixels to hundredths of a millimeter: pixel 400 on a device of 1000 px over 250 mm gives
      // 10000, which is 100 mm.
      return px > 0 ? clamp32(std::round(double(v) * mm * 100.0 / px)) : 0;
    };
    h.frame = {mm100(h.bounds.left, d.width_mm, d.width_px), mm100(h.bounds.top, d.height_mm, d.height_px),
               mm100(h.bounds.right, d.width_mm, d.width_px), mm100(h.bounds.bottom, d.height_mm, d.height_px)};
  }
  // out_ already holds the placeholder header and the end record, so its size is the size of the
  // whole file.
  h.bytes = static_cast<std::uint32_t>(out_.size());
  h.records = records_;
  // One more than the highest handle, to count the reserved slot 0.
  h.handles = static_cast<std::uint16_t>(max_handle_ + 1);
  h.device = {d.width_px, d.height_px};
  h.millimeters = {d.width_mm, d.height_mm};
  h.micrometers = {d.width_mm * 1000, d.height_mm * 1000};
  h.description = setup_.description;
  auto head = encode_record(h);
  // Written in place, so the encoded length must equal the placeholder's; a longer header would
  // run over the first drawing record.
  std::copy(head.begin(), head.end(), out_.begin());
  return std::move(out_);
}

void MetafileCanvas::save(const std::filesystem::path& path) {
  // This uses up the canvas, so a save that fails cannot be repeated on the same object.
  auto bytes = finish();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  // Tested after close, because buffered bytes may only reach the disk then; a file that never
  // opened is caught here as well.
  if (!f) throw PlatformError("cannot write the metafile " + path.string());
}

}  // namespace qp::platform::emf

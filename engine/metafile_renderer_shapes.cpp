// The pixel renderer: shapes, paths, regions, gradients; pens, brushes and
// mix modes as GDI applies them to pixels.
#include <algorithm>
#include <cmath>

#include "engine/metafile_renderer_sink.hpp"
#include "engine/metafile_rop.hpp"
#include "engine/twBitmap.hpp"

namespace qp::mfp {

namespace emf = platform::emf;

namespace {

// The two mix modes that need no layer: mixed draws straight for the first and skips drawing for
// the second.
constexpr std::uint32_t kR2CopyPen = 13, kR2Nop = 11;
// Limits the rectangles page_rects takes from one record; those after it are left out.
constexpr std::size_t kMaxRegionRects = 4096;

// These are the shapes that lose a pixel at the right and bottom in shape. EMR_ARCTO is listed in
// shape_record alone, so it keeps its full size.
bool box_shape(std::uint32_t type) {
  switch (type) {
    case emf::EMR_RECTANGLE: case emf::EMR_ELLIPSE: case emf::EMR_ROUNDRECT:
    case emf::EMR_ARC: case emf::EMR_CHORD: case emf::EMR_PIE:
      return true;
    default:
      return false;
  }
}

bool shape_record(std::uint32_t type) {
  switch (type) {
    case emf::EMR_POLYGON: case emf::EMR_POLYGON16: case emf::EMR_POLYLINE: case emf::EMR_POLYLINE16:
    case emf::EMR_POLYBEZIER: case emf::EMR_POLYBEZIER16: case emf::EMR_POLYLINETO: case emf::EMR_POLYLINETO16:
    case emf::EMR_POLYBEZIERTO: case emf::EMR_POLYBEZIERTO16: case emf::EMR_LINETO:
    case emf::EMR_POLYPOLYLINE: case emf::EMR_POLYPOLYLINE16: case emf::EMR_POLYPOLYGON:
    case emf::EMR_POLYPOLYGON16: case emf::EMR_POLYDRAW: case emf::EMR_POLYDRAW16: case emf::EMR_ARCTO:
    case emf::EMR_ANGLEARC:
      return true;
    default:
      return box_shape(type);
  }
}

// Shrinks the figures of a box shape within their bounds: `left`/`top` off
// the near edges, `right`/`bottom` off the far ones.
void shrink_box(std::vector<MfpFigure>& figures, double left, double top, double right, double bottom) {
  // The infinities let the first point set every bound. Without points the width comes out
  // infinite and the function returns below.
  double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  for (const auto& f : figures)
    for (const auto& p : f.points) {
      l = std::min(l, p.x);
      r = std::max(r, p.x);
      t = std::min(t, p.y);
      b = std::max(b, p.y);
    }
  const double w = r - l, h = b - t;
  // A shape no larger than what is to be taken off, on either axis, stays as it is. This also
  // keeps the divisions below from dividing by zero.
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > left + right) || !(h > top + bottom)) return;
  for (auto& f : figures)
    for (auto& p : f.points) {
      // Points move in proportion, so curves keep their form. From 10 to 110 with 1 off the right,
      // x = 110 becomes 109 and x = 60 becomes 59.5.
      p.x = l + left + (p.x - l) * (w - left - right) / w;
      p.y = t + top + (p.y - t) * (h - top - bottom) / h;
    }
}

// Fills pass close_all, as an area needs a closed edge; strokes do not, so open lines keep their
// two ends.
std::vector<graphics::Figure> surface_figures(const std::vector<MfpFigure>& figures, bool close_all) {
  std::vector<graphics::Figure> out;
  out.reserve(figures.size());
  for (const auto& f : figures) {
    graphics::Figure g;
    g.closed = f.closed || close_all;
    g.points.reserve(f.points.size());
    for (const auto& p : f.points) g.points.push_back({p.x, p.y});
    out.push_back(std::move(g));
  }
  return out;
}

// No value means the style has no hatch lines, and callers go on to the plain brush colour.
std::optional<graphics::Hatch> hatch_of(TBrushStyle s) {
  switch (s) {
    case TBrushStyle::bsHorizontal: return graphics::Hatch::horizontal;
    case TBrushStyle::bsVertical: return graphics::Hatch::vertical;
    case TBrushStyle::bsFDiagonal: return graphics::Hatch::forward_diagonal;
    case TBrushStyle::bsBDiagonal: return graphics::Hatch::backward_diagonal;
    case TBrushStyle::bsCross: return graphics::Hatch::cross;
    case TBrushStyle::bsDiagCross: return graphics::Hatch::diagonal_cross;
    default: return std::nullopt;
  }
}

// The pattern's pixel as drawn: a monochrome pattern's black is the text
// colour, its other pixels the background colour.
std::uint32_t pattern_pixel(const MfpDcState& dc, const MfpBrush& brush, TColor c) {
  return surface_rgb(pattern_color(brush, c, dc.text_color, dc.bk_color));
}

// The brush must have a bitmap, which brush_paint checks. The image is built on each call because
// a monochrome pattern depends on the text and background colours of the moment.
std::shared_ptr<const graphics::Image> pattern_image(const MfpDcState& dc, const MfpBrush& brush) {
  const TBitmap& b = *brush.brush.Bitmap;
  auto img = std::make_shared<graphics::Image>();
  img->width = b.Width();
  img->height = b.Height();
  img->pixels.reserve(b.Pixels().size());
  for (TColor c : b.Pixels()) img->pixels.push_back(0xFF000000 | pattern_pixel(dc, brush, c));
  return img;
}

}  // namespace

template <class Draw>
void RendererSink::mixed(const MfpDcState& dc, Draw draw) {
  const std::uint32_t mode = dc.rop2;
  if (mode < 1 || mode > 16 || mode == kR2CopyPen) {
    draw();
    return;
  }
  if (mode == kR2Nop) return;
  surface_.begin_mix();
  draw();
  surface_.end_mix([mode](int, int, std::uint32_t drawn, std::uint32_t below) { return rop2(mode, drawn, below); });
}

graphics::Paint RendererSink::brush_paint(const MfpDcState& dc, const MfpBrush& brush) const {
  graphics::Paint p;
  const TBrush& b = brush.brush;
  p.color = surface_rgb(b.Color & 0xFFFFFF);
  p.origin = brush_origin();
  // A bitmap goes before the hatch style, and one without pixels counts as no bitmap.
  if (b.Bitmap && b.Bitmap->Width() > 0 && b.Bitmap->Height() > 0) {
    p.pattern = pattern_image(dc, brush);
  } else if (auto h = hatch_of(b.Style)) {
    p.hatch = h;
    // Left unset in transparent mode, so that the page shows between the hatch lines.
    if (dc.bk_mode == emf::OPAQUE) p.background = surface_rgb(dc.bk_color);
  }
  return p;
}

// The brush's colour at one surface pixel, for raster operations that take the pattern as an
// operand. It has to return a colour everywhere, so hatch gaps give the background colour whatever
// the background mode, unlike in brush_paint.
std::uint32_t RendererSink::pattern_at(const MfpDcState& dc, int x, int y) const {
  const TBrush& b = dc.brush.brush;
  // Row 5 of a band that starts at row 100 is target row 105, which reads row 1 of a pattern 8
  // high. Without band_top_ the pattern would start afresh in each band.
  const int px = x, py = y + band_top_;  // device pixels of the target: the brush origin is its corner
  if (b.Bitmap && b.Bitmap->Width() > 0 && b.Bitmap->Height() > 0) {
    const int w = b.Bitmap->Width(), h = b.Bitmap->Height();
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again: -3 in a pattern 8 wide gives 5.
    return pattern_pixel(dc, dc.brush, b.Bitmap->Pixel(((px % w) + w) % w, ((py % h) + h) % h));
  }
  if (auto hatch = hatch_of(b.Style))
    return graphics::hatch_pixel(*hatch, px, py) ? surface_rgb(b.Color & 0xFFFFFF) : surface_rgb(dc.bk_color);
  return surface_rgb(b.Color & 0xFFFFFF);
}

graphics::Pen RendererSink::pen_of(const MfpDcState& dc) const {
  graphics::Pen p;
  const MfpPen& pen = dc.pen;
  p.color = surface_rgb(pen.pen.Color & 0xFFFFFF);
  p.cosmetic = pen.cosmetic;
  const double w = std::fabs(dc.transform.length(pen.width));
  // A pen of width 0, or one scaled below a pixel, still draws one pixel wide. The test for finite
  // values comes first because clamp would let NaN through.
  p.width = std::isfinite(w) ? std::clamp(w, 1.0, 1e6) : 1.0;
  const bool geometric = (pen.style & emf::PS_GEOMETRIC) != 0;
  // Round caps, and round joins below, have the value 0 in their fields, so they are reached
  // through default.
  switch (pen.style & 0xF00) {
    case emf::PS_ENDCAP_SQUARE: p.cap = graphics::LineCap::square; break;
    case emf::PS_ENDCAP_FLAT: p.cap = graphics::LineCap::flat; break;
    default: p.cap = graphics::LineCap::round; break;
  }
  switch (pen.style & 0xF000) {
    case emf::PS_JOIN_BEVEL: p.join = graphics::LineJoin::bevel; break;
    case emf::PS_JOIN_MITER: p.join = graphics::LineJoin::miter; break;
    default: p.join = graphics::LineJoin::round; break;
  }
  p.miter_limit = dc.miter_limit;
  // Dashes: a cosmetic pen's in pixels, a geometric pen's in widths. A wide
  // pen of CreatePen draws solid whatever its style.
  const double u = p.cosmetic ? 1.0 : p.width;
  const bool wide_old_pen = !geometric && !p.cosmetic;
  // 0 is the solid style. It has no case here, so the dash list stays empty.
  switch (wide_old_pen ? 0u : pen.style & emf::PS_STYLE_MASK) {
    // The lengths alternate between dash and gap. A geometric pen 4 pixels wide gets dashes of 12
    // and gaps of 4.
    case emf::PS_DASH: p.dashes = p.cosmetic ? std::vector<double>{18, 6} : std::vector<double>{3 * u, u}; break;
    case emf::PS_DOT: p.dashes = p.cosmetic ? std::vector<double>{3, 3} : std::vector<double>{u, u}; break;
    case emf::PS_DASHDOT:
      p.dashes = p.cosmetic ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3 * u, u, u, u};
      break;
    case emf::PS_DASHDOTDOT:
      p.dashes = p.cosmetic ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3 * u, u, u, u, u, u};
      break;
    case emf::PS_ALTERNATE: p.dashes = {1, 1}; break;
    case emf::PS_USERSTYLE: {
      // A geometric pen's own lengths are in logical units and are scaled like its width: 5 at
      // scale 2 becomes 10 pixels.
      const double unit = p.cosmetic ? 1.0 : std::fabs(dc.transform.length(1.0));
      for (auto e : pen.user_style) p.dashes.push_back(std::min(1e6, e * (std::isfinite(unit) ? unit : 1.0)));
      // Keeps the list in pairs of dash and gap: {5, 2, 3} becomes {5, 2, 3, 3}. An odd size also
      // means that back() has an element to return.
      if (p.dashes.size() % 2) p.dashes.push_back(p.dashes.back());
      break;
    }
    default: break;
  }
  // In opaque mode the gaps are painted too, in the background colour.
  if (!p.dashes.empty() && dc.bk_mode == emf::OPAQUE) p.gap_color = surface_rgb(dc.bk_color);
  return p;
}

void RendererSink::paint(const MfpDcState& dc, const std::vector<MfpFigure>& figures, bool fill, bool stroke) {
  const bool brush = fill && dc.brush.brush.Style != TBrushStyle::bsClear;
  const bool pen = stroke && dc.pen.pen.Style != TPenStyle::psClear;
  if ((!brush && !pen) || figures.empty()) return;
  const auto rule = dc.fill_mode == emf::WINDING ? graphics::FillRule::winding : graphics::FillRule::alternate;
  // Fill and outline share one mix, with the outline drawn last. Under an XOR mode a pixel covered
  // by both is therefore combined with the page once, with the pen's colour.
  mixed(dc, [&] {
    if (brush) surface_.fill(surface_figures(figures, true), rule, brush_paint(dc, dc.brush));
    if (pen) surface_.stroke(surface_figures(figures, false), pen_of(dc));
  });
}

bool RendererSink::shape(MetafilePlayer& player, const emf::Record& record, std::uint32_t type) {
  // Past this test the answer is true on every way out, so draw does not offer the record to the
  // other handlers, even if it paints nothing.
  if (!shape_record(type)) return false;
  if (player.in_path()) return true;  // the core has added the figures to the path
  auto s = player.shape_of(record, type);
  if (!s) return true;
  const MfpDcState& dc = player.dc();
  // Under a rotation the bounds of the points are no longer the edges of the box, so trimming them
  // would distort the shape.
  if (box_shape(type) && !dc.transform.rotates()) {
    // GDI leaves out the right and bottom edges of a box: the shape is drawn
    // one pixel narrower and shorter than its box on the page.
    shrink_box(s->figures, 0, 0, 1, 1);
    // An inside-frame pen keeps its whole width within the box.
    const graphics::Pen pen = pen_of(dc);
    if (dc.pen.pen.Style == TPenStyle::psInsideFrame && !pen.cosmetic && pen.width > 1) {
      // A pen 5 pixels wide moves each edge in by 2. The left edge of a box at 0 goes to 2 and the
      // stroke reaches back to -0.5, just as a one-pixel pen on the untouched edge would.
      const double half = (pen.width - 1) / 2;
      shrink_box(s->figures, half, half, half, half);
    }
  }
  paint(dc, s->figures, s->filled, true);
  return true;
}

bool RendererSink::path(MetafilePlayer& player, std::uint32_t type) {
  const MfpDcState& dc = player.dc();
  switch (type) {
    case emf::EMR_FILLPATH: paint(dc, player.path(), true, false); return true;
    case emf::EMR_STROKEPATH: paint(dc, player.path(), false, true); return true;
    case emf::EMR_STROKEANDFILLPATH: {
      // Filling closes every figure, and the outline follows it.
      auto figures = player.path();
      // paint closes figures for the fill alone, so the flag is set here for the stroke. It is set
      // on a copy, and the player's path stays unchanged.
      for (auto& f : figures) f.closed = true;
      paint(dc, figures, true, true);
      return true;
    }
    default:
      return true;
  }
}

std::vector<graphics::Rect> RendererSink::page_rects(MetafilePlayer& player, const emf::Region& region) const {
  std::vector<graphics::Rect> out;
  for (const auto& rc : region.rects) {
    if (out.size() >= kMaxRegionRects) break;
    // The mapping can mirror an axis, so the corners are put in order again afterwards.
    const MfpPoint a = player.device_to_page(rc.left, rc.top), b = player.device_to_page(rc.right, rc.bottom);
    out.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  return out;
}

bool RendererSink::region(MetafilePlayer& player, const emf::Record& record, std::uint32_t type) {
  switch (type) {
    case emf::EMR_FILLRGN: case emf::EMR_PAINTRGN: case emf::EMR_INVERTRGN: case emf::EMR_FRAMERGN: break;
    default: return false;
  }
  const auto& r = std::get<emf::RegionRecord>(record);
  const MfpDcState& dc = player.dc();
  // EMR_PAINTRGN keeps the current brush; the fill and frame records name their own by handle.
  MfpBrush brush = dc.brush;
  if (type == emf::EMR_FILLRGN || type == emf::EMR_FRAMERGN) {
    const auto o = player.object(r.brush);
    // A handle that names nothing, or something other than a brush, draws nothing, but the record
    // still counts as handled.
    if (!o || !std::holds_alternative<MfpBrush>(*o)) return true;
    brush = std::get<MfpBrush>(*o);
  }
  std::vector<graphics::Rect> rects = page_rects(player, r.region);
  if (type == emf::EMR_FRAMERGN) {
    // The frame: the region less the region shrunk by the frame's size.
    std::vector<MfpRect> mr;
    for (const auto& q : rects) mr.push_back({q.left, q.top, q.right, q.bottom});
    const MfpRegion whole(mr);
    MfpRegion inner = whole;
    // Taking the difference of two mapped points cancels the offset and leaves the size alone.
    const MfpPoint z = player.to_page(0, 0), s = player.to_page(r.frame_size.x, r.frame_size.y);
    const double fw = std::fabs(s.x - z.x), fh = std::fabs(s.y - z.y);
    if (!std::isfinite(fw) || !std::isfinite(fh)) return true;
    // A point stays in the inner region only if the points a frame's width to its left and right
    // and a frame's height above and below are in the region too. From 0 to 100 with a width of 3,
    // the copies at 3..103 and -3..97 leave 3..97, and the difference below keeps a strip of 3 on
    // each side.
    for (auto [dx, dy] : {std::pair{fw, 0.0}, std::pair{-fw, 0.0}, std::pair{0.0, fh}, std::pair{0.0, -fh}}) {
      std::vector<MfpRect> moved;
      for (const auto& q : whole.rects()) moved.push_back({q.left + dx, q.top + dy, q.right + dx, q.bottom + dy});
      inner.combine(MfpRegion(moved), emf::RGN_AND);
    }
    MfpRegion frame = whole;
    frame.combine(inner, emf::RGN_DIFF);
    rects.clear();
    for (const auto& q : frame.rects()) rects.push_back({q.left, q.top, q.right, q.bottom});
  }
  // Comes before the test for a clear brush, since inverting uses neither the brush nor the mix
  // mode. The fill just marks the pixels, and its colour is ignored.
  if (type == emf::EMR_INVERTRGN) {
    surface_.begin_mix();
    surface_.fill_rects(rects, graphics::Paint{});
    surface_.end_mix([](int, int, std::uint32_t, std::uint32_t below) { return ~below; });
    return true;
  }
  if (brush.brush.Style == TBrushStyle::bsClear) return true;
  mixed(dc, [&] { surface_.fill_rects(rects, brush_paint(dc, brush)); });
  return true;
}

bool RendererSink::flood_fill(MetafilePlayer& player, const emf::Record& record) {
  // EXTFLOODFILL: from the start, the pixels up to a border of the colour
  // (FLOODFILLBORDER) or the pixels of the colour (FLOODFILLSURFACE), filled
  // with the brush. The surface holds one band: the fill stays within it.
  const auto& f = std::get<emf::FloodFillRecord>(record);
  const MfpDcState& dc = player.dc();
  if (dc.brush.brush.Style == TBrushStyle::bsClear) return true;
  const MfpPoint p = player.to_page(f.start.x, f.start.y);
  // The negated form turns NaN away as well, and makes the casts to int and the first pixel lookup
  // below stay within the surface.
  if (!(p.x >= 0 && p.y >= 0 && p.x < surface_.width() && p.y < surface_.height())) return true;
  const int w = surface_.width(), h = surface_.height();
  const std::uint32_t colour = surface_rgb(f.color & 0xFFFFFF);
  const bool surface_mode = f.mode == 1;
  // A snapshot with the top byte removed, so that pixels compare directly with the colour. Nothing
  // is painted until the search has ended.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const auto row = surface_.row(y);
    for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(y) * w + x] = row[static_cast<std::size_t>(x)] & 0xFFFFFF;
  }
  auto inside = [&](int x, int y) {
    const std::uint32_t px = pixels[static_cast<std::size_t>(y) * w + x];
    return surface_mode ? px == colour : px != colour;
  };
  const int x0 = static_cast<int>(p.x), y0 = static_cast<int>(p.y);
  if (!inside(x0, y0)) return true;
  std::vector<bool> seen(pixels.size());
  std::vector<std::pair<int, int>> todo{{x0, y0}};
  std::vector<graphics::Rect> runs;
  // Each turn takes a start point, widens it to a run along its row and adds the open neighbours
  // above and below. A list of its own instead of recursion keeps large areas from exhausting the
  // call stack.
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // A pixel can be added several times before its run is made, so it is checked again here.
    if (seen[static_cast<std::size_t>(y) * w + x] || !inside(x, y)) continue;
    int l = x, r = x;
    while (l > 0 && !seen[static_cast<std::size_t>(y) * w + l - 1] && inside(l - 1, y)) --l;
    while (r + 1 < w && !seen[static_cast<std::size_t>(y) * w + r + 1] && inside(r + 1, y)) ++r;
    for (int i = l; i <= r; ++i) {
      seen[static_cast<std::size_t>(y) * w + i] = true;
      for (int ny : {y - 1, y + 1})
        if (ny >= 0 && ny < h && !seen[static_cast<std::size_t>(ny) * w + i] && inside(i, ny)) todo.push_back({i, ny});
    }
    // Right and bottom are exclusive: pixels 3 to 5 of row 2 give the rectangle 3, 2, 6, 3.
    runs.push_back({double(l), double(y), r + 1.0, y + 1.0});
  }
  mixed(dc, [&] { surface_.fill_rects(runs, brush_paint(dc, dc.brush)); });
  return true;
}

bool RendererSink::gradient(MetafilePlayer& player, const emf::Record& record) {
  const auto& g = std::get<emf::GradientFillRecord>(record);
  // Does not check the index, so both loops below compare it with n first.
  auto vertex = [&](std::uint32_t i) {
    const auto& v = g.vertices[i];
    const MfpPoint p = player.to_page(v.x, v.y);
    return graphics::GradientVertex{{p.x, p.y}, v.red, v.green, v.blue};
  };
  const std::size_t n = g.vertices.size();
  if (g.mode == 2) {
    // Adding to i, rather than subtracting from the unsigned size, keeps short lists from wrapping
    // round. Indices left over at the end are ignored.
    for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3) {
      // A bad index costs its own triangle; the rest are still drawn.
      if (g.indices[i] >= n || g.indices[i + 1] >= n || g.indices[i + 2] >= n) continue;
      surface_.gradient_triangle(vertex(g.indices[i]), vertex(g.indices[i + 1]), vertex(g.indices[i + 2]));
    }
    return true;
  }
  // Mode 0 runs the colours from left to right and mode 1 from top to bottom; a higher one is
  // reported as not handled.
  if (g.mode > 1) return false;
  for (std::size_t i = 0; i + 1 < g.indices.size(); i += 2) {
    if (g.indices[i] >= n || g.indices[i + 1] >= n) continue;
    surface_.gradient_rect(vertex(g.indices[i]), vertex(g.indices[i + 1]), g.mode == 0);
  }
  return true;
}

}  // namespace qp::mfp

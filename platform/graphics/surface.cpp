// The drawing surface: cairo contexts on an RGB24 image, the clip, fills,
// strokes, pictures, gradients and the mix layer. Glyphs are in
// surface_text.cpp.
#include "platform/graphics/surface.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>

#include "platform/error.hpp"
#include "platform/graphics/surface_state.hpp"

namespace qp::platform::graphics {

namespace {

constexpr int kMaxSide = 32767;  // cairo's own limit for image surfaces
// Unsmoothed fills and clips are moved up and left by a step of cairo's
// fixed point so that a pixel centre on an edge follows GDI's rule: in on
// left and top edges, out on right and bottom ones.
constexpr double kEdgeRule = -1.0 / 256;

// Takes 0xRRGGBB; the top byte is ignored.
void set_rgb(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Besides infinities and NaN this turns away coordinates of 1e9 and more, which keeps later sums
// and conversions to integers in range.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9; }

// The part of a closed figure inside the box (Sutherland-Hodgman): every
// point inside the box keeps its winding number, so fills there are the same
// under either rule. cairo's fixed point cannot take the far coordinates a
// file may hold.
std::vector<Point> clip_polygon(std::vector<Point> pts, const Rect& box) {
  // One pass cuts the figure along one edge of the box and replaces pts, so each later pass works
  // on what the earlier ones left. The index wraps round to include the closing side; an empty
  // figure skips the loop and stays empty.
  auto clip_edge = [&](auto inside, auto cross) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Point a = pts[i], b = pts[(i + 1) % pts.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      // A crossing is asked for when exactly one end is inside. The two ends then differ in the
      // tested coordinate, so the division in the crossing functions cannot be by zero.
      if (ia != ib) out.push_back(cross(a, b));
    }
    pts = std::move(out);
  };
  // For a left edge at 0, the side from (-10, 0) to (10, 20) is cut at y = 0 + 20 * 10 / 20 = 10.
  auto at_x = [](double x) {
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto at_y = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  clip_edge([&](Point p) { return p.x >= box.left; }, at_x(box.left));
  clip_edge([&](Point p) { return p.x <= box.right; }, at_x(box.right));
  clip_edge([&](Point p) { return p.y >= box.top; }, at_y(box.top));
  clip_edge([&](Point p) { return p.y <= box.bottom; }, at_y(box.bottom));
  return pts;
}

// The pieces of a polyline inside the box (Liang-Barsky per segment, joined
// where they meet).
std::vector<std::vector<Point>> clip_polyline(const std::vector<Point>& pts, const Rect& box) {
  std::vector<std::vector<Point>> pieces;
  bool open = false;  // the last piece ends where the next segment starts
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Point a = pts[i], b = pts[i + 1];
    // t0 and t1 bound the visible part of the segment as fractions of its length. With a box from
    // 0 to 100, a level line from x = -50 to 150 gets 0.25 and 0.75, which is x = 0 to 100.
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y}, p0[2] = {a.x, a.y}, lo[2] = {box.left, box.top},
                 hi[2] = {box.right, box.bottom};
    bool visible = true;
    for (int k = 0; k < 2 && visible; ++k) {
      // A segment parallel to this pair of edges has no crossing to divide for: it is either
      // between them or wholly out.
      if (d[k] == 0) {
        visible = p0[k] >= lo[k] && p0[k] <= hi[k];
        continue;
      }
      double u = (lo[k] - p0[k]) / d[k], v = (hi[k] - p0[k]) / d[k];
      if (u > v) std::swap(u, v);
      t0 = std::max(t0, u);
      t1 = std::min(t1, v);
      visible = t0 <= t1;
    }
    if (!visible) {
      open = false;
      continue;
    }
    const Point from{a.x + d[0] * t0, a.y + d[1] * t0}, to{a.x + d[0] * t1, a.y + d[1] * t1};
    // A new piece starts when the previous segment did not reach its end inside the box, or when
    // this one enters from outside. The flag starts false, so there is a piece to append to on the
    // next line.
    if (!open || t0 > 0) pieces.push_back({from});
    pieces.back().push_back(to);
    open = t1 >= 1;
  }
  return pieces;
}

// The figures as cairo's path, within `box`; every figure closed when
// `close_all` (fills and clips).
void add_figures(cairo_t* cr, const std::vector<Figure>& figures, double shift, bool close_all, const Rect& box) {
  // Points that are not finite are dropped and their neighbours joined directly. The shift comes
  // before the clipping, so the box applies to the coordinates cairo will get.
  for (const auto& f : figures) {
    std::vector<Point> pts;
    pts.reserve(f.points.size());
    for (const auto& p : f.points)
      if (finite(p)) pts.push_back({p.x + shift, p.y + shift});
    if (pts.empty()) continue;
    if (close_all || f.closed) {
      if (close_all) {
        // Fills and clips are cut as areas, so sides along the box may be added. That would show
        // in a stroke, which is why outlines take the other way below.
        pts = clip_polygon(std::move(pts), box);
        if (pts.empty()) continue;
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_close_path(cr);
        continue;
      }
      // A closed outline wholly inside keeps its joins; otherwise it is cut open.
      const bool inside = std::all_of(pts.begin(), pts.end(), [&](Point p) {
        return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;
      });
      if (inside) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_close_path(cr);
        continue;
      }
      // The first point is repeated so that the closing side is clipped and drawn like the others.
      pts.push_back(pts.front());
    }
    if (pts.size() == 1) {
      if (pts[0].x >= box.left && pts[0].x <= box.right && pts[0].y >= box.top && pts[0].y <= box.bottom)
        cairo_move_to(cr, pts[0].x, pts[0].y);
      continue;
    }
    for (const auto& piece : clip_polyline(pts, box)) {
      cairo_move_to(cr, piece[0].x, piece[0].y);
      for (std::size_t i = 1; i < piece.size(); ++i) cairo_line_to(cr, piece[i].x, piece[i].y);
    }
  }
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct PatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// An ARGB32 cairo surface holding a copy of the picture.
SurfacePtr image_surface(const Image& image) {
  // The signs are checked before the sizes are converted to unsigned for the product. Callers get
  // null for a picture that is empty, too large or short of pixels.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return nullptr;
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  // cairo may pad its rows, so the copy goes row by row with the stride in bytes rather than in
  // one block.
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                image.width, reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride));
  // cairo has to be told that the pixels were written behind its back, or it may go on using what
  // it held before.
  cairo_surface_mark_dirty(s.get());
  return s;
}

// The source of a paint: a colour, or a tiled cell (hatch or pattern).
void set_paint(cairo_t* cr, const Paint& paint) {
  // A pattern with pixels comes before a hatch. If no cell can be made of either, this stays null
  // and the plain colour is used.
  SurfacePtr cell;
  if (paint.pattern && !paint.pattern->pixels.empty()) {
    cell = image_surface(*paint.pattern);
  } else if (paint.hatch) {
    // The 64 pixels start as 0, fully transparent, so without a background colour the gaps of a
    // hatch leave what lies beneath.
    Image h{8, 8, std::vector<std::uint32_t>(64)};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        std::uint32_t& px = h.pixels[static_cast<std::size_t>(y * 8 + x)];
        if (hatch_pixel(*paint.hatch, x, y)) px = 0xFF000000 | (paint.color & 0xFFFFFF);
        else if (paint.background) px = 0xFF000000 | (*paint.background & 0xFFFFFF);
      }
    cell = image_surface(h);
  }
  if (!cell) {
    set_rgb(cr, paint.color);
    return;
  }
  // The pattern holds its own reference to the cell, and the context later holds one to the
  // pattern, so both owners may let go when this function returns.
  PatternPtr p(cairo_pattern_create_for_surface(cell.get()));
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p.get(), CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  const double ox = std::isfinite(paint.origin.x) ? paint.origin.x : 0;
  const double oy = std::isfinite(paint.origin.y) ? paint.origin.y : 0;
  // A pattern's matrix leads from the surface to the cell, hence the minus signs: with an origin
  // of x = 3, surface column 3 takes the cell's column 0.
  cairo_matrix_init_translate(&m, -ox, -oy);
  cairo_pattern_set_matrix(p.get(), &m);
  cairo_set_source(cr, p.get());
}

// Starts from no clip and narrows it step by step: first the union of the rectangles, then each
// path in turn. The antialias mode is put back at the end, since the fills that follow depend on
// it.
void apply_clip(cairo_t* cr, const Clip& clip, const Rect& box) {
  cairo_reset_clip(cr);
  const cairo_antialias_t aa = cairo_get_antialias(cr);
  // GDI clips to whole pixels.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // An absent list means no limit by rectangles. A list that is present but empty leaves an empty
  // path, and clipping to that shuts out everything.
  if (clip.rects) {
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (const auto& r : *clip.rects) {
      auto px = [](double v) { return std::clamp(std::floor(v + 0.5), -1e7, 1e7); };
      const double l = px(r.left), t = px(r.top), rr = px(r.right), b = px(r.bottom);
      // Empty and inverted rectangles are skipped, and so are those with a NaN edge, because the
      // comparison fails.
      if (rr > l && b > t) cairo_rectangle(cr, l, t, rr - l, b - t);
    }
    cairo_clip(cr);
  }
  for (const auto& p : clip.paths) {
    cairo_new_path(cr);
    cairo_set_fill_rule(cr, p.rule == FillRule::winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // Clips are never smoothed, so the edge shift is used here whatever the surface's own mode is.
    add_figures(cr, p.figures, kEdgeRule, true, box);
    cairo_clip(cr);
  }
  cairo_new_path(cr);
  cairo_set_antialias(cr, aa);
}

// The pixels a one-pixel line from a to b lights, end excluded: along its
// major axis one pixel per step, across it the grid point nearest the true
// line (halves towards the start). Only the steps from..to (inclusive) are
// visited, each with its index.
template <class Visit>
void line_pixels(long long x0, long long y0, long long x1, long long y1, long long from, long long to,
                 Visit visit) {
  const long long dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  // For equal coordinates the sign comes out as -1, which does no harm: the offset it multiplies
  // is then 0.
  const long long sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  const long long n = std::max(dx, dy);
  // Stopping at n - 1 leaves out the end pixel, and a line of no length visits nothing.
  for (long long i = std::max(from, 0LL); i <= std::min(to, n - 1); ++i) {
    long long x, y;
    // Coordinates within ±2^30 keep the products below 2^64.
    using U = unsigned long long;
    if (dx >= dy) {
      x = x0 + sx * i;
      // Adding n - 1 instead of n before dividing by 2n rounds exact halves down. From (0, 0) to
      // (4, 2), steps 0 to 3 give y = 0, 0, 1, 1, although the true line is at 0.5 and 1.5 on
      // steps 1 and 3.
      y = y0 + sy * static_cast<long long>((2 * U(i) * U(dy) + U(n) - 1) / (2 * U(n)));
    } else {
      y = y0 + sy * i;
      x = x0 + sx * static_cast<long long>((2 * U(i) * U(dx) + U(n) - 1) / (2 * U(n)));
    }
    visit(i, x, y);
  }
}

// The steps of a line from a to b (n of them) that come near the box
// [lo, hi_x] × [lo, hi_y]: first and last, or nothing.
std::optional<std::pair<long long, long long>> near_steps(double x0, double y0, double x1, double y1, long long n,
                                                          double lo, double hi_x, double hi_y) {
  // The same cut as for a polyline's segment, but the result is counted in steps along the line.
  // This spares a very long line the walk over pixels far from the surface.
  double t0 = 0, t1 = 1;
  const double d[2] = {x1 - x0, y1 - y0}, p0[2] = {x0, y0}, hi[2] = {hi_x, hi_y};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p0[k] < lo || p0[k] > hi[k]) return std::nullopt;
      continue;
    }
    double a = (lo - p0[k]) / d[k], b = (hi[k] - p0[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  if (t0 > t1) return std::nullopt;
  // One step more on each side makes up for rounding. A level line from x = -514 to 510, with
  // limits -2 and 102, gives steps 511 to 617. The result can fall outside 0 to n - 1; line_pixels
  // limits it again.
  return std::pair{static_cast<long long>(std::floor(t0 * n)) - 1, static_cast<long long>(std::ceil(t1 * n)) + 1};
}

}  // namespace

bool hatch_pixel(Hatch h, int x, int y) {
  // The mask repeats the cell every 8 pixels for negative coordinates as well: -1 becomes 7.
  x &= 7;
  y &= 7;
  switch (h) {
    case Hatch::horizontal: return y == 3;
    case Hatch::vertical: return x == 4;
    case Hatch::forward_diagonal: return x == y;
    case Hatch::backward_diagonal: return x + y == 7;
    case Hatch::cross: return x == 4 || y == 3;
    case Hatch::diagonal_cross: return x == y || x + y == 7;
  }
  return false;
}

Surface::Surface(int width, int height, bool antialias) : s_(std::make_unique<State>()) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    throw OverLimit("a drawing surface of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is outside 1 to " + std::to_string(kMaxSide) + " pixels a side");
  s_->target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // The surface is stored before its status is tested, so when this throws, the destructor of
  // State still releases it.
  if (cairo_surface_status(s_->target) != CAIRO_STATUS_SUCCESS)
    throw PlatformError("cairo could not make a surface of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
  s_->cr = cairo_create(s_->target);
  s_->antialias = antialias;
  cairo_set_antialias(s_->cr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  s_->width = width;
  s_->height = height;
}

// Defaulted here, where State is a complete type, because the owning pointer needs that to delete
// it.
Surface::~Surface() = default;
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;

Surface::State::~State() {
  drop_layer();
  if (cr) cairo_destroy(cr);
  if (target) cairo_surface_destroy(target);
}

// The pointers are cleared so that a second call does nothing and context() goes back to the
// target.
void Surface::State::drop_layer() {
  if (layer_cr) cairo_destroy(layer_cr);
  if (layer) cairo_surface_destroy(layer);
  layer_cr = nullptr;
  layer = nullptr;
}

// While a mix is open, drawing goes to the layer; otherwise straight to the target.
cairo_t* Surface::State::context() const { return layer_cr ? layer_cr : cr; }

int Surface::width() const { return s_->width; }
int Surface::height() const { return s_->height; }
bool Surface::antialias() const { return s_->antialias; }

// Works on the target even while a mix is open, and on all of it whatever the clip is. The save
// and restore bring the caller's clip back.
void Surface::clear(std::uint32_t rgb) {
  cairo_t* cr = s_->cr;
  cairo_save(cr);
  cairo_reset_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_rgb(cr, rgb);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Surface::set_clip(const Clip& clip) {
  // A copy is kept because a layer begun later has a context of its own, which starts without a
  // clip.
  s_->clip = clip;
  apply_clip(s_->cr, clip, s_->near_box(16));
  if (s_->layer_cr) apply_clip(s_->layer_cr, clip, s_->near_box(16));
}

void Surface::fill(const std::vector<Figure>& figures, FillRule rule, const Paint& paint) {
  cairo_t* cr = s_->context();
  cairo_new_path(cr);
  // The edge shift is for unsmoothed fills; smoothed ones keep their exact coordinates. Open
  // figures are closed here, as a fill needs areas.
  add_figures(cr, figures, s_->antialias ? 0 : kEdgeRule, true, s_->near_box(16));
  cairo_set_fill_rule(cr, rule == FillRule::winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  set_paint(cr, paint);
  cairo_fill(cr);
}

void Surface::fill_rects(const std::vector<Rect>& rects, const Paint& paint) {
  cairo_t* cr = s_->context();
  cairo_save(cr);
  // Rectangles cover whole pixels even on a smoothed surface. With edges at 0.5 and 2.4, rounded
  // to 1 and 2, just column 1 is filled.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  for (const auto& r : rects) {
    auto px = [](double v) { return std::clamp(std::floor(v + 0.5), -1e7, 1e7); };
    const double l = px(r.left), t = px(r.top), rr = px(r.right), b = px(r.bottom);
    if (rr > l && b > t) cairo_rectangle(cr, l, t, rr - l, b - t);
  }
  // All rectangles run the same way round, so under the winding rule overlaps add up and are
  // painted once instead of cancelling out.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  set_paint(cr, paint);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Surface::set_pixel(int x, int y, std::uint32_t rgb) {
  // Going through fill_rects makes the pixel obey the clip and land in the layer during a mix.
  fill_rects({{double(x), double(y), x + 1.0, y + 1.0}}, Paint{rgb});
}

void Surface::stroke(const std::vector<Figure>& figures, const Pen& pen) {
  cairo_t* cr = s_->context();
  if (pen.cosmetic && !s_->antialias) {
    // GDI's one-pixel lines: the pixels nearest the line, each segment's
    // last pixel left to the next one, dashes counted in pixels.
    std::vector<Rect> on, gaps;
    double total = 0;
    for (double d : pen.dashes) total += std::max(d, 0.0);
    // With fewer than two entries, or a pattern shorter than one pixel in total, the line is
    // solid.
    const bool dashed = pen.dashes.size() >= 2 && total >= 1;
    long long walked = 0;  // pixels of the figure so far: where the dash pattern is
    auto lit = [&](long long base, long long i, long long x, long long y) {
      if (x < 0 || y < 0 || x >= s_->width || y >= s_->height) return;
      bool is_on = true;
      if (dashed) {
        // With dashes of 3 and 2, pixel 4 has 3 taken off and stops at entry 1, a gap; pixel 7
        // wraps to 2 and stays in entry 0, a dash. Even entries are lit.
        double at = std::fmod(double(base + i), total);
        std::size_t k = 0;
        while (k < pen.dashes.size() && at >= std::max(pen.dashes[k], 0.0)) at -= std::max(pen.dashes[k++], 0.0);
        is_on = k % 2 == 0;
      }
      Rect r{double(x), double(y), x + 1.0, y + 1.0};
      if (is_on) on.push_back(r);
      else if (pen.gap_color) gaps.push_back(r);
    };
    auto grid = [](double v) {
      constexpr double kFar = double(1LL << 30);  // beyond what finite() lets through
      return static_cast<long long>(std::floor(std::clamp(v, -kFar, kFar) + 0.5));
    };
    for (const auto& f : figures) {
      std::vector<Point> pts;
      for (const auto& p : f.points)
        if (finite(p)) pts.push_back(p);
      // After closing, the last side runs back to the first point, so a closed figure leaves no
      // pixel out; an open one lacks its end pixel.
      if (pts.size() < 2) continue;
      if (f.closed) pts.push_back(pts.front());
      // Each figure starts the dash pattern afresh.
      walked = 0;
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const long long ax = grid(pts[i].x), ay = grid(pts[i].y), bx = grid(pts[i + 1].x), by = grid(pts[i + 1].y);
        const long long n = std::max(std::llabs(bx - ax), std::llabs(by - ay));
        // Only the steps near the surface are walked.
        if (auto steps = near_steps(double(ax), double(ay), double(bx), double(by), n, -2.0, s_->width + 2.0,
                                    s_->height + 2.0)) {
          const long long base = walked;
          line_pixels(ax, ay, bx, by, steps->first, steps->second,
                      [&](long long k, long long x, long long y) { lit(base, k, x, y); });
        }
        // The full length is added even when few or none of the segment's steps were visited, so
        // dashes stay in place on lines that run partly outside the surface.
        walked += n;
      }
    }
    // Each colour is one fill, so a pixel that several segments share is painted once in it.
    if (!on.empty()) fill_rects(on, Paint{pen.color});
    if (!gaps.empty()) fill_rects(gaps, Paint{*pen.gap_color});
    return;
  }
  cairo_save(cr);
  cairo_new_path(cr);
  // A pen wider than the surface's diagonal twice over covers all of it.
  const double w = pen.cosmetic ? 1.0 : std::clamp(pen.width, 1.0, 2.0 * (s_->width + s_->height) + 16);
  // The shift of 0.5 puts whole coordinates on pixel centres. The box grows with the width and the
  // miter limit, so that the ends made by cutting, and joins near them, lie out of sight: a width
  // of 4 with a limit of 10 gives a margin of 56.
  add_figures(cr, figures, 0.5, false, s_->near_box(w * std::max(1.0, std::min(pen.miter_limit, 1e3)) + 16));
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, pen.cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                         : pen.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, pen.join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                          : pen.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, std::clamp(pen.miter_limit, 1.0, 1e4));
  std::vector<double> dashes;
  bool usable = pen.dashes.size() >= 2;
  for (double d : pen.dashes) {
    // Written as a negation so that NaN fails as well. One bad entry discards the whole pattern
    // and the line is drawn solid.
    if (!(d >= 0) || d > 1e7) usable = false;
    dashes.push_back(d);
  }
  if (usable && pen.gap_color) {
    // The gaps first, as a solid line of the background colour.
    set_rgb(cr, *pen.gap_color);
    // The path is kept for the dashes drawn next. They are set after this stroke, as otherwise the
    // gap colour would be dashed too.
    cairo_stroke_preserve(cr);
  }
  if (usable) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  set_rgb(cr, pen.color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Surface::draw_image(const Image& image, Point origin, Point x_end, Point y_end, bool smooth, double alpha) {
  // The test on alpha is negated so that NaN is turned away along with zero and negative values.
  if (!finite(origin) || !finite(x_end) || !finite(y_end) || !(alpha > 0)) return;
  SurfacePtr pic = image_surface(image);
  if (!pic) return;
  cairo_matrix_t m;
  // Leads from picture pixels to the surface: (width, 0) lands on x_end and (0, height) on y_end.
  // A picture 100 wide from x = 10 to 210 gets a factor of 2, so its column 50 lands at x = 110.
  cairo_matrix_init(&m, (x_end.x - origin.x) / image.width, (x_end.y - origin.y) / image.width,
                    (y_end.x - origin.x) / image.height, (y_end.y - origin.y) / image.height, origin.x, origin.y);
  // Corners on one line leave no area and a matrix that has no inverse, so nothing is drawn.
  const double det = m.xx * m.yy - m.xy * m.yx;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return;
  // cairo asks for the way from the surface back to the picture, hence the inverse.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return;
  PatternPtr p(cairo_pattern_create_for_surface(pic.get()));
  cairo_pattern_set_matrix(p.get(), &m);
  cairo_pattern_set_filter(p.get(), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // Repeating the border pixels keeps smoothing from blending the picture's edges with
  // transparency.
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
  cairo_t* cr = s_->context();
  cairo_save(cr);
  // A picture covers whole pixels: those whose centres are inside its parallelogram.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  const Point far{x_end.x + y_end.x - origin.x, x_end.y + y_end.y - origin.y};
  add_figures(cr, {Figure{{origin, x_end, far, y_end}, true}}, 0, true, s_->near_box(16));
  // Narrows the caller's clip to the parallelogram, so the paint below can simply cover
  // everything. The restore at the end undoes it.
  cairo_clip(cr);
  cairo_set_source(cr, p.get());
  cairo_paint_with_alpha(cr, std::min(alpha, 1.0));
  cairo_restore(cr);
}

void Surface::gradient_rect(const GradientVertex& a, const GradientVertex& b, bool horizontal) {
  if (!finite(a.at) || !finite(b.at)) return;
  // Cut to the surface, the colours at the cut taken from the run between the corners.
  const Rect box = s_->near_box(16);
  // The corners may come in any order, so the sides are sorted here. The run of colours below uses
  // the unsorted values, to keep each colour at its own corner.
  const double l = std::max(std::min(a.at.x, b.at.x), box.left), r = std::min(std::max(a.at.x, b.at.x), box.right);
  const double t = std::max(std::min(a.at.y, b.at.y), box.top), btm = std::min(std::max(a.at.y, b.at.y), box.bottom);
  if (!(r > l && btm > t)) return;
  const double from = horizontal ? a.at.x : a.at.y, to = horizontal ? b.at.x : b.at.y;
  const double lo = horizontal ? l : t, hi = horizontal ? r : btm;
  auto colour_at = [&](double v, std::uint16_t ca, std::uint16_t cb) {
    // The position is measured on the uncut run: with corners at x = -1000 and 1000 and a cut at
    // -16, the first stop takes 984 / 2000 = 0.492 of the way between the colours.
    const double k = to == from ? 0 : std::clamp((v - from) / (to - from), 0.0, 1.0);
    return (ca + (double(cb) - ca) * k) / 65535.0;
  };
  // The run from `from` to `to`, cut to lo..hi in the order of the corners.
  const double p0 = from <= to ? lo : hi, p1 = from <= to ? hi : lo;
  PatternPtr p(horizontal ? cairo_pattern_create_linear(p0, 0, p1, 0) : cairo_pattern_create_linear(0, p0, 0, p1));
  cairo_pattern_add_color_stop_rgb(p.get(), 0, colour_at(p0, a.red, b.red), colour_at(p0, a.green, b.green),
                                   colour_at(p0, a.blue, b.blue));
  cairo_pattern_add_color_stop_rgb(p.get(), 1, colour_at(p1, a.red, b.red), colour_at(p1, a.green, b.green),
                                   colour_at(p1, a.blue, b.blue));
  // Rounding can move the rectangle's edge slightly past a stop; the pixels there take the end
  // colour.
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
  cairo_t* cr = s_->context();
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  // Each edge is rounded by itself, so two rectangles that share an edge inside the surface meet
  // without a gap or an overlap.
  cairo_rectangle(cr, std::floor(l + 0.5), std::floor(t + 0.5), std::floor(r + 0.5) - std::floor(l + 0.5),
                  std::floor(btm + 0.5) - std::floor(t + 0.5));
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
  cairo_restore(cr);
}

void Surface::gradient_triangle(const GradientVertex& a, const GradientVertex& b, const GradientVertex& c) {
  // A mesh with corners beyond what cairo's fixed point holds is left out.
  constexpr double kFar = 1e6;
  for (const auto* v : {&a, &b, &c})
    if (!finite(v->at) || std::fabs(v->at.x) > kFar || std::fabs(v->at.y) > kFar) return;
  PatternPtr p(cairo_pattern_create_mesh());
  // A patch may have fewer than four sides: cairo closes it back to the first point, which makes a
  // triangle of these three.
  cairo_mesh_pattern_begin_patch(p.get());
  cairo_mesh_pattern_move_to(p.get(), a.at.x, a.at.y);
  cairo_mesh_pattern_line_to(p.get(), b.at.x, b.at.y);
  cairo_mesh_pattern_line_to(p.get(), c.at.x, c.at.y);
  const std::array<const GradientVertex*, 3> v{&a, &b, &c};
  // Corners are numbered in the order in which the points were given, so v has to keep the order
  // a, b, c.
  for (unsigned i = 0; i < 3; ++i)
    cairo_mesh_pattern_set_corner_color_rgb(p.get(), i, v[i]->red / 65535.0, v[i]->green / 65535.0,
                                            v[i]->blue / 65535.0);
  cairo_mesh_pattern_end_patch(p.get());
  cairo_t* cr = s_->context();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, a.at.x, a.at.y);
  cairo_line_to(cr, b.at.x, b.at.y);
  cairo_line_to(cr, c.at.x, c.at.y);
  cairo_close_path(cr);
  cairo_set_source(cr, p.get());
  cairo_fill(cr);
  cairo_restore(cr);
}

void Surface::begin_mix() {
  // A mix that was begun and not ended is thrown away with all that was drawn into it.
  s_->drop_layer();
  // The new layer is wholly transparent, which is how end_mix tells untouched pixels from drawn
  // ones.
  s_->layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s_->width, s_->height);
  if (cairo_surface_status(s_->layer) != CAIRO_STATUS_SUCCESS) {
    // The failed layer is cleared before throwing. With layer_cr still null, later drawing goes to
    // the target and end_mix does nothing.
    cairo_surface_destroy(s_->layer);
    s_->layer = nullptr;
    throw PlatformError("cairo could not make a layer of " + std::to_string(s_->width) + " x " +
                        std::to_string(s_->height) + " pixels");
  }
  s_->layer_cr = cairo_create(s_->layer);
  cairo_set_antialias(s_->layer_cr, s_->antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // Puts the current clip on the layer, so that drawing during the mix is limited as it would be
  // on the target.
  apply_clip(s_->layer_cr, s_->clip, s_->near_box(16));
}

void Surface::end_mix(const Mix& mix) {
  if (!s_->layer) return;
  // Pending drawing has to reach both images before their memory is read and written directly.
  cairo_surface_flush(s_->layer);
  cairo_surface_flush(s_->target);
  const unsigned char* src = cairo_image_surface_get_data(s_->layer);
  unsigned char* dst = cairo_image_surface_get_data(s_->target);
  const int ss = cairo_image_surface_get_stride(s_->layer), ds = cairo_image_surface_get_stride(s_->target);
  for (int y = 0; y < s_->height; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * ss);
    auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * ds);
    for (int x = 0; x < s_->width; ++x) {
      const std::uint32_t px = in[x];
      const std::uint32_t a = px >> 24;
      // Coverage becomes a yes or no: a pixel less than half covered keeps the target's colour,
      // any other is mixed in full, so smoothed edges turn hard.
      if (a < 128) continue;
      std::uint32_t rgb = px & 0xFFFFFF;
      if (a < 255) {
        // The layer holds colours multiplied by alpha, while mix takes plain ones: at alpha 200 a
        // stored 100 becomes 100 * 255 / 200 = 127.
        auto un = [&](int shift) { return std::min<std::uint32_t>(255, ((px >> shift) & 0xFF) * 255 / a) << shift; };
        rgb = un(16) | un(8) | un(0);
      }
      // The target's top byte has no meaning in RGB24, so it is masked off on the way in and out.
      out[x] = mix(x, y, rgb, out[x] & 0xFFFFFF) & 0xFFFFFF;
    }
  }
  cairo_surface_mark_dirty(s_->target);
  // Ends the mix: without a layer, drawing goes to the target again.
  s_->drop_layer();
}

// A view into the target's own memory, not a copy: it must not outlive the surface, and later
// drawing changes it. What is drawn during a mix appears here after end_mix. Rows outside the
// surface give an empty span.
std::span<const std::uint32_t> Surface::row(int y) const {
  if (y < 0 || y >= s_->height) return {};
  cairo_surface_flush(s_->target);
  const unsigned char* data = cairo_image_surface_get_data(s_->target);
  const int stride = cairo_image_surface_get_stride(s_->target);
  return {reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride),
          static_cast<std::size_t>(s_->width)};
}

}  // namespace qp::platform::graphics

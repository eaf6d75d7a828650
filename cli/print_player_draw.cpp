// Shapes, paths and bitmaps of a played page.
#include <algorithm>
#include <climits>
#include <cmath>

#include "cli/print_dib.hpp"
#include "cli/print_player.hpp"

namespace qp::cli::print {

namespace {

// |v| for a size read from a file: INT32_MIN has no positive counterpart.
std::int32_t magnitude(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

// The raster operations that blt can carry out as a plain fill when a record brings no source
// picture.
constexpr std::uint32_t kPatCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;

// Converts page pixels to the sixteenths used for polygon points: 10.25 becomes 164. The clamp to
// 2^30 either way keeps the result within 32 bits.
std::int32_t sixteenth(double v) {
  return static_cast<std::int32_t>(std::clamp(std::llround(v * 16), -(1LL << 30), 1LL << 30));
}

// True when the figure is an axis-parallel rectangle; its box goes to out.
bool as_rectangle(const Figure& f, RectD& out) {
  if (f.points.size() != 4) return false;
  const auto& p = f.points;
  // The first test takes a horizontal first edge, the second a vertical one. Equality is exact, so
  // a slightly rotated rectangle goes out as a polygon.
  const bool a = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool b = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!a && !b) return false;
  // Points 0 and 2 are opposite corners in both cases.
  out = {std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
         std::max(p[0].y, p[2].y)};
  return true;
}

// Channels are 16 bits wide and the shift keeps their high byte; red ends up in the lowest byte of
// the result. Reds of 0xFF00 and 0 become 255 and 0 and average to 127. Indices outside the list
// are left out, and with none valid the result is 0.
std::uint32_t average_colour(const std::vector<emf::TriVertex>& v, std::initializer_list<std::uint32_t> idx) {
  std::uint32_t r = 0, g = 0, b = 0, n = 0;
  for (auto i : idx) {
    if (i >= v.size()) continue;
    r += v[i].red >> 8;
    g += v[i].green >> 8;
    b += v[i].blue >> 8;
    ++n;
  }
  if (n == 0) return 0;
  return (r / n) | (g / n) << 8 | (b / n) << 16;
}

}  // namespace

// Takes points in logical units and returns them in page pixels under the current transform.
std::vector<PointD> Player::logical_points(const std::vector<emf::PointL>& pts) const {
  std::vector<PointD> out;
  out.reserve(pts.size());
  for (const auto& p : pts) out.push_back(to_page(p));
  return out;
}

// Fills all the figures as one shape, so that overlaps and holes follow the fill mode. With a null
// brush, or when no fill is asked for, only the outline is drawn.
void Player::fill_figures(const std::vector<Figure>& figures, bool fill, bool stroke) {
  if (fill && !dc_.brush.null) {
    std::vector<std::int32_t> xs, ys, counts;
    for (const auto& f : figures) {
      // Fewer than three points enclose no area.
      if (f.points.size() < 3) continue;
      for (const auto& p : f.points) {
        xs.push_back(sixteenth(p.x));
        ys.push_back(sixteenth(p.y));
      }
      counts.push_back(static_cast<std::int32_t>(f.points.size()));
    }
    if (counts.empty()) return;
    sync_clip();
    const bool outline = stroke && !dc_.pen.null;
    RectD box;
    // fill_rect carries no pen colour, so this shorter form is used only when there is no outline
    // or when it has the colour of the fill.
    if (figures.size() == 1 && (!outline || dc_.pen.color == dc_.brush.color) &&
        as_rectangle(figures.front(), box)) {
      sink_.fill_rect(box.left, box.top, box.right, box.bottom, dc_.brush.color, clipped());
      return;
    }
    // Fill and outline go out in one call, with kNoPen standing for no outline. A fill mode other
    // than WINDING counts as alternate.
    sink_.fill_poly_polygon(xs, ys, counts, dc_.brush.color, outline ? dc_.pen.color : kNoPen,
                            dc_.fill_mode != emf::WINDING, clipped());
    return;
  }
  if (stroke) {
    // A filled figure is bounded on all sides, so its outline is closed too. Working on a copy
    // leaves the caller's figures as they were.
    std::vector<Figure> closed = figures;
    for (auto& f : closed) f.closed = true;
    stroke_figures(closed);
  }
}

void Player::stroke_figures(const std::vector<Figure>& figures) {
  if (dc_.pen.null) return;
  for (const auto& f : figures) {
    if (f.points.size() < 2) continue;
    // Called inside the loop so that the clip is sent only if something is drawn; repeats cost
    // just a comparison.
    sync_clip();
    // A single open segment keeps its full precision as doubles, while longer figures are rounded
    // to sixteenths of a pixel.
    if (!f.closed && f.points.size() == 2) {
      sink_.draw_line(f.points[0].x, f.points[0].y, f.points[1].x, f.points[1].y, dc_.pen.color,
                      clipped());
      continue;
    }
    std::vector<std::int32_t> xs, ys;
    for (const auto& p : f.points) {
      xs.push_back(sixteenth(p.x));
      ys.push_back(sixteenth(p.y));
    }
    sink_.draw_poly_figure(xs, ys, {static_cast<std::int32_t>(f.points.size())}, dc_.pen.color,
                           f.closed, false, clipped());
  }
}

// Only appends to the path. Callers test in_path_ first and draw the figure themselves when no
// path is open.
void Player::add_figure(Figure f) { path_.push_back(std::move(f)); }

bool Player::poly(const emf::PolyRecord& r) {
  using namespace emf;
  if (r.points.empty()) return false;
  const auto pts = logical_points(r.points);
  // Gives the open figure at the end of the path, or starts one at the current position. The
  // reference points into path_, so it must not be used after another figure is added.
  auto continue_from_position = [&]() -> Figure& {
    const PointD start = to_page(dc_.position.x, dc_.position.y);
    if (in_path_ && !path_.empty() && !path_.back().closed) return path_.back();
    path_.push_back({{start}, false});
    return path_.back();
  };
  switch (r.type) {
    case EMR_POLYGON: case EMR_POLYGON16: {
      Figure f{pts, true};
      if (in_path_) add_figure(std::move(f)); else fill_figures({f}, true, true);
      return true;
    }
    case EMR_POLYLINE: case EMR_POLYLINE16: {
      Figure f{pts, false};
      if (in_path_) add_figure(std::move(f)); else stroke_figures({f});
      return true;
    }
    case EMR_POLYBEZIER: case EMR_POLYBEZIER16: {
      Figure f{{pts[0]}, false};
      // The first point starts the curve and each further three make one segment: seven points
      // give segments at i = 1 and i = 4. Left-over points are ignored.
      for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
        flatten_bezier(f.points, f.points.back(), pts[i], pts[i + 1], pts[i + 2], tolerance());
      if (in_path_) add_figure(std::move(f)); else stroke_figures({f});
      return true;
    }
    case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO: case EMR_POLYLINETO16: {
      const bool bezier = r.type == EMR_POLYBEZIERTO || r.type == EMR_POLYBEZIERTO16;
      Figure local{{to_page(dc_.position.x, dc_.position.y)}, false};
      Figure& f = in_path_ ? continue_from_position() : local;
      if (bezier) {
        // Here the current position is the start, so the groups of three begin at index 0.
        for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
          flatten_bezier(f.points, f.points.back(), pts[i], pts[i + 1], pts[i + 2], tolerance());
      } else {
        f.points.insert(f.points.end(), pts.begin(), pts.end());
      }
      const auto& last = r.points.back();
      // Taken from the record and not from the converted points, because the position is kept in
      // logical units.
      dc_.position = {static_cast<double>(last.x), static_cast<double>(last.y)};
      if (!in_path_) stroke_figures({local});
      return true;
    }
    default: return false;
  }
}

bool Player::poly_poly(const emf::PolyPolyRecord& r) {
  using namespace emf;
  const bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
  std::vector<Figure> figures;
  std::size_t at = 0;
  for (auto n : r.counts) {
    // at never exceeds the number of points, so the subtraction cannot wrap. With 10 points and
    // counts 4 and 7, the second fails as 7 > 6. Nothing has been drawn or added to the path by
    // then, so such a record leaves no partial result.
    if (n > r.points.size() - at) return false;
    Figure f{{}, polygon};
    for (std::size_t i = 0; i < n; ++i) f.points.push_back(to_page(r.points[at + i]));
    at += n;
    figures.push_back(std::move(f));
  }
  if (figures.empty()) return false;
  if (in_path_) {
    for (auto& f : figures) add_figure(std::move(f));
  } else if (polygon) {
    fill_figures(figures, true, true);
  } else {
    stroke_figures(figures);
  }
  return true;
}

bool Player::poly_draw(const emf::PolyDrawRecord& r) {
  constexpr std::uint8_t kClose = 1, kLine = 2, kBezier = 4, kMove = 6;
  std::vector<Figure> figures;
  PointD current = to_page(dc_.position.x, dc_.position.y);
  const auto pts = logical_points(r.points);
  for (std::size_t i = 0; i < pts.size() && i < r.kinds.size(); ++i) {
    // The close bit can be combined with a line or curve kind: 3 is a line that also closes its
    // figure.
    const std::uint8_t kind = r.kinds[i] & ~kClose;
    // If the first point is not a move, the figure starts at the current position.
    if (kind == kMove || figures.empty()) figures.push_back({{kind == kMove ? pts[i] : current}, false});
    if (kind == kLine) {
      figures.back().points.push_back(pts[i]);
    } else if (kind == kBezier && i + 2 < pts.size()) {
      flatten_bezier(figures.back().points, figures.back().points.back(), pts[i], pts[i + 1], pts[i + 2],
                     tolerance());
      // A curve uses three entries. Stepping to the last of them makes the close test below read
      // that entry's flag.
      i += 2;
    }
    current = figures.back().points.back();
    // The index is limited because a curve can step past the end of a shorter list of kinds.
    if (r.kinds[std::min(i, r.kinds.size() - 1)] & kClose) figures.back().closed = true;
  }
  if (!r.points.empty()) {
    dc_.position = {static_cast<double>(r.points.back().x), static_cast<double>(r.points.back().y)};
  }
  if (in_path_) {
    for (auto& f : figures) add_figure(std::move(f));
  } else {
    stroke_figures(figures);
  }
  return !figures.empty();
}

// Builds the outline in logical units and transforms its points afterwards, so rotation and skew
// also bend ellipses and arcs correctly. The figure is then added to the path, filled or stroked.
bool Player::shape(const emf::Record& r) {
  using namespace emf;
  // The tolerance is in page pixels but the curves are computed in logical units. At 4 pixels per
  // unit, 0.25 becomes 0.0625 units. The lower bound prevents a division by zero when the
  // transform collapses.
  const double px_per_unit = std::max(std::abs(dc_.xf.length(1.0)), 1e-9);
  const double tol = tolerance() / px_per_unit;
  auto transformed = [&](const std::vector<PointD>& logical) {
    std::vector<PointD> out;
    out.reserve(logical.size());
    for (const auto& p : logical) out.push_back(to_page(p.x, p.y));
    return out;
  };
  auto pt = [](const PointL& p) { return PointD{static_cast<double>(p.x), static_cast<double>(p.y)}; };
  bool fill = true;
  Figure f;
  if (auto* rr = std::get_if<RectRecord>(&r)) {
    const auto& b = rr->rect;
    if (rr->type == EMR_RECTANGLE) {
      f = {transformed({{1.0 * b.left, 1.0 * b.top}, {1.0 * b.right, 1.0 * b.top},
                        {1.0 * b.right, 1.0 * b.bottom}, {1.0 * b.left, 1.0 * b.bottom}}), true};
    } else if (rr->type == EMR_ELLIPSE) {
      f = {transformed(ellipse_points(b.left, b.top, b.right, b.bottom, tol)), true};
    } else {
      return false;
    }
  } else if (auto* rr2 = std::get_if<RoundRectRecord>(&r)) {
    const auto& b = rr2->box;
    f = {transformed(round_rect_points(b.left, b.top, b.right, b.bottom, rr2->corner.x, rr2->corner.y, tol)),
         true};
  } else if (auto* a = std::get_if<ArcRecord>(&r)) {
    const auto& b = a->box;
    auto arc = arc_points(b.left, b.top, b.right, b.bottom, pt(a->start), pt(a->end), !dc_.arc_clockwise, tol);
    // With the centre as the last point, closing the figure draws both radii.
    if (a->type == EMR_PIE) arc.push_back({(b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0});
    if (a->type == EMR_ARCTO) {
      // The record draws a line from the current position to the start of the arc, then moves the
      // position to the arc's end.
      arc.insert(arc.begin(), dc_.position);
      dc_.position = arc.back();
    }
    // Chords and pies are closed and filled, the other arcs are open; the one flag serves for
    // both.
    fill = a->type == EMR_CHORD || a->type == EMR_PIE;
    f = {transformed(arc), fill};
  } else if (auto* aa = std::get_if<AngleArcRecord>(&r)) {
    constexpr double kDeg = 3.14159265358979323846 / 180;
    const double cx = aa->center.x, cy = aa->center.y, rad = aa->radius;
    const double a0 = aa->start_angle * kDeg, a1 = (aa->start_angle + aa->sweep_angle) * kDeg;
    // The sine is subtracted because y grows downwards while angles run counterclockwise: 90
    // degrees lies above the centre.
    const PointD s{cx + rad * std::cos(a0), cy - rad * std::sin(a0)};
    const PointD e{cx + rad * std::cos(a1), cy - rad * std::sin(a1)};
    // Starting with the current position gives the line that joins it to the arc.
    std::vector<PointD> arc{dc_.position};
    // At a full turn the start and end points coincide and no longer tell how far the arc goes, so
    // the whole ellipse is added.
    if (std::abs(aa->sweep_angle) >= 360) {
      arc.push_back(s);
      auto full = ellipse_points(cx - rad, cy - rad, cx + rad, cy + rad, tol);
      arc.insert(arc.end(), full.begin(), full.end());
    } else {
      auto part = arc_points(cx - rad, cy - rad, cx + rad, cy + rad, s, e, aa->sweep_angle >= 0, tol);
      arc.insert(arc.end(), part.begin(), part.end());
    }
    dc_.position = e;
    fill = false;
    f = {transformed(arc), false};
  } else if (auto* sp = std::get_if<SetPixelRecord>(&r)) {
    if (in_path_) return false;
    // A pixel is sent as the square of one logical unit, so it grows with the page scale. The
    // minimum and maximum below allow for flipped axes.
    const PointD p0 = to_page(sp->point.x, sp->point.y), p1 = to_page(sp->point.x + 1, sp->point.y + 1);
    sync_clip();
    sink_.fill_rect(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x),
                    std::max(p0.y, p1.y), sp->color & 0xFFFFFF, clipped());
    return true;
  } else {
    return false;
  }
  if (in_path_) {
    add_figure(std::move(f));
  } else if (fill) {
    fill_figures({f}, true, true);
  } else {
    stroke_figures({f});
  }
  return true;
}

bool Player::path_op(std::uint32_t type) {
  std::vector<Figure> figures;
  // Takes the figures out of the member, so the path is used up whatever is drawn from it.
  figures.swap(path_);
  in_path_ = false;
  if (figures.empty()) return false;
  if (type == emf::EMR_STROKEPATH) {
    // Stroking keeps each figure open or closed as recorded, whereas fill_figures closes them all.
    stroke_figures(figures);
  } else {
    fill_figures(figures, true, type == emf::EMR_STROKEANDFILLPATH);
  }
  return true;
}

void Player::draw_dib(const emf::Dib& dib, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                      std::int32_t sh, const RectD& target, bool bottom_up_source) {
  emf::DibHeader h;
  if (!emf::parse_dib_header(dib, h)) return;
  SourceRect src{sx, sy, sw, sh};
  // StretchDIBits counts source rows of a bottom-up picture from its bottom.
  if (bottom_up_source && h.height > 0 && sh > 0) {
    // Converts an offset from the bottom into one from the top: for height 100, sy 10 and sh 20
    // the first row is 100 - 30 = 70. The sum is done in 64 bits because values from the file
    // could overflow 32.
    const std::int64_t y = static_cast<std::int64_t>(h.height) - (static_cast<std::int64_t>(sy) + sh);
    src.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX));
  }
  const auto bmp = dib_for_sink(dib, src);
  if (!bmp) return;
  const double l = std::min(target.left, target.right), r = std::max(target.left, target.right);
  const double t = std::min(target.top, target.bottom), b = std::max(target.top, target.bottom);
  // A target less than half a pixel wide or high is not sent.
  if (r - l < 0.5 || b - t < 0.5) return;
  sync_clip();
  sink_.draw_bitmap(bmp->bit_count, bmp->width, bmp->height, bmp->bits, bmp->palette,
                    static_cast<std::int32_t>(std::lround(l)), static_cast<std::int32_t>(std::lround(t)),
                    static_cast<std::int32_t>(std::lround(r)), static_cast<std::int32_t>(std::lround(b)));
}

bool Player::blt(const emf::BltRecord& r) {
  if (in_path_) return false;
  const PointD a = to_page(r.x_dest, r.y_dest);
  // Widened before adding, so a large position plus a large size cannot overflow an integer. The
  // same is done for the other bitmap records.
  const PointD b = to_page(static_cast<double>(r.x_dest) + r.cx_dest, static_cast<double>(r.y_dest) + r.cy_dest);
  const RectD target{a.x, a.y, b.x, b.y};
  // Without a source picture only plain fills are possible. A pattern copy with a null brush falls
  // through to the skip.
  if (r.src.empty()) {
    std::uint32_t colour;
    if (r.rop == kPatCopy && !dc_.brush.null) colour = dc_.brush.color;
    else if (r.rop == kBlackness) colour = 0;
    else if (r.rop == kWhiteness) colour = 0xFFFFFF;
    else return false;
    sync_clip();
    sink_.fill_rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                    colour, clipped());
    return true;
  }
  // A source size of zero means the picture is copied at its destination size.
  const std::int32_t sw = r.cx_src ? r.cx_src : r.cx_dest, sh = r.cy_src ? r.cy_src : r.cy_dest;
  draw_dib(r.src, r.x_src, r.y_src, magnitude(sw), magnitude(sh), target, false);
  return true;
}

bool Player::stretch_dibits(const emf::StretchDibitsRecord& r) {
  if (in_path_ || r.dib.empty()) return false;
  const PointD a = to_page(r.x_dest, r.y_dest);
  const PointD b = to_page(static_cast<double>(r.x_dest) + r.cx_dest, static_cast<double>(r.y_dest) + r.cy_dest);
  draw_dib(r.dib, r.x_src, r.y_src, magnitude(r.cx_src), magnitude(r.cy_src), {a.x, a.y, b.x, b.y}, true);
  return true;
}

bool Player::set_dibits(const emf::SetDibitsRecord& r) {
  if (in_path_ || r.dib.empty()) return false;
  const PointD a = to_page(r.x_dest, r.y_dest);
  const PointD b = to_page(static_cast<double>(r.x_dest) + r.cx_src, static_cast<double>(r.y_dest) + r.cy_src);
  // Destination size equals source size, so the picture is placed one to one in logical units. The
  // source height of 0 keeps draw_dib from shifting the row offset.
  draw_dib(r.dib, 0, 0, 0, 0, {a.x, a.y, b.x, b.y}, true);
  return true;
}

bool Player::region_fill(const emf::RegionRecord& r) {
  if (in_path_) return false;
  std::uint32_t colour;
  if (r.type == emf::EMR_FILLRGN) {
    const BrushObject* brush = nullptr;
    // The record names its brush by handle without selecting it. An empty slot or another kind of
    // object gives a null pointer and the record is skipped.
    if (r.brush < objects_.size()) brush = std::get_if<BrushObject>(&objects_[r.brush]);
    if (!brush || brush->null) return false;
    colour = brush->color;
  } else if (r.type == emf::EMR_PAINTRGN && !dc_.brush.null) {
    colour = dc_.brush.color;
  } else {
    return false;
  }
  sync_clip();
  for (const auto& rect : r.region.rects) {
    // These rectangles have exclusive edges, while device_rect_to_page adds one to right and
    // bottom. Taking one off first cancels that: right 100 goes in as 99 and comes out as 100
    // times the scale.
    const RectD box = device_rect_to_page({rect.left, rect.top, rect.right - 1, rect.bottom - 1});
    sink_.fill_rect(box.left, box.top, box.right, box.bottom, colour, clipped());
  }
  return !r.region.rects.empty();
}

bool Player::gradient(const emf::GradientFillRecord& r) {
  if (in_path_) return false;
  sync_clip();
  const auto& v = r.vertices;
  // In this mode three indices make a triangle; in the other modes two make a rectangle. Each
  // shape gets the average colour of its corners as a solid fill.
  if (r.mode == 2) {
    for (std::size_t i = 0; i + 2 < r.indices.size(); i += 3) {
      Figure f{{}, true};
      // A bad index drops its corner, and fill_figures then ignores the figure for having fewer
      // than three points.
      for (std::size_t k = 0; k < 3; ++k)
        if (r.indices[i + k] < v.size()) f.points.push_back(to_page(v[r.indices[i + k]].x, v[r.indices[i + k]].y));
      // fill_figures takes its colour from dc_.brush, so the brush is swapped for the call and
      // must be put back for the records that follow.
      const BrushObject keep = dc_.brush;
      dc_.brush = {false, average_colour(v, {r.indices[i], r.indices[i + 1], r.indices[i + 2]})};
      fill_figures({f}, true, false);
      dc_.brush = keep;
    }
    return true;
  }
  for (std::size_t i = 0; i + 1 < r.indices.size(); i += 2) {
    const auto a = r.indices[i], b = r.indices[i + 1];
    if (a >= v.size() || b >= v.size()) continue;
    // The two vertices are opposite corners in no fixed order, so the edges are sorted for the
    // call.
    const PointD p = to_page(v[a].x, v[a].y), q = to_page(v[b].x, v[b].y);
    sink_.fill_rect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y),
                    average_colour(v, {a, b}), clipped());
  }
  return true;
}

}  // namespace qp::cli::print

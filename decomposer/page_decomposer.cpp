// The page decomposer: a sink of the playback core that turns each drawing
// record, with the state the core resolved, into the driver's primitives.
#include "decomposer/page_decomposer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "decomposer/sink_bitmap.hpp"
#include "engine/metafile_player.hpp"
#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp::decomposer {

namespace {

namespace emf = platform::emf;
using mfp::MfpFigure;
using mfp::MfpPoint;

// The raster operations blt() can draw without a source picture, each as a plain filled rectangle.
constexpr std::uint32_t kPatCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;

// Proportions of a typical text face, in ems: without the font's own
// metrics, these place the cell's top from a baseline or bottom reference.
constexpr double kAscent = kTypicalAscent, kDescent = 0.212, kAverageAdvance = 0.5;
// Cell height to em height for fonts asked for by cell height.
constexpr double kEmPerCell = 0.87;

// Serves as clip bounds and as a picture's target. A target may arrive with left and right or top
// and bottom swapped; draw_dib puts them in order.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// |v| for a size read from a file: INT32_MIN has no positive counterpart.
std::int32_t magnitude(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

// Mean colour of the vertices named by idx, passing over indices beyond the list; 0 if none is
// left. Channels are 16 bits wide and the high byte is kept: reds of 0xFF00 and 0 give 255 and 0,
// so 127. Red ends up in the lowest byte and blue in the third.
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

// Receives the records from the player and calls the sink. draw, path and clip_changed each store
// the player first, as the helpers reach the drawing state through it. Clip and font are sent
// lazily: sync_clip and sync_font compare with what went out last, so a new drawing method has to
// call sync_clip before its first sink call.
class Decomposer final : public mfp::PlaybackSink {
 public:
  Decomposer(const PageSetup& page, DrawingSink& sink) : sink_(sink), page_(page) {
    // A driver starts every page with the page as its clip.
    sink_.set_clip_rect(0, 0, page_.width, page_.height);
  }

  bool draw(mfp::MetafilePlayer& player, const emf::Record& r, std::uint32_t type) override;
  bool path(mfp::MetafilePlayer& player, std::uint32_t type) override;
  // Just marks the clip as stale; several clip changes between two drawings thus lead to one
  // comparison and at most one call to the sink.
  void clip_changed(mfp::MetafilePlayer& player) override {
    player_ = &player;
    clip_stale_ = true;
  }

 private:
  // The current pen and brush as the driver's solid colours.
  bool pen_null() const { return dc().pen.pen.Style == TPenStyle::psClear; }
  // Dropping the top byte also keeps a pen colour apart from kNoPen: white becomes 0xFFFFFF, not
  // 0xFFFFFFFF.
  std::uint32_t pen_color() const { return static_cast<std::uint32_t>(dc().pen.pen.Color) & 0xFFFFFF; }
  bool brush_null() const { return dc().brush.brush.Style == TBrushStyle::bsClear; }
  std::uint32_t brush_color() const { return static_cast<std::uint32_t>(dc().brush.brush.Color) & 0xFFFFFF; }
  const mfp::MfpDcState& dc() const { return player_->dc(); }
  bool clipped() const { return !dc().clip.whole_page(); }

  void sync_clip();
  void sync_font(double em, std::int32_t angle);
  void fill_figures(const std::vector<MfpFigure>& figures, bool stroke, std::uint32_t colour);
  void stroke_figures(const std::vector<MfpFigure>& figures);
  bool shape(const emf::Record& r, std::uint32_t type);
  bool text(const emf::TextRun& run, bool wide);
  bool blt(const emf::BltRecord& r);
  bool stretch_dibits(const emf::StretchDibitsRecord& r);
  bool set_dibits(const emf::SetDibitsRecord& r);
  bool region_fill(const emf::RegionRecord& r);
  bool gradient(const emf::GradientFillRecord& r);
  void draw_dib(const emf::Dib& dib, SourceRect src, const Box& target);

  DrawingSink& sink_;
  PageSetup page_;
  mfp::MetafilePlayer* player_ = nullptr;
  std::optional<Box> sent_clip_;  // none: the page, sent by the constructor
  bool clip_stale_ = false;       // the clip changed since it was last compared
  // All that set_font and set_font_style are given. A field added here counts in the defaulted
  // comparison, but must also join one of the two group tests in sync_font, or its change would be
  // recorded without being sent.
  struct FontKey {
    std::u16string face;
    std::uint8_t charset = 0;
    std::uint32_t color = 0, back = 0;
    std::int32_t height = 0;
    char bold = ' ', italic = ' ', underline = ' ';
    std::int32_t angle = 0;
    bool operator==(const FontKey&) const = default;
  };
  std::optional<FontKey> sent_font_;
};

void Decomposer::sync_clip() {
  if (!clip_stale_) return;
  clip_stale_ = false;
  // The driver's clip is one rectangle: the bounds of the clip.
  std::optional<Box> want;
  if (auto b = dc().clip.bounds()) want = Box{b->left, b->top, b->right, b->bottom};
  // Two absent boxes count as equal, as do two boxes with the same four edges, compared before
  // rounding.
  const bool same = sent_clip_.has_value() == want.has_value() &&
                    (!want || (sent_clip_->left == want->left && sent_clip_->top == want->top &&
                               sent_clip_->right == want->right && sent_clip_->bottom == want->bottom));
  if (same) return;
  if (want) {
    // Converting a double outside the target's range to an integer is undefined, so the edges are
    // limited first. Rounding outwards keeps partly covered pixels inside: 10.4 to 20.2 becomes 10
    // to 21.
    auto whole = [](double v) { return static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)); };
    sink_.set_clip_rect(whole(std::floor(want->left)), whole(std::floor(want->top)), whole(std::ceil(want->right)),
                        whole(std::ceil(want->bottom)));
  } else {
    sink_.set_clip_rect(0, 0, page_.width, page_.height);
  }
  sent_clip_ = want;
}

// Fills all figures in one polygon call, so that the fill mode can work across them, as for a hole
// inside a shape. Figures of fewer than three points are left out, and if none remains nothing is
// sent.
void Decomposer::fill_figures(const std::vector<MfpFigure>& figures, bool stroke, std::uint32_t colour) {
  const PolygonLists lists = polygon_lists(figures, 3);
  if (lists.empty()) return;
  sync_clip();
  const bool outline = stroke && !pen_null();
  // The rectangle call has no outline of its own, so it is used for a single figure without an
  // outline or with one in the fill colour.
  if (figures.size() == 1 && (!outline || pen_color() == colour)) {
    if (const auto box = axis_rectangle(figures.front().points)) {
      sink_.fill_rect(box->left, box->top, box->right, box->bottom, colour, clipped());
      return;
    }
  }
  sink_.fill_poly_polygon(lists.xs, lists.ys, lists.counts, colour, outline ? pen_color() : kNoPen,
                          dc().fill_mode != emf::WINDING, clipped());
}

// Strokes each figure with its own call, because the sink joins all points of an open call into
// one polyline and would link separate figures.
void Decomposer::stroke_figures(const std::vector<MfpFigure>& figures) {
  if (pen_null()) return;
  for (const auto& f : figures) {
    if (f.points.size() < 2) continue;
    sync_clip();
    // draw_line takes device pixels, whereas append_figure converts the points to sixteenths for
    // the polygon call.
    if (!f.closed && f.points.size() == 2) {
      sink_.draw_line(f.points[0].x, f.points[0].y, f.points[1].x, f.points[1].y, pen_color(), clipped());
      continue;
    }
    PolygonLists one;
    append_figure(one, f.points);
    sink_.draw_poly_figure(one.xs, one.ys, one.counts, pen_color(), f.closed, false, clipped());
  }
}

bool Decomposer::path(mfp::MetafilePlayer& player, std::uint32_t type) {
  player_ = &player;
  // Other path records draw nothing and count as handled. An empty path, in contrast, is reported
  // as not drawn.
  if (type != emf::EMR_FILLPATH && type != emf::EMR_STROKEPATH && type != emf::EMR_STROKEANDFILLPATH) return true;
  const auto& figures = player.path();
  if (figures.empty()) return false;
  if (type == emf::EMR_STROKEPATH) {
    stroke_figures(figures);
  } else if (!brush_null()) {
    fill_figures(figures, type == emf::EMR_STROKEANDFILLPATH, brush_color());
  } else if (type == emf::EMR_STROKEANDFILLPATH) {
    // With a clear brush, stroke-and-fill comes down to the outline. Filling would have closed
    // open figures, so a copy is closed before stroking; the player's own path stays as it is.
    std::vector<MfpFigure> closed = figures;
    for (auto& f : closed) f.closed = true;
    stroke_figures(closed);
  }
  return true;
}

bool Decomposer::shape(const emf::Record& r, std::uint32_t type) {
  if (player_->in_path()) return true;  // the core keeps the figures for the path
  if (type == emf::EMR_SETPIXELV) {
    const auto& sp = std::get<emf::SetPixelRecord>(r);
    // The pixel is drawn as a square of one logical unit, so at four page pixels per unit it
    // covers 4 by 4. The corners are sorted below since the mapping may flip an axis.
    const MfpPoint p0 = player_->to_page(sp.point.x, sp.point.y);
    const MfpPoint p1 = player_->to_page(sp.point.x + 1.0, sp.point.y + 1.0);
    sync_clip();
    sink_.fill_rect(std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y),
                    sp.color & 0xFFFFFF, clipped());
    return true;
  }
  const auto s = player_->shape_of(r, type);
  if (!s) return false;
  // Open shapes are stroked as they are. Filled ones go to fill_figures with their outline or,
  // under a clear brush, are closed and stroked, much as path() does.
  if (!s->filled) {
    stroke_figures(s->figures);
  } else if (!brush_null()) {
    fill_figures(s->figures, true, brush_color());
  } else {
    std::vector<MfpFigure> closed = s->figures;
    for (auto& f : closed) f.closed = true;
    stroke_figures(closed);
  }
  return true;
}

void Decomposer::draw_dib(const emf::Dib& dib, SourceRect src, const Box& target) {
  const auto bmp = dib_for_sink(dib, src);
  if (!bmp) return;
  const double l = std::min(target.left, target.right), r = std::max(target.left, target.right);
  const double t = std::min(target.top, target.bottom), b = std::max(target.top, target.bottom);
  // Skips targets under half a pixel wide or high. Written as negated comparisons so that a NaN
  // extent, for which every comparison is false, is skipped as well.
  if (!(r - l >= 0.5) || !(b - t >= 0.5)) return;
  auto whole = [](double v) { return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9))); };
  sync_clip();
  sink_.draw_bitmap(bmp->bit_count, bmp->width, bmp->height, bmp->bits, bmp->palette, whole(l), whole(t), whole(r),
                    whole(b));
}

bool Decomposer::blt(const emf::BltRecord& r) {
  if (player_->in_path()) return false;
  const MfpPoint a = player_->to_page(r.x_dest, r.y_dest);
  // The sum is made in double, since corner plus extent could overflow 32 bits.
  const MfpPoint b = player_->to_page(static_cast<double>(r.x_dest) + r.cx_dest, static_cast<double>(r.y_dest) + r.cy_dest);
  // Without a source picture the operation alone decides the colour. A pattern copy under a clear
  // brush falls through to the final else and is reported as not drawn.
  if (r.src.empty()) {
    std::uint32_t colour;
    if (r.rop == kPatCopy && !brush_null()) colour = brush_color();
    else if (r.rop == kBlackness) colour = 0;
    else if (r.rop == kWhiteness) colour = 0xFFFFFF;
    else return false;
    sync_clip();
    sink_.fill_rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), colour,
                    clipped());
    return true;
  }
  // A source extent of 0 means the record gave none, and the destination extent stands in. Signs
  // are dropped by magnitude().
  const std::int32_t sw = r.cx_src ? r.cx_src : r.cx_dest, sh = r.cy_src ? r.cy_src : r.cy_dest;
  draw_dib(r.src, {r.x_src, r.y_src, magnitude(sw), magnitude(sh), false}, {a.x, a.y, b.x, b.y});
  return true;
}

bool Decomposer::stretch_dibits(const emf::StretchDibitsRecord& r) {
  if (player_->in_path() || r.dib.empty()) return false;
  const MfpPoint a = player_->to_page(r.x_dest, r.y_dest);
  const MfpPoint b = player_->to_page(static_cast<double>(r.x_dest) + r.cx_dest, static_cast<double>(r.y_dest) + r.cy_dest);
  // StretchDIBits counts source rows of a bottom-up picture from its bottom.
  draw_dib(r.dib, {r.x_src, r.y_src, magnitude(r.cx_src), magnitude(r.cy_src), true}, {a.x, a.y, b.x, b.y});
  return true;
}

bool Decomposer::set_dibits(const emf::SetDibitsRecord& r) {
  if (player_->in_path() || r.dib.empty()) return false;
  const MfpPoint a = player_->to_page(r.x_dest, r.y_dest);
  // The target takes its size from the source extent, counted in logical units from the
  // destination corner.
  const MfpPoint b = player_->to_page(static_cast<double>(r.x_dest) + r.cx_src, static_cast<double>(r.y_dest) + r.cy_src);
  draw_dib(r.dib, {0, 0, 0, 0, true}, {a.x, a.y, b.x, b.y});
  return true;
}

bool Decomposer::region_fill(const emf::RegionRecord& r) {
  if (player_->in_path()) return false;
  std::uint32_t colour;
  if (r.type == emf::EMR_FILLRGN) {
    // EMR_FILLRGN names its own brush by handle, which may be unknown or belong to another kind of
    // object; both leave brush null. EMR_PAINTRGN uses the current brush instead.
    const auto obj = player_->object(r.brush);
    const auto* brush = obj ? std::get_if<mfp::MfpBrush>(&*obj) : nullptr;
    if (!brush || brush->brush.Style == TBrushStyle::bsClear) return false;
    colour = static_cast<std::uint32_t>(brush->brush.Color) & 0xFFFFFF;
  } else if (r.type == emf::EMR_PAINTRGN && !brush_null()) {
    colour = brush_color();
  } else {
    return false;
  }
  sync_clip();
  for (const auto& rect : r.region.rects) {
    // Region rectangles are device pixels, right and bottom excluded.
    const MfpPoint a = player_->device_to_page(rect.left, rect.top);
    const MfpPoint b = player_->device_to_page(rect.right, rect.bottom);
    sink_.fill_rect(a.x, a.y, b.x, b.y, colour, clipped());
  }
  return !r.region.rects.empty();
}

// Draws each triangle (mode 2) or rectangle (other modes) in one flat colour, the average of its
// corners. The pen plays no part.
bool Decomposer::gradient(const emf::GradientFillRecord& r) {
  if (player_->in_path()) return false;
  sync_clip();
  const auto& v = r.vertices;
  if (r.mode == 2) {
    // The bound stops before an incomplete triple: seven indices make two triangles. An index
    // beyond the vertices leaves its triangle with fewer than three points, and fill_figures then
    // drops it.
    for (std::size_t i = 0; i + 2 < r.indices.size(); i += 3) {
      MfpFigure f{{}, true};
      for (std::size_t k = 0; k < 3; ++k)
        if (r.indices[i + k] < v.size())
          f.points.push_back(player_->to_page(v[r.indices[i + k]].x, v[r.indices[i + k]].y));
      fill_figures({f}, false, average_colour(v, {r.indices[i], r.indices[i + 1], r.indices[i + 2]}));
    }
    return true;
  }
  // Indices come in pairs of opposite corners, and a leftover last one is ignored. Here a bad
  // index has to be tested directly, because both corners are read at once.
  for (std::size_t i = 0; i + 1 < r.indices.size(); i += 2) {
    const auto a = r.indices[i], b = r.indices[i + 1];
    if (a >= v.size() || b >= v.size()) continue;
    const MfpPoint p = player_->to_page(v[a].x, v[a].y), q = player_->to_page(v[b].x, v[b].y);
    sink_.fill_rect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y),
                    average_colour(v, {a, b}), clipped());
  }
  return true;
}

// Limits the em to between 1 and 1e6 before it becomes the integer height, then sends whichever of
// the two groups of settings differs from the last key.
void Decomposer::sync_font(double em, std::int32_t angle) {
  const auto& f = dc().font.log;
  FontKey key{f.face_name.empty() ? std::u16string(u"Arial") : f.face_name,
              f.char_set,
              dc().text_color,
              dc().bk_color,
              std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(std::min(em, 1e6)))),
              f.weight >= 600 ? 'b' : ' ',
              f.italic ? 'i' : ' ',
              f.underline ? 'u' : ' ',
              angle};
  if (sent_font_ && *sent_font_ == key) return;
  if (!sent_font_ || sent_font_->face != key.face || sent_font_->charset != key.charset ||
      sent_font_->color != key.color || sent_font_->back != key.back || sent_font_->height != key.height)
    sink_.set_font(key.face, key.charset, key.color, key.back, key.height);
  if (!sent_font_ || sent_font_->bold != key.bold || sent_font_->italic != key.italic ||
      sent_font_->underline != key.underline || sent_font_->angle != key.angle)
    sink_.set_font_style(key.bold, key.italic, key.underline, key.angle);
  sent_font_ = key;
}

// Places one run and sends it with its font. The steps build on each other: decode, find the em,
// sum the advances, step back to the cell corner, then clip, background, font and text.
bool Decomposer::text(const emf::TextRun& run, bool wide) {
  if (player_->in_path()) return false;
  const auto& font = dc().font.log;
  std::u16string chars = run.text;
  if (!wide || chars.empty()) {
    if (run.ansi.empty() && chars.empty()) return false;
    if (!run.ansi.empty()) {
      const unsigned cp = platform::codepage::charset_to_code_page(font.char_set);
      chars = platform::codepage::to_utf16(run.ansi, cp);
    }
  }
  if (chars.empty()) return false;
  const bool glyphs = wide && (run.options & emf::ETO_GLYPH_INDEX) != 0;

  const auto& xf = dc().transform;
  const bool update_cp = (dc().text_align & emf::TA_UPDATECP) != 0;
  // Under TA_UPDATECP the run starts at the current position and its own reference point is
  // ignored.
  const MfpPoint ref = update_cp ? player_->to_page(dc().position.x, dc().position.y)
                                 : player_->to_page(run.reference.x, run.reference.y);

  // Kept above zero because the position update divides by it.
  const double unit_x = std::max(std::abs(xf.unit_x()), 1e-9);
  // The sign of the height selects its meaning: -50 at a scale of 2 is an em of 100, while +50 is
  // a cell of 100 and so an em of 87.
  double em = std::abs(xf.length(font.height));
  if (font.height == 0) em = page_.dpi / 6.0;  // 12 points
  else if (font.height > 0) em *= kEmPerCell;

  // Advances along the baseline, page pixels.
  std::vector<double> advances;
  const bool pdy = (run.options & emf::ETO_PDY) != 0;
  const std::size_t step = pdy ? 2 : 1;
  // Needs a full set of advances, two entries per character with ETO_PDY. Otherwise advances stays
  // empty, the width is an estimate and the sink gets no positions.
  if (run.dx.size() >= chars.size() * step) {
    for (std::size_t i = 0; i < chars.size(); ++i) advances.push_back(run.dx[i * step] * unit_x);
  }
  double width = 0;
  for (double a : advances) width += a;
  if (advances.empty()) width = kAverageAdvance * em * static_cast<double>(chars.size());

  const std::int32_t angle = font.escapement / 10;
  const double rad = angle * std::numbers::pi / 180;
  const double ux = std::cos(rad), uy = -std::sin(rad);  // along the baseline
  const double dx = std::sin(rad), dy = std::cos(rad);   // down the cell
  double along = 0, down = 0;
  // The masks pick the horizontal bits (6) and the vertical bits (24). Left and top alignment
  // match no case and leave both offsets at 0.
  const std::uint32_t h = dc().text_align & 6, v = dc().text_align & 24;
  if (h == emf::TA_CENTER) along = width / 2;
  else if (h == emf::TA_RIGHT) along = width;
  if (v == emf::TA_BASELINE) down = kAscent * em;
  else if (v == emf::TA_BOTTOM) down = (kAscent + kDescent) * em;
  // At 90 degrees the baseline runs up the page and the cell's down direction points right, so a
  // baseline offset moves x and leaves y alone.
  const double x = ref.x - along * ux - down * dx;
  const double y = ref.y - along * uy - down * dy;
  // Tested before the current position, clip or font is touched, so a refused run leaves no trace.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;

  if (update_cp && !advances.empty())
    player_->dc().position.x += width / unit_x * (h == emf::TA_RIGHT ? -1 : 1);

  sync_clip();
  // The background goes out before the text, which would otherwise be covered by it.
  if ((run.options & emf::ETO_OPAQUE) && !(run.options & emf::ETO_NO_RECT)) {
    const MfpPoint a = player_->to_page(run.rect.left, run.rect.top);
    const MfpPoint b = player_->to_page(run.rect.right, run.rect.bottom);
    if (a.x != b.x && a.y != b.y)
      sink_.fill_rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                      dc().bk_color, clipped());
  }
  sync_font(em, angle);

  auto whole = [](double d) { return static_cast<std::int32_t>(std::lround(std::clamp(d, -1e9, 1e9))); };
  std::vector<std::int32_t> positions;
  if (!advances.empty()) {
    positions.reserve(chars.size());
    // Summing in double and rounding each position keeps a long run within half a pixel of its
    // true places.
    double at = x;
    for (double a : advances) {
      positions.push_back(whole(at));
      at += a;
    }
  }
  sink_.text_out(whole(x), whole(y), chars, positions, glyphs);
  return true;
}

bool Decomposer::draw(mfp::MetafilePlayer& player, const emf::Record& r, std::uint32_t type) {
  player_ = &player;
  if (auto* t = std::get_if<emf::TextOutRecord>(&r)) return text(t->run, t->type == emf::EMR_EXTTEXTOUTW);
  if (auto* t = std::get_if<emf::PolyTextOutRecord>(&r)) {
    bool any = false;
    // text() stands left of the || so that each run is drawn even after an earlier one has
    // succeeded.
    for (const auto& run : t->runs) any = text(run, t->type == emf::EMR_POLYTEXTOUTW) || any;
    return any;
  }
  if (auto* t = std::get_if<emf::SmallTextOutRecord>(&r)) {
    // Small text is recast as an ordinary run. It has no advances, so its width is estimated, and
    // it is passed as wide because its text is already UTF-16.
    emf::TextRun run;
    run.reference = t->reference;
    run.options = t->options & ~emf::ETO_SMALL_CHARS;
    run.text = t->text;
    return text(run, true);
  }
  if (auto* b = std::get_if<emf::BltRecord>(&r)) return blt(*b);
  if (auto* b = std::get_if<emf::StretchDibitsRecord>(&r)) return stretch_dibits(*b);
  if (auto* b = std::get_if<emf::SetDibitsRecord>(&r)) return set_dibits(*b);
  if (auto* g = std::get_if<emf::RegionRecord>(&r)) return region_fill(*g);
  if (auto* g = std::get_if<emf::GradientFillRecord>(&r)) return gradient(*g);
  // Whatever is not text, picture, region or gradient is left to shape(), which returns false if
  // the player finds no figure in it.
  return shape(r, type);
}

}  // namespace

// Plays the metafile once through a Decomposer made for this page. Constructing it already sends
// the page clip, so the sink must be ready by then. Without a readable header nothing reaches the
// sink.
PlayResult play_emf_page(std::span<const std::uint8_t> bytes, const PageSetup& page, DrawingSink& sink) {
  PlayResult result;
  const auto header = emf::read_header(bytes);
  if (!header) {
    result.error = "no EMF header";
    return result;
  }
  const mfp::MfpDevice device = mfp::MetafilePlayer::device_of(*header);
  mfp::MetafilePlayer::Options options;
  // Page resolution over the recording device's resolution: 1920 pixels across 508 mm are 96 dpi,
  // so a 600 dpi page is scaled by 6.25.
  options.scale_x = page.dpi / (device.width_px / (device.width_mm / 25.4));
  options.scale_y = page.dpi / (device.height_px / (device.height_mm / 25.4));
  Decomposer decomposer(page, sink);
  mfp::MetafilePlayer player;
  const auto played = player.play(bytes, decomposer, options);
  result.records = played.records;
  result.skipped = played.skipped();
  // A fatal error fills in the message, but the record counts and whatever was already drawn
  // remain.
  if (played.fatal) result.error = played.fatal->message;
  return result;
}

std::optional<FrameInches> emf_frame_inches(std::span<const std::uint8_t> bytes) {
  const auto header = emf::read_header(bytes);
  if (!header) return std::nullopt;
  const auto& f = header->frame;
  // The frame is in hundredths of a millimetre, 2540 to the inch: a width of 21000 is about 8.27
  // inches. Converting to double first keeps the subtraction from overflowing.
  return FrameInches{(double(f.right) - f.left) / 2540.0, (double(f.bottom) - f.top) / 2540.0};
}

}  // namespace qp::decomposer

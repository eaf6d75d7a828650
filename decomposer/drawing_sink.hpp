#pragma once
// What a printer driver's graphics engine hands to the conversion library:
// the primitives of the library's drawing entry points, in device pixels of
// the job's resolution (polygon points in 1/16 device pixel).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qp::decomposer {

inline constexpr std::uint32_t kNoPen = 0xFFFFFFFFu;  // fill without an outline

// The ascent of a typical text face, in ems: without the font's own
// metrics, it places a character cell's top from the baseline.
inline constexpr double kTypicalAscent = 0.905;

// A device coordinate in the polygon calls' 1/16 pixel, within the range
// the calls carry; 0 for what is not a number.
inline std::int32_t sixteenth(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::llround(std::clamp(v, -1e12, 1e12) * 16), -(1LL << 30), 1LL << 30));
}

// The point lists of the polygon calls: each figure's points in 1/16
// device pixel, and the number of points of each figure.
struct PolygonLists {
  std::vector<std::int32_t> xs, ys, counts;
  bool empty() const { return counts.empty(); }
};

// Adds one figure's points (anything with x and y in device pixels).
template <class Points>
void append_figure(PolygonLists& out, const Points& points) {
  for (const auto& p : points) {
    out.xs.push_back(sixteenth(p.x));
    out.ys.push_back(sixteenth(p.y));
  }
  out.counts.push_back(static_cast<std::int32_t>(points.size()));
}

// The figures of at least min_points points, as polygon lists.
template <class Figures>
PolygonLists polygon_lists(const Figures& figures, std::size_t min_points) {
  PolygonLists out;
  for (const auto& f : figures)
    if (f.points.size() >= min_points) append_figure(out, f.points);
  return out;
}

struct DeviceBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The box of four points that make an axis-parallel rectangle, which the
// rectangle call draws exactly; none for any other figure. Coordinates
// within `tolerance` of each other count as the same.
template <class Points>
std::optional<DeviceBox> axis_rectangle(const Points& p, double tolerance = 0) {
  if (p.size() != 4) return std::nullopt;
  const auto same = [tolerance](double u, double v) { return u == v || std::abs(u - v) <= tolerance; };
  const bool a = same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) && same(p[3].x, p[0].x);
  const bool b = same(p[0].x, p[1].x) && same(p[1].y, p[2].y) && same(p[2].x, p[3].x) && same(p[3].y, p[0].y);
  if (!a && !b) return std::nullopt;
  return DeviceBox{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                   std::max(p[0].y, p[2].y)};
}

class DrawingSink {
 public:
  virtual ~DrawingSink() = default;

  virtual void start_page() = 0;
  virtual void set_clip_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom) = 0;
  virtual void set_font(const std::u16string& face, std::uint8_t charset, std::uint32_t text_color,
                        std::uint32_t back_color, std::int32_t height) = 0;
  // 'b', 'i', 'u' or ' ' for each style; angle in degrees counter-clockwise.
  virtual void set_font_style(char bold, char italic, char underline, std::int32_t angle) = 0;
  // (x, y): top-left corner of the run's first character cell. positions:
  // absolute x of each character, or empty. glyph_indices: text holds glyph
  // ids of the current font.
  virtual void text_out(std::int32_t x, std::int32_t y, const std::u16string& text,
                        const std::vector<std::int32_t>& positions, bool glyph_indices) = 0;
  virtual void draw_line(double x1, double y1, double x2, double y2, std::uint32_t color,
                         bool clip) = 0;
  virtual void fill_rect(double left, double top, double right, double bottom,
                         std::uint32_t color, bool clip) = 0;
  // Points in 1/16 device pixel; pen_color kNoPen: no outline.
  virtual void fill_poly_polygon(const std::vector<std::int32_t>& xs,
                                 const std::vector<std::int32_t>& ys,
                                 const std::vector<std::int32_t>& counts, std::uint32_t fill_color,
                                 std::uint32_t pen_color, bool alternate, bool clip) = 0;
  // Points in 1/16 device pixel. closed false: one open polyline of all the
  // points; true: counts.size() polygons, filled or outlined.
  virtual void draw_poly_figure(const std::vector<std::int32_t>& xs,
                                const std::vector<std::int32_t>& ys,
                                const std::vector<std::int32_t>& counts, std::uint32_t color,
                                bool closed, bool fill, bool clip) = 0;
  // An uncompressed bottom-up DIB of 1, 4, 8 or 24 bits per pixel with rows
  // padded to 4 bytes; palette: 4 bytes (red, green, blue, 0) per entry.
  virtual void draw_bitmap(std::int32_t bit_count, std::int32_t width, std::int32_t height,
                           const std::vector<std::uint8_t>& bits,
                           const std::vector<std::uint8_t>& palette, std::int32_t left,
                           std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
};

}  // namespace qp::decomposer

#pragma once
// A drawing surface of pixels with GDI's pixel rules, drawn with cairo:
// figures filled and stroked with GDI pens and brushes (solid, hatched,
// pattern), a clip of rectangles and paths that is always pixel-exact,
// glyphs of font files, pictures placed on any parallelogram, alpha blends
// and gradient fills. Operations GDI does on pixels (raster operations,
// mix modes) are done through a mix layer: what is drawn between
// begin_mix() and end_mix() is combined with the pixels below by a function
// of the caller's.
//
// Pixels are 0x00RRGGBB (no alpha: a 24-bit bitmap of GDI's); pictures are
// 0xAARRGGBB with premultiplied alpha, rows from the top.
//
// Coordinates are surface pixels with (0, 0) the top-left corner of the
// top-left pixel. Fills cover the pixels whose centres lie inside the
// figures; strokes run along pixel centres, so a one-pixel line from (0, 0)
// to (10, 0) lights pixels 0 to 10 of row 0, as GDI's pens do.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qp::platform::graphics {

struct Point {
  double x = 0, y = 0;
};

struct Figure {
  std::vector<Point> points;
  bool closed = false;
};

enum class FillRule { alternate, winding };

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB premultiplied, rows from the top
};

// GDI's six hatch styles, 8 by 8 pixels aligned to the brush origin.
enum class Hatch { horizontal, vertical, forward_diagonal, backward_diagonal, cross, diagonal_cross };

// Whether pixel (x, y) of a hatch's cell (0..7 each) is on one of its lines.
bool hatch_pixel(Hatch hatch, int x, int y);

struct Paint {
  std::uint32_t color = 0;                  // solid fill, or the hatch lines
  std::optional<Hatch> hatch;
  std::optional<std::uint32_t> background;  // between hatch lines; none leaves the pixels
  std::shared_ptr<const Image> pattern;     // tiled from the origin (wins over colour and hatch)
  Point origin;                             // brush origin
};

enum class LineCap { round, square, flat };
enum class LineJoin { round, bevel, miter };

struct Pen {
  std::uint32_t color = 0;
  double width = 1;     // pixels; ignored when cosmetic
  bool cosmetic = true; // one pixel wide whatever the width
  LineCap cap = LineCap::round;
  LineJoin join = LineJoin::round;
  double miter_limit = 10;
  std::vector<double> dashes;  // on, off, … in pixels; empty: solid
  std::optional<std::uint32_t> gap_color;  // the gaps between dashes, when opaque
};

struct ClipPath {
  std::vector<Figure> figures;
  FillRule rule = FillRule::alternate;
};

// The clip: rectangles (absent: the whole surface) intersected with paths.
struct Clip {
  std::optional<std::vector<Rect>> rects;
  std::vector<ClipPath> paths;
};

struct Glyph {
  std::uint32_t index = 0;  // glyph index in the face
  double x = 0, y = 0;      // origin on the baseline
};

// A face of a font file; bold and italic drawn by the rasteriser when the
// file lacks them.
struct FontFile {
  std::filesystem::path file;
  int index = 0;
  bool embolden = false;
  bool slant = false;
};

// A corner of a gradient: position and 16-bit channels.
struct GradientVertex {
  Point at;
  std::uint16_t red = 0, green = 0, blue = 0;
};

// Called for each pixel a mix layer covers: the pixel's place, what was drawn
// there and what the surface held; returns the new pixel.
using Mix = std::function<std::uint32_t(int x, int y, std::uint32_t drawn, std::uint32_t below)>;

class Surface {
 public:
  // Throws OverLimit for sizes cairo cannot hold, PlatformError when cairo fails.
  Surface(int width, int height, bool antialias);
  ~Surface();
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const;
  int height() const;
  bool antialias() const;

  // Every pixel set, the clip ignored.
  void clear(std::uint32_t rgb);
  void set_clip(const Clip& clip);

  void fill(const std::vector<Figure>& figures, FillRule rule, const Paint& paint);
  void stroke(const std::vector<Figure>& figures, const Pen& pen);
  // Rectangles of pixels (a region), filled without smoothing.
  void fill_rects(const std::vector<Rect>& rects, const Paint& paint);
  void set_pixel(int x, int y, std::uint32_t rgb);

  // Glyphs at `em` pixels per em, the baseline turned by `angle` radians
  // (counter-clockwise on the page), `x_scale` widening the glyphs.
  void draw_glyphs(const FontFile& font, double em, double angle, double x_scale,
                   const std::vector<Glyph>& glyphs, std::uint32_t rgb);

  // The picture onto the parallelogram whose corners are `origin` (the
  // picture's top-left), `x_end` (top-right) and `y_end` (bottom-left);
  // `smooth` interpolates, otherwise the nearest pixel is taken. `alpha`
  // (0..1) scales the picture's own alpha.
  void draw_image(const Image& image, Point origin, Point x_end, Point y_end, bool smooth,
                  double alpha = 1);

  // Gradients of GDI's GradientFill: a rectangle between two corners,
  // shaded left to right (horizontal) or top to bottom, and a triangle
  // shaded between its three corners.
  void gradient_rect(const GradientVertex& a, const GradientVertex& b, bool horizontal);
  void gradient_triangle(const GradientVertex& a, const GradientVertex& b, const GradientVertex& c);

  // Drawing after begin_mix() goes to a layer; end_mix() hands each pixel the
  // layer covers (at least half, or wholly without smoothing) to the mix and
  // drops the layer. Layers do not nest: begin_mix() on an open layer restarts it.
  void begin_mix();
  void end_mix(const Mix& mix);

  // The pixels of a row (0x00RRGGBB).
  std::span<const std::uint32_t> row(int y) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace qp::platform::graphics

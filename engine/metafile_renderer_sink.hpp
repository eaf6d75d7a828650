#pragma once
// The pixel renderer's sink of the playback core: each drawing record, with
// the state the core resolved, becomes calls of a drawing surface. Shapes,
// paths and regions are in metafile_renderer_shapes.cpp, text in
// metafile_renderer_text.cpp, pictures and raster operations in
// metafile_renderer_bitmaps.cpp.
#include <cstdint>
#include <vector>

#include "engine/metafile_dib.hpp"
#include "engine/metafile_player.hpp"
#include "platform/graphics/surface.hpp"

namespace qp::mfp {

namespace graphics = platform::graphics;

// Windows colour 0x00BBGGRR to the surface's 0x00RRGGBB and back.
constexpr std::uint32_t surface_rgb(std::uint32_t bgr) {
  return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

class RendererSink final : public PlaybackSink {
 public:
  // The surface holds the page's rows from band_top on.
  RendererSink(graphics::Surface& surface, int band_top) : surface_(surface), band_top_(band_top) {}

  bool draw(MetafilePlayer& player, const platform::emf::Record& record, std::uint32_t type) override;
  bool path(MetafilePlayer& player, std::uint32_t type) override;
  void clip_changed(MetafilePlayer& player) override;
  void moved(MetafilePlayer& player) override;

 private:
  // The corners of a picture's place on the page: its top-left, top-right and bottom-left.
  struct Corners {
    MfpPoint origin, x_end, y_end;
  };

  // ---- shapes, paths, regions
  bool shape(MetafilePlayer& player, const platform::emf::Record& record, std::uint32_t type);
  bool region(MetafilePlayer& player, const platform::emf::Record& record, std::uint32_t type);
  bool gradient(MetafilePlayer& player, const platform::emf::Record& record);
  bool flood_fill(MetafilePlayer& player, const platform::emf::Record& record);
  // Fills (with the brush) and strokes (with the pen) figures of the page,
  // through the state's mix mode.
  void paint(const MfpDcState& dc, const std::vector<MfpFigure>& figures, bool fill, bool stroke);
  // Runs the drawing through the mix mode of the state (R2_ codes).
  template <class Draw>
  void mixed(const MfpDcState& dc, Draw draw);
  graphics::Paint brush_paint(const MfpDcState& dc, const MfpBrush& brush) const;
  graphics::Pen pen_of(const MfpDcState& dc) const;
  // The brush's pixel at a surface pixel, as raster operations see it.
  std::uint32_t pattern_at(const MfpDcState& dc, int x, int y) const;
  graphics::Point brush_origin() const { return {0, -double(band_top_)}; }
  std::vector<graphics::Rect> page_rects(MetafilePlayer& player, const platform::emf::Region& region) const;
  graphics::Clip clip_of(const MfpClip& clip) const;

  // ---- text
  bool text(MetafilePlayer& player, const platform::emf::Record& record, std::uint32_t type);
  void text_run(MetafilePlayer& player, const platform::emf::TextRun& run, bool wide);

  // ---- pictures
  bool bitmap(MetafilePlayer& player, const platform::emf::Record& record, std::uint32_t type);
  Corners corners(MetafilePlayer& player, double x, double y, double cx, double cy) const;
  // Draws the picture onto the corners with the raster operation.
  void blit(const MfpDcState& dc, const MfpBitmap& picture, const Corners& at, std::uint32_t rop);
  // A raster operation without a source over the parallelogram.
  void pattern_blit(const MfpDcState& dc, const Corners& at, std::uint32_t rop);

  graphics::Surface& surface_;
  int band_top_ = 0;
  double text_advance_ = 0;  // how far TA_UPDATECP text moved from the current position, page pixels
};

}  // namespace qp::mfp

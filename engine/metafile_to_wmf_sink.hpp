#pragma once
// The playback sink of the EMF → WMF conversion (see metafile_to_wmf.hpp).
// It keeps what the Windows metafile's device context holds (selected
// objects, colours, modes, the clip's saved state) and writes a record only
// when a drawing record needs something else. Its parts:
//   metafile_to_wmf.cpp           objects, clipping, shapes, paths, regions
//   metafile_to_wmf_text.cpp      text
//   metafile_to_wmf_pictures.cpp  blits, DIBs, gradients
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/metafile_dib.hpp"
#include "engine/metafile_player.hpp"
#include "engine/metafile_to_wmf.hpp"
#include "platform/fonts/reverse_cmap.hpp"
#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_records.hpp"

namespace qp::mfp::wmf_out {

namespace wmf = platform::wmf;

inline constexpr std::uint16_t kMmAnisotropicMode = 8;

// A coordinate or length in whole units, held to the 16 bits of the format.
std::int16_t s16(double v);
wmf::ColorRef color_ref(TColor c);

// META_CREATEREGION of the rectangles (whole units); nullopt when the
// region does not fit one record.
std::optional<wmf::GenericRecord> region_record(const std::vector<MfpRect>& rects);

// What the Windows metafile's device context holds, as GDI starts it.
struct WmfDc {
  std::optional<std::uint16_t> pen, brush, font;  // object slots
  TColor text_color = 0x000000, bk_color = 0xFFFFFF;
  std::uint16_t bk_mode = 2, text_align = 0, fill_mode = 1, rop2 = 13, stretch_mode = 1;
};

class WmfSink final : public PlaybackSink {
 public:
  explicit WmfSink(EmfToWmfResult& result) : result_(result) {}

  std::vector<wmf::Body> records;

  bool draw(MetafilePlayer& player, const platform::emf::Record& record, std::uint32_t type) override;
  bool path(MetafilePlayer& player, std::uint32_t type) override;
  void clip_changed(MetafilePlayer&) override { clip_dirty_ = true; }
  void moved(MetafilePlayer&) override { position_.reset(); }

 private:
  // ---- objects
  std::uint16_t create(wmf::Body body);
  void remove(std::uint16_t slot);
  bool referenced(std::uint16_t slot) const;
  void release_unused();
  void need(std::optional<std::uint16_t> WmfDc::*which, const wmf::Body& body);
  wmf::Body pen_body(const MfpPen& pen, const MfpTransform& t) const;
  const wmf::Body& brush_body(const TBrush& brush);
  void need_pen(const MfpPen& pen, const MfpTransform& t);
  void need_null_pen();
  void need_brush(const TBrush& brush);
  void need_solid_brush(TColor color);
  // ---- device-context values
  void need_mode(std::uint16_t WmfDc::*which, wmf::Function f, std::uint16_t value);
  void need_color(TColor WmfDc::*which, wmf::Function f, TColor value);
  void need_background(const MfpDcState& dc);
  void prepare(MetafilePlayer& player);  // the clip and the raster operation
  void apply_clip(MetafilePlayer& player);
  // ---- shapes
  static std::vector<wmf::PointS> units(const std::vector<MfpPoint>& pts);
  void polygons(const std::vector<MfpFigure>& figures);
  void polylines(const std::vector<MfpFigure>& figures);
  void figures(MetafilePlayer& player, const std::vector<MfpFigure>& figs, bool fill, bool stroke);
  bool shape(MetafilePlayer& player, const platform::emf::Record& r, std::uint32_t type);
  bool region_fill(MetafilePlayer& player, const platform::emf::RegionRecord& r);
  bool comment(const platform::emf::CommentRecord& c);
  // ---- text
  bool text(MetafilePlayer& player, const platform::emf::Record& r, std::uint32_t type);
  void text_run(MetafilePlayer& player, const platform::emf::TextRun& run, bool wide);
  std::u16string glyph_text(const MfpDcState& dc, const std::u16string& glyphs);
  // ---- pictures
  bool picture(MetafilePlayer& player, const platform::emf::Record& r, std::uint32_t type);
  bool gradient(MetafilePlayer& player, const platform::emf::GradientFillRecord& g);
  // The picture drawn into the parallelogram o, ox (top-right), oy (bottom-left).
  void place(MetafilePlayer& player, MfpBitmap pic, MfpPoint o, MfpPoint ox, MfpPoint oy, std::uint32_t rop);
  void pattern_blit(MetafilePlayer& player, MfpPoint o, MfpPoint ox, MfpPoint oy, std::uint32_t rop);
  void stretch(std::uint32_t rop, const wmf::RectS& dest, std::int16_t src_w, std::int16_t src_h,
               std::vector<std::uint8_t> dib);

  // Counts a record the format cannot carry; false (the player counts it too).
  bool drop(std::uint32_t type);
  void approximate(std::uint32_t type) { ++result_.approximated[type]; }

  EmfToWmfResult& result_;
  std::vector<std::optional<wmf::Body>> slots_;  // the create record of each live object
  WmfDc dc_;
  std::optional<WmfDc> saved_;  // the state saved before the clip
  MfpClip applied_clip_;
  bool clip_dirty_ = false;
  bool emf_plus_only_ = false;
  std::optional<MfpPoint> position_;  // the player's position the WMF's was last set to
  std::optional<std::pair<TBrush, wmf::Body>> brush_cache_;
  platform::fonts::ReverseCmapCache cmaps_;
};

}  // namespace qp::mfp::wmf_out

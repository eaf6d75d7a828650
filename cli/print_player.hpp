/*
 * Replays the records of an EMF page against a copy of the GDI drawing state and sends the results
 * to a DrawingSink. State records change dc_ or the object table; drawing records are converted
 * from logical units to page pixels and sent. Between the begin and end of a path, figures gather
 * in path_ until a later record uses them up. The sink keeps its own clip, so the last one sent is
 * remembered and sync_clip has to run before a primitive.
 */
#pragma once
// The GDI state machine behind play_emf_page (see print_decomposer.hpp).
// print_player.cpp: state, objects, transforms, clip and the record dispatch;
// print_player_draw.cpp: shapes, paths and bitmaps; print_player_text.cpp: text.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/print_decomposer.hpp"
#include "cli/print_geometry.hpp"
#include "engine/twMfpTransform.hpp"
#include "platform/metafile/emf_records.hpp"

namespace qp::cli::print {

namespace emf = qp::platform::emf;

struct RectD {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct PenObject {
  bool null = false;
  std::uint32_t color = 0;
  double width = 0;  // logical units
};
struct BrushObject {
  bool null = false;
  std::uint32_t color = 0xFFFFFF;
};
using GdiObject = std::variant<std::monostate, PenObject, BrushObject, emf::LogFontW>;

// Curves are stored as the line points they were flattened to, so no curve data is left here.
struct Figure {
  std::vector<PointD> points;  // page pixels
  bool closed = false;
};

// This is what SAVEDC copies and RESTOREDC brings back. The path, the object table and the record
// of what the sink was sent lie outside it and survive a restore.
struct DcState {
  mfp::MfpTransform xf;
  PenObject pen;
  BrushObject brush;
  emf::LogFontW font;
  std::uint32_t text_color = 0, bk_color = 0xFFFFFF;
  std::uint32_t text_align = 0;
  std::uint32_t fill_mode = emf::ALTERNATE;
  bool arc_clockwise = false;
  PointD position;                // logical
  // Empty means the whole page, not an empty area.
  std::optional<RectD> clip;      // page pixels
};

class Player {
 public:
  Player(const emf::HeaderRecord& header, const PageSetup& page, DrawingSink& sink);
  // False when the record had nothing to send (counted as skipped).
  bool play(const emf::Record& r);

 private:
  // print_player.cpp
  PointD to_page(double x, double y) const;
  PointD to_page(emf::PointL p) const { return to_page(p.x, p.y); }
  RectD device_rect_to_page(const emf::RectL& r) const;
  double tolerance() const { return 0.25; }  // page pixels
  void select(std::uint32_t handle);
  void intersect_clip(const RectD& r);
  void sync_clip();
  bool clipped() const { return dc_.clip.has_value(); }

  // print_player_draw.cpp
  void fill_figures(const std::vector<Figure>& figures, bool fill, bool stroke);
  void stroke_figures(const std::vector<Figure>& figures);
  void add_figure(Figure f);  // to the path, or drawn at once outside one
  bool poly(const emf::PolyRecord& r);
  bool poly_poly(const emf::PolyPolyRecord& r);
  bool poly_draw(const emf::PolyDrawRecord& r);
  bool shape(const emf::Record& r);
  bool path_op(std::uint32_t type);
  bool blt(const emf::BltRecord& r);
  bool stretch_dibits(const emf::StretchDibitsRecord& r);
  bool set_dibits(const emf::SetDibitsRecord& r);
  bool region_fill(const emf::RegionRecord& r);
  bool gradient(const emf::GradientFillRecord& r);
  void draw_dib(const emf::Dib& dib, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                std::int32_t sh, const RectD& target, bool bottom_up_source);
  std::vector<PointD> logical_points(const std::vector<emf::PointL>& pts) const;

  // print_player_text.cpp
  bool text(const emf::TextRun& run, bool wide, std::uint32_t graphics_mode);
  void sync_font(double em, std::int32_t angle);

  DrawingSink& sink_;
  PageSetup page_;
  // Separate per axis, because the recording device may have different resolutions across and
  // down.
  double scale_x_ = 1, scale_y_ = 1;  // page pixels per recording-device pixel
  mfp::MfpDevice device_;
  DcState dc_;
  std::vector<DcState> saved_;
  // Indexed by handle; a slot that is unused or deleted holds monostate.
  std::vector<GdiObject> objects_;
  bool in_path_ = false;
  std::vector<Figure> path_;
  // Has meaning only while clip_sent_ is true; empty then stands for the whole page.
  std::optional<RectD> sent_clip_;
  bool clip_sent_ = false;
  // The defaulted comparison covers all fields, so a field added here takes part in it by itself.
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

}  // namespace qp::cli::print

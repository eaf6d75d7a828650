#pragma once
// A metafile canvas: GDI-style drawing calls recorded as EMF records, with
// the header (bounds, frame, reference device, counts) filled in at the end.
// Output is deterministic: the same calls always give the same bytes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/emf_records.hpp"

namespace qp::platform::emf {

struct ReferenceDevice {
  std::int32_t width_px = 1920, height_px = 1080;  // a 96-dpi screen
  std::int32_t width_mm = 508, height_mm = 286;
};

struct CanvasSetup {
  ReferenceDevice device;
  std::optional<RectL> frame;  // picture frame in .01 mm; from the drawing's bounds when absent
  std::u16string description;  // "Application\0Title\0\0" by convention; may be empty
};

// A setup whose reference device and picture frame are those of the given
// metafile's header, so that its records can be appended unchanged.
CanvasSetup adopt_setup(const HeaderRecord& header);

class MetafileCanvas {
 public:
  explicit MetafileCanvas(CanvasSetup setup = {});

  // Objects. Create calls return the handle (lowest free index from 1, reused after
  // delete). select_object takes a handle or a StockObject. Unknown handles throw
  // std::invalid_argument.
  std::uint32_t create_pen(const LogPen& pen);
  std::uint32_t create_brush(const LogBrush& brush);
  std::uint32_t create_font(const LogFontW& font);
  void select_object(std::uint32_t handle);
  void delete_object(std::uint32_t handle);

  // Device-context state.
  void set_map_mode(std::uint32_t mode);
  void set_window_org(PointL p);
  void set_window_ext(SizeL s);
  void set_viewport_org(PointL p);
  void set_viewport_ext(SizeL s);
  void set_world_transform(const XForm& x);
  void modify_world_transform(const XForm& x, std::uint32_t mode);
  void save_dc();
  void restore_dc(std::int32_t which);  // negative: relative to the newest saved state
  void set_text_color(ColorRef c);
  void set_bk_color(ColorRef c);
  void set_bk_mode(std::uint32_t mode);
  void set_text_align(std::uint32_t align);
  void set_poly_fill_mode(std::uint32_t mode);

  // Paths.
  void begin_path();
  void end_path();
  void close_figure();
  void abort_path();
  void fill_path();
  void stroke_path();
  void stroke_and_fill_path();

  // Clipping. An empty rectangle list with RGN_COPY resets the clip.
  void intersect_clip_rect(const RectL& r);
  // The path built (ended) becomes the clip, combined by mode (RGN_*).
  void select_clip_path(std::uint32_t mode);
  void exclude_clip_rect(const RectL& r);
  void select_clip_region(const std::vector<RectL>& rects, std::uint32_t mode);

  // Drawing (logical coordinates). Point lists use the 16-bit records when every
  // point fits in 16 bits.
  void move_to(PointL p);
  void line_to(PointL p);
  void rectangle(const RectL& r);
  void ellipse(const RectL& r);
  void polygon(const std::vector<PointL>& pts);
  void polyline(const std::vector<PointL>& pts);
  void poly_polygon(const std::vector<std::vector<PointL>>& polys);
  void poly_bezier(const std::vector<PointL>& pts);
  void round_rect(const RectL& r, SizeL corner);
  // Arc, chord and pie: the bounding box, then the start and end points of the arc.
  void arc(const RectL& box, PointL start, PointL end);
  void chord(const RectL& box, PointL start, PointL end);
  void pie(const RectL& box, PointL start, PointL end);
  // Text: options ETO_*; rect used with ETO_OPAQUE/ETO_CLIPPED; dx one advance per
  // character, or (dx, dy) pairs with ETO_PDY; glyph indices with ETO_GLYPH_INDEX.
  void ext_text_out(PointL ref, std::uint32_t options, std::optional<RectL> rect,
                    const std::u16string& text, const std::vector<std::int32_t>& dx = {});
  void stretch_dibits(const RectL& dest /* x, y, cx, cy */, const RectL& src /* x, y, cx, cy */,
                      const Dib& dib, std::uint32_t rop = SRCCOPY,
                      std::uint32_t usage = DIB_RGB_COLORS);
  void gdi_comment(std::span<const std::uint8_t> data);

  // Takes over the records of another enhanced metafile (its header and end
  // record dropped) as if it were played here with the device context in its
  // default state. The records are copied as they stand, so they are meant
  // for a canvas with the same reference device (see adopt_setup). They run
  // inside a saved device context that is restored afterwards: their own
  // saves and restores are counted and may not reach outside; their objects
  // get free handles of this canvas and whatever they leave is deleted. The
  // picture's bounds grow by the metafile's bounds. Copying stops at the
  // first damaged record; returns the number of records copied.
  std::size_t append_metafile(std::span<const std::uint8_t> emf);

  // Appends EMR_EOF, completes the header and returns the metafile. The canvas
  // records nothing more afterwards (std::logic_error).
  std::vector<std::uint8_t> finish();
  // finish(), then writes the bytes to the file (std::runtime_error on failure).
  void save(const std::filesystem::path& path);

 private:
  struct State {
    std::uint32_t map_mode = MM_TEXT;
    PointL window_org, viewport_org;
    SizeL window_ext{1, 1}, viewport_ext{1, 1};
    XForm world;
    std::int32_t font_height = 0;
    std::uint32_t text_align = 0;
    PointL position;  // current position, logical units
  };
  struct Bounds {
    double l = 0, t = 0, r = -1, b = -1;
    bool empty = true;
    void add(double x, double y);
    void add(const Bounds& o);
    RectL rect() const;  // inclusive device pixels; (0,0,-1,-1) when empty
  };

  void add(const Record& r);
  void add_raw(std::span<const std::uint8_t> record);
  void reset_dc_defaults();
  void check_open() const;
  std::uint32_t allocate(std::uint32_t kind);
  void to_device(double x, double y, double& dx, double& dy) const;
  Bounds device_bounds(const std::vector<PointL>& pts) const;
  void drew(const Bounds& b);  // adds to the picture's bounds or, inside a path, the path's
  void poly(std::uint32_t type32, std::uint32_t type16, const std::vector<PointL>& pts);
  void path_fill(std::uint32_t type);

  CanvasSetup setup_;
  std::vector<std::uint8_t> out_;
  std::uint32_t records_ = 0;
  std::vector<std::uint32_t> handles_;  // kind per handle index (0 free); index 0 unused
  std::vector<std::int32_t> font_heights_;  // per handle, for text bounds
  std::uint32_t max_handle_ = 0;
  State state_;
  std::vector<State> saved_;
  Bounds picture_, path_;
  bool in_path_ = false;
  bool finished_ = false;
};

}  // namespace qp::platform::emf

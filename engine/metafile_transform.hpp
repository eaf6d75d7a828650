#pragma once
// Logical-to-page coordinate transform of a played metafile, as GDI computes
// it: world transform, then the mapping mode's window-to-viewport mapping,
// then the scale from the recording device's pixels to page pixels.
#include <cstdint>

namespace qp::mfp {

struct MfpPoint {
  double x = 0, y = 0;
  bool operator==(const MfpPoint&) const = default;
};

// A 2-D affine transform: x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
struct MfpXForm {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  MfpPoint apply(double x, double y) const { return {x * m11 + y * m21 + dx, x * m12 + y * m22 + dy}; }
  bool operator==(const MfpXForm&) const = default;
};

// a applied first, then b (GDI's CombineTransform(a, b)).
MfpXForm combine(const MfpXForm& a, const MfpXForm& b);

// The size of the recording device: pixels and millimetres (from the header).
struct MfpDevice {
  double width_px = 1920, height_px = 1080;
  double width_mm = 508, height_mm = 286;
};

class MfpTransform {
 public:
  MfpTransform() = default;
  // scale_x/scale_y: page pixels per device pixel.
  MfpTransform(const MfpDevice& device, double scale_x, double scale_y);

  // Modes outside 1..8 are ignored, as GDI does.
  void set_map_mode(std::uint32_t mode);
  std::uint32_t map_mode() const { return map_mode_; }
  void set_window_org(double x, double y) { window_org_ = {x, y}; }
  void set_viewport_org(double x, double y) { viewport_org_ = {x, y}; }
  // Zero extents are refused (false), as are extents in the modes that fix them.
  bool set_window_ext(double x, double y);
  bool set_viewport_ext(double x, double y);
  // ext = ext * num / denom; zero denominators or results are refused.
  bool scale_window_ext(std::int32_t xn, std::int32_t xd, std::int32_t yn, std::int32_t yd);
  bool scale_viewport_ext(std::int32_t xn, std::int32_t xd, std::int32_t yn, std::int32_t yd);

  void set_world(const MfpXForm& w) { world_ = w; }
  // MWT_IDENTITY 1, MWT_LEFTMULTIPLY 2, MWT_RIGHTMULTIPLY 3; other modes set the record.
  void modify_world(const MfpXForm& w, std::uint32_t mode);
  const MfpXForm& world() const { return world_; }
  // True when the world transform turns or shears: boxes stop being upright.
  bool rotates() const { return world_.m12 != 0 || world_.m21 != 0; }

  MfpPoint window_org() const { return window_org_; }
  MfpPoint window_ext() const { return window_ext_; }
  MfpPoint viewport_org() const { return viewport_org_; }
  MfpPoint viewport_ext() const { return viewport_ext_; }

  // Logical point to page pixels.
  MfpPoint to_page(double x, double y) const;
  // Logical units to page pixels along each axis, signed (y is negative in the
  // fixed modes, whose y axis points up).
  double unit_x() const;
  double unit_y() const;
  // Length of a logical distance, averaged over both axes (for pen widths and font heights).
  double length(double logical) const;

 private:
  void fix_extents();  // the extents of MM_TEXT and the fixed modes
  MfpPoint effective_viewport_ext() const;  // isotropic adjustment

  MfpDevice device_;
  double scale_x_ = 1, scale_y_ = 1;
  std::uint32_t map_mode_ = 1;
  MfpPoint window_org_{0, 0}, window_ext_{1, 1}, viewport_org_{0, 0}, viewport_ext_{1, 1};
  MfpXForm world_;
};

}  // namespace qp::mfp

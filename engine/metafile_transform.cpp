/*
 * Holds the mapping state of a played metafile and evaluates it on demand. The setters change the
 * map mode, origins, extents and world matrix, and to_page, unit_x, unit_y and length read
 * whatever is current, so nothing has to be recomputed after a change. Caller extents are accepted
 * only in modes 7 and 8, so the mode has to be set before them. Window extents are divisors later
 * on, which is why zero is refused before it is stored.
 */
#include "engine/metafile_transform.hpp"

#include <algorithm>
#include <cmath>

namespace qp::mfp {

// Row-vector matrix product, so the order matters. With a scaling by 2 and b moving by 5, x = 3
// gives 3 * 2 + 5 = 11; swapped, dx becomes 5 * 2 = 10 and the result is 16.
MfpXForm combine(const MfpXForm& a, const MfpXForm& b) {
  MfpXForm r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

MfpTransform::MfpTransform(const MfpDevice& device, double scale_x, double scale_y)
    : device_(device), scale_x_(scale_x), scale_y_(scale_y) {
  // Written as negated comparisons so that NaN fails too. One bad field replaces the whole device,
  // so pixels and millimetres of different devices never mix.
  if (!(device_.width_px > 0) || !(device_.width_mm > 0) || !(device_.height_px > 0) ||
      !(device_.height_mm > 0))
    device_ = MfpDevice{};
  if (!std::isfinite(scale_x_) || scale_x_ == 0) scale_x_ = 1;
  if (!std::isfinite(scale_y_) || scale_y_ == 0) scale_y_ = 1;
}

void MfpTransform::set_map_mode(std::uint32_t mode) {
  if (mode < 1 || mode > 8) return;
  map_mode_ = mode;
  fix_extents();
}

void MfpTransform::fix_extents() {
  // Logical units per millimetre of each fixed mode.
  double per_mm = 0;
  switch (map_mode_) {
    case 1: window_ext_ = {1, 1}; viewport_ext_ = {1, 1}; return;
    case 2: per_mm = 10; break;             // MM_LOMETRIC: 0.1 mm
    case 3: per_mm = 100; break;            // MM_HIMETRIC: 0.01 mm
    case 4: per_mm = 100 / 25.4; break;     // MM_LOENGLISH: 0.01 inch
    case 5: per_mm = 1000 / 25.4; break;    // MM_HIENGLISH: 0.001 inch
    case 6: per_mm = 1440 / 25.4; break;    // MM_TWIPS
    // Keeps the extents of the previous mode as the starting point until the caller sets its own.
    case 7: case 8: return;
    default: return;
  }
  // With the default device, mode 2 maps 5080 by 2860 units onto 1920 by -1080 pixels, about 0.378
  // pixels per unit; the negative height makes y grow upwards.
  window_ext_ = {device_.width_mm * per_mm, device_.height_mm * per_mm};
  viewport_ext_ = {device_.width_px, -device_.height_px};
}

static bool usable(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && x != 0 && y != 0;
}

bool MfpTransform::set_window_ext(double x, double y) {
  if (map_mode_ != 7 && map_mode_ != 8) return false;
  if (!usable(x, y)) return false;
  window_ext_ = {x, y};
  return true;
}

bool MfpTransform::set_viewport_ext(double x, double y) {
  if (map_mode_ != 7 && map_mode_ != 8) return false;
  if (!usable(x, y)) return false;
  viewport_ext_ = {x, y};
  return true;
}

static bool scaled(MfpPoint& ext, std::int32_t xn, std::int32_t xd, std::int32_t yn,
                   std::int32_t yd) {
  if (xd == 0 || yd == 0) return false;
  // Multiplies in double, so the product cannot overflow 32 bits, then drops the fraction: 10 * 1
  // / 3 gives 3, while 1 * 1 / 2 gives 0 and is refused. A refusal on one axis leaves both
  // unchanged.
  double x = std::trunc(ext.x * xn / xd), y = std::trunc(ext.y * yn / yd);
  if (!usable(x, y)) return false;
  ext = {x, y};
  return true;
}

bool MfpTransform::scale_window_ext(std::int32_t xn, std::int32_t xd, std::int32_t yn,
                                    std::int32_t yd) {
  if (map_mode_ != 7 && map_mode_ != 8) return false;
  return scaled(window_ext_, xn, xd, yn, yd);
}

bool MfpTransform::scale_viewport_ext(std::int32_t xn, std::int32_t xd, std::int32_t yn,
                                      std::int32_t yd) {
  if (map_mode_ != 7 && map_mode_ != 8) return false;
  return scaled(viewport_ext_, xn, xd, yn, yd);
}

void MfpTransform::modify_world(const MfpXForm& w, std::uint32_t mode) {
  switch (mode) {
    case 1: world_ = MfpXForm{}; break;
    case 2: world_ = combine(w, world_); break;
    case 3: world_ = combine(world_, w); break;
    default: world_ = w; break;
  }
}

MfpPoint MfpTransform::effective_viewport_ext() const {
  if (map_mode_ != 7) return viewport_ext_;
  // Isotropic: the axis with the larger scale is shrunk to the smaller one.
  double sx = viewport_ext_.x / window_ext_.x, sy = viewport_ext_.y / window_ext_.y;
  // A window of 100 by 100 and a viewport of 200 by -100 give scales 2 and -1, so s is 1 and the
  // result is 100 by -100. copysign keeps each axis's direction, and the stored viewport extent
  // stays as set.
  double s = std::min(std::fabs(sx), std::fabs(sy));
  return {std::copysign(s, sx) * window_ext_.x, std::copysign(s, sy) * window_ext_.y};
}

double MfpTransform::unit_x() const {
  return effective_viewport_ext().x / window_ext_.x * scale_x_;
}

double MfpTransform::unit_y() const {
  return effective_viewport_ext().y / window_ext_.y * scale_y_;
}

MfpPoint MfpTransform::to_page(double x, double y) const {
  MfpPoint w = world_.apply(x, y);
  MfpPoint v = effective_viewport_ext();
  // The window origin is subtracted before scaling and the viewport origin added after it, in
  // device pixels. With origins 10 and 5 and a scale of 2, x = 30 gives 20 * 2 + 5 = 45.
  double dx = (w.x - window_org_.x) * v.x / window_ext_.x + viewport_org_.x;
  double dy = (w.y - window_org_.y) * v.y / window_ext_.y + viewport_org_.y;
  return {dx * scale_x_, dy * scale_y_};
}

double MfpTransform::length(double logical) const {
  // The world transform's scale along each axis times the mapping's scale.
  double wx = std::hypot(world_.m11, world_.m12), wy = std::hypot(world_.m21, world_.m22);
  double lx = std::fabs(unit_x()) * wx, ly = std::fabs(unit_y()) * wy;
  return logical * (lx + ly) / 2;
}

}  // namespace qp::mfp

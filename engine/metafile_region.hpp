#pragma once
// A clip region as a set of non-overlapping rectangles, combined as GDI's
// CombineRgn does (AND, OR, XOR, DIFF, COPY).
#include <cstdint>
#include <vector>

namespace qp::mfp {

struct MfpRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return !(right > left && bottom > top); }
  bool operator==(const MfpRect&) const = default;
};

class MfpRegion {
 public:
  MfpRegion() = default;
  // The union of the rectangles; empty or inverted ones are dropped.
  explicit MfpRegion(const std::vector<MfpRect>& rects);

  // Rectangles, in bands from top to bottom and left to right within a band;
  // no two overlap and vertically adjacent equal bands are merged.
  const std::vector<MfpRect>& rects() const { return rects_; }
  bool empty() const { return rects_.empty(); }
  MfpRect bounds() const;
  bool contains(double x, double y) const;

  // RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5 (the other region).
  // Unknown modes leave the region as it is and return false.
  bool combine(const MfpRegion& other, std::uint32_t mode);

  bool operator==(const MfpRegion&) const = default;

 private:
  std::vector<MfpRect> rects_;
};

}  // namespace qp::mfp

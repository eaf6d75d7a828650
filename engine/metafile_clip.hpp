#pragma once
// The clip of a played device context, kept as GDI keeps it: a region of
// rectangles intersected with the clips made from paths. A path clip stays
// a set of polygons (so a vector format can clip with the exact outline)
// while it is only copied or intersected; a union, an exclusive-or or a
// difference with a path turns the whole clip into rectangles, at page-pixel
// resolution, as GDI turns paths into regions. The clip is part of the saved
// state, whatever made it.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/metafile_region.hpp"
#include "engine/metafile_transform.hpp"

namespace qp::mfp {

// One figure of a path, in page pixels; curves already flattened.
struct MfpFigure {
  std::vector<MfpPoint> points;
  bool closed = false;
  bool operator==(const MfpFigure&) const = default;
};

struct MfpClipPath {
  std::vector<MfpFigure> figures;  // every figure taken as closed
  bool winding = false;            // fill rule: nonzero (WINDING) or even-odd (ALTERNATE)
  bool operator==(const MfpClipPath&) const = default;
};

// The rectangles a path covers, row by row of page pixels (sampled at each
// row's middle); rows with the same spans are merged. At most `max_rows`
// rows are scanned (the rest is left out).
MfpRegion path_region(const MfpClipPath& path, std::size_t max_rows = 1u << 15);

class MfpClip {
 public:
  // A region that stands for the whole page.
  static MfpRegion page();

  // True when nothing is clipped away.
  bool whole_page() const { return !region_ && paths_.empty(); }
  // The rectangles (none: the whole page), to be intersected with paths().
  const std::optional<MfpRegion>& region() const { return region_; }
  const std::vector<MfpClipPath>& paths() const { return paths_; }

  // RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5; false (nothing
  // changed) for other modes.
  bool combine(const MfpRegion& region, std::uint32_t mode);
  bool combine(const MfpClipPath& path, std::uint32_t mode);
  void reset() { *this = MfpClip{}; }
  void offset(double dx, double dy);

  // The clip as rectangles only (paths scan-converted and intersected).
  MfpRegion as_region() const;
  // The smallest rectangle holding the clip; nullopt for the whole page.
  std::optional<MfpRect> bounds() const;

  bool operator==(const MfpClip&) const = default;

 private:
  void flatten();  // paths into the region

  std::optional<MfpRegion> region_;
  std::vector<MfpClipPath> paths_;
};

}  // namespace qp::mfp

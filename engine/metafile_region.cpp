/*
 * Holds a region as rectangles in horizontal bands and combines two such sets under a boolean
 * mode. The constructor and combine both go through build, which cuts the plane at each top and
 * bottom edge, turns either set into x intervals per band, tests the cells between neighbouring x
 * edges with apply, and joins equal bands again. A stored list is empty, made by build or copied
 * from another region, so equal areas give equal lists.
 */
#include "engine/metafile_region.hpp"

#include <algorithm>
#include <utility>

namespace qp::mfp {
namespace {

using Spans = std::vector<std::pair<double, double>>;  // sorted, disjoint x intervals

// The x intervals a set of rectangles covers within the band [y0, y1).
Spans spans_in_band(const std::vector<MfpRect>& rects, double y0, double y1) {
  Spans s;
  // The band lies between neighbouring y edges, so a rectangle spans it fully or misses it.
  for (const auto& r : rects)
    if (r.top <= y0 && r.bottom >= y1) s.emplace_back(r.left, r.right);
  std::sort(s.begin(), s.end());
  Spans merged;
  for (const auto& iv : s) {
    // Touching intervals join too: [0,5) and [5,9) become [0,9).
    if (!merged.empty() && iv.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, iv.second);
    else
      merged.push_back(iv);
  }
  return merged;
}

bool inside(const Spans& s, double x0, double x1) {
  for (const auto& iv : s)
    if (iv.first <= x0 && iv.second >= x1) return true;
  return false;
}

bool apply(std::uint32_t mode, bool a, bool b) {
  switch (mode) {
    case 1: return a && b;
    case 2: return a || b;
    case 3: return a != b;
    case 4: return a && !b;
    default: return b;
  }
}

// Combines two rectangle sets band by band.
std::vector<MfpRect> build(const std::vector<MfpRect>& a, const std::vector<MfpRect>& b,
                           std::uint32_t mode) {
  std::vector<double> ys;
  for (const auto* set : {&a, &b})
    for (const auto& r : *set) {
      ys.push_back(r.top);
      ys.push_back(r.bottom);
    }
  std::sort(ys.begin(), ys.end());
  // Repeated edges would make bands of no height.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<MfpRect> out;
  std::vector<MfpRect> prev_band;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    double y0 = ys[i], y1 = ys[i + 1];
    Spans sa = spans_in_band(a, y0, y1), sb = spans_in_band(b, y0, y1);
    std::vector<double> xs;
    for (const auto* s : {&sa, &sb})
      for (const auto& iv : *s) {
        xs.push_back(iv.first);
        xs.push_back(iv.second);
      }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<MfpRect> band;
    for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
      double x0 = xs[j], x1 = xs[j + 1];
      if (!apply(mode, inside(sa, x0, x1), inside(sb, x0, x1))) continue;
      // OR of [0,10) and [5,15) keeps the cells 0-5, 5-10 and 10-15, which grow into one
      // rectangle.
      if (!band.empty() && band.back().right == x0)
        band.back().right = x1;
      else
        band.push_back({x0, y0, x1, y1});
    }
    // Merge with the band above when it has the same spans and touches it.
    bool same = !band.empty() && band.size() == prev_band.size();
    for (std::size_t k = 0; same && k < band.size(); ++k)
      same = band[k].left == prev_band[k].left && band[k].right == prev_band[k].right &&
             prev_band[k].bottom == y0;
    if (same) {
      std::size_t first = out.size() - prev_band.size();
      for (std::size_t k = 0; k < band.size(); ++k) out[first + k].bottom = y1;
      // The copy must grow along with out, or the touch test would fail for a third equal band.
      for (auto& r : prev_band) r.bottom = y1;
    } else {
      out.insert(out.end(), band.begin(), band.end());
      // An empty band clears prev_band, so nothing merges across a gap.
      prev_band = band;
    }
  }
  return out;
}

}  // namespace

MfpRegion::MfpRegion(const std::vector<MfpRect>& rects) {
  std::vector<MfpRect> valid;
  // This also drops rectangles with NaN sides, which would upset the sorting in build.
  for (const auto& r : rects)
    if (!r.empty()) valid.push_back(r);
  rects_ = build(valid, {}, 2);
}

MfpRect MfpRegion::bounds() const {
  if (rects_.empty()) return {};
  MfpRect b = rects_.front();
  for (const auto& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool MfpRegion::contains(double x, double y) const {
  // Right and bottom edges are outside, so a point on a shared edge belongs to one rectangle.
  for (const auto& r : rects_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

bool MfpRegion::combine(const MfpRegion& other, std::uint32_t mode) {
  if (mode < 1 || mode > 5) return false;
  if (mode == 5) {
    rects_ = other.rects_;
    return true;
  }
  // build finishes its new list before the assignment, so a region may be combined with itself.
  rects_ = build(rects_, other.rects_, mode);
  return true;
}

}  // namespace qp::mfp

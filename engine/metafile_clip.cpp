/*
 * Keeps a clip as an optional region of rectangles intersected with a list of path outlines, and
 * scan-converts the outlines when an operation cannot keep them. Copying or intersecting a path
 * just stores it; a union, exclusive-or or difference with a path goes through path_region and
 * then the region overload of combine. Both overloads share region_ and paths_, where an unset
 * region with no paths means the whole page. flatten folds the paths into the region, and
 * as_region does the same on a copy.
 */
#include "engine/metafile_clip.hpp"

#include <algorithm>
#include <cmath>

namespace qp::mfp {

namespace {

constexpr double kPageLimit = 1e7;
constexpr std::uint32_t kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5;

// Stored with y0 < y1 whichever way the outline ran; direction keeps the original sense for the
// winding count.
struct Edge {
  double x0, y0, x1, y1;
  int direction;  // +1 downwards, -1 upwards
};

using Spans = std::vector<std::pair<double, double>>;

}  // namespace

MfpRegion path_region(const MfpClipPath& path, std::size_t max_rows) {
  std::vector<Edge> edges;
  double top = INFINITY, bottom = -INFINITY;
  for (const auto& f : path.figures) {
    const auto& p = f.points;
    if (p.size() < 3) continue;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const MfpPoint& a = p[i];
      const MfpPoint& b = p[(i + 1) % p.size()];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      // A horizontal edge crosses no row middle, and its zero height would divide by zero below.
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      top = std::min({top, a.y, b.y});
      bottom = std::max({bottom, a.y, b.y});
    }
  }
  if (edges.empty()) return MfpRegion{};
  // The limits bound the scan for huge coordinates. A path wholly beyond them gives no rows, and
  // so no rectangles.
  top = std::max(top, -kPageLimit);
  bottom = std::min(bottom, kPageLimit);
  const double first = std::floor(top);
  const double rows = std::min(std::ceil(bottom) - first, static_cast<double>(max_rows));
  std::vector<MfpRect> rects;
  Spans previous;
  double previous_top = first;
  auto close_rows = [&](double y) {
    for (const auto& [x0, x1] : previous) rects.push_back({x0, previous_top, x1, y});
  };
  std::vector<std::pair<double, int>> crossings;
  for (double r = 0; r < rows; ++r) {
    const double y = first + r, sample = y + 0.5;
    crossings.clear();
    for (const auto& e : edges) {
      // The lower end is excluded, so a vertex shared by two stacked edges counts once and the
      // inside test stays in step.
      if (sample < e.y0 || sample >= e.y1) continue;
      // An edge from (0,0) to (10,4) sampled at 1.5 crosses at x = 3.75, which later rounds to 4.
      const double x = e.x0 + (sample - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
      crossings.emplace_back(x, e.direction);
    }
    std::sort(crossings.begin(), crossings.end());
    Spans spans;
    int count = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      count += path.winding ? crossings[i].second : 1;
      const bool in = path.winding ? count != 0 : (count % 2) != 0;
      if (!in) continue;
      const double x0 = std::round(crossings[i].first), x1 = std::round(crossings[i + 1].first);
      if (x1 <= x0) continue;
      // Spans that touch after rounding are joined, so 2 to 5 followed by 5 to 9 becomes 2 to 9.
      if (!spans.empty() && spans.back().second >= x0) spans.back().second = std::max(spans.back().second, x1);
      else spans.emplace_back(x0, x1);
    }
    // Rectangles are written when the spans change, each reaching from previous_top to this row;
    // the call after the loop writes the last run.
    if (spans != previous) {
      close_rows(y);
      previous = std::move(spans);
      previous_top = y;
    }
  }
  close_rows(first + rows);
  return MfpRegion(rects);
}

MfpRegion MfpClip::page() { return MfpRegion({{-kPageLimit, -kPageLimit, kPageLimit, kPageLimit}}); }

void MfpClip::flatten() {
  if (paths_.empty()) return;
  MfpRegion r = region_ ? *region_ : page();
  for (const auto& p : paths_) r.combine(path_region(p), kAnd);
  region_ = std::move(r);
  paths_.clear();
}

bool MfpClip::combine(const MfpRegion& region, std::uint32_t mode) {
  switch (mode) {
    case kCopy:
      region_ = region;
      paths_.clear();
      return true;
    case kAnd:
      if (!region_) region_ = region;
      else region_->combine(region, kAnd);
      return true;
    case kDiff: {
      // Taking a region away commutes with the intersection with the paths.
      MfpRegion r = region_ ? *region_ : page();
      r.combine(region, kDiff);
      region_ = std::move(r);
      return true;
    }
    case kOr:
      if (whole_page()) return true;  // the whole page joined with anything stays the whole page
      [[fallthrough]];
    case kXor: {
      // Unlike a difference, these modes do not commute with the path intersection, so the
      // outlines must become rectangles first.
      flatten();
      MfpRegion r = region_ ? *region_ : page();
      r.combine(region, mode);
      region_ = std::move(r);
      return true;
    }
    default:
      return false;
  }
}

bool MfpClip::combine(const MfpClipPath& path, std::uint32_t mode) {
  switch (mode) {
    case kCopy:
      region_.reset();
      paths_ = {path};
      return true;
    case kAnd:
      paths_.push_back(path);
      return true;
    case kOr:
      if (whole_page()) return true;
      [[fallthrough]];
    case kXor:
    case kDiff:
      // The region overload flattens the stored paths for a union or exclusive-or, but leaves them
      // as outlines for a difference.
      return combine(path_region(path), mode);
    default:
      return false;
  }
}

void MfpClip::offset(double dx, double dy) {
  if (region_) {
    std::vector<MfpRect> moved;
    for (auto r : region_->rects()) moved.push_back({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    region_ = MfpRegion(moved);
  }
  for (auto& p : paths_)
    for (auto& f : p.figures)
      for (auto& pt : f.points) pt = {pt.x + dx, pt.y + dy};
}

MfpRegion MfpClip::as_region() const {
  MfpClip copy = *this;
  copy.flatten();
  return copy.region_ ? *copy.region_ : page();
}

// Intersects the box of the region with the box of each path, without scan-converting anything.
std::optional<MfpRect> MfpClip::bounds() const {
  if (whole_page()) return std::nullopt;
  std::optional<MfpRect> box;
  if (region_) box = region_->bounds();
  for (const auto& p : paths_) {
    MfpRect b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& f : p.figures)
      for (const auto& pt : f.points) {
        b.left = std::min(b.left, pt.x);
        b.top = std::min(b.top, pt.y);
        b.right = std::max(b.right, pt.x);
        b.bottom = std::max(b.bottom, pt.y);
      }
    if (b.left > b.right) b = {0, 0, 0, 0};
    if (!box) {
      box = b;
    } else {
      box->left = std::max(box->left, b.left);
      box->top = std::max(box->top, b.top);
      // Disjoint boxes collapse to zero width instead of turning inside out: 0 to 10 with 20 to 30
      // gives left 20 and right 20.
      box->right = std::max(box->left, std::min(box->right, b.right));
      box->bottom = std::max(box->top, std::min(box->bottom, b.bottom));
    }
  }
  return box;
}

}  // namespace qp::mfp

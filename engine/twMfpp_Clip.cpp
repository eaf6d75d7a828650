// Metafile processor: clipping. The processor keeps the clip GDI would have
// and, whenever it changes, hands the whole new clip to the page: a clip item
// of kind 0 whose rectangles (mode RGN_COPY) replace any earlier clip, or a
// clip item of kind 1 when the clip is removed.
#include <algorithm>
#include <cmath>

#include "engine/twMetafileProcessor.hpp"

namespace qp {
namespace emf = platform::emf;

namespace {

constexpr std::size_t kMaxClipRects = 4096;

std::int32_t whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
}

}  // namespace

mfp::MfpRegion TtwMetafileProcessor::LogicalRect(const emf::RectL& r) const {
  // The page rectangle covering the logical one (its corners through the transform).
  mfp::MfpPoint a = Page(r.left, r.top), b = Page(r.right, r.bottom), c = Page(r.left, r.bottom),
                d = Page(r.right, r.top);
  return mfp::MfpRegion({{std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}),
                          std::max({a.x, b.x, c.x, d.x}), std::max({a.y, b.y, c.y, d.y})}});
}

void TtwMetafileProcessor::SetClip(std::optional<mfp::MfpRegion> clip) {
  if (clip == dc_.clip) return;
  dc_.clip = std::move(clip);
  if (!shapes_on_) return;
  auto item = std::make_unique<TtwClipItem>();
  item->Pen = CurrentPen();
  item->Brush = dc_.brush.brush;
  item->Mode = emf::RGN_COPY;
  if (!dc_.clip) {
    item->Kind = 1;
  } else {
    item->Kind = 0;
    for (const auto& r : dc_.clip->rects())
      item->Rects.push_back({whole(r.left), whole(r.top), whole(r.right), whole(r.bottom)});
    item->Count = static_cast<int>(item->Rects.size());
  }
  AddItem(std::move(item));
}

bool TtwMetafileProcessor::HandleClip(const Record& r, std::uint32_t type) {
  switch (type) {
    case emf::EMR_INTERSECTCLIPRECT:
    case emf::EMR_EXCLUDECLIPRECT: {
      mfp::MfpRegion rect = LogicalRect(std::get<emf::RectRecord>(r).rect);
      if (type == emf::EMR_INTERSECTCLIPRECT) {
        mfp::MfpRegion clip = dc_.clip ? *dc_.clip : rect;
        clip.combine(rect, emf::RGN_AND);
        SetClip(clip);
      } else {
        // Excluding from "no clip" means excluding from the whole page.
        mfp::MfpRegion clip = dc_.clip ? *dc_.clip : mfp::MfpRegion({{-1e7, -1e7, 1e7, 1e7}});
        clip.combine(rect, emf::RGN_DIFF);
        SetClip(clip);
      }
      return true;
    }
    case emf::EMR_EXTSELECTCLIPRGN: {
      const auto& c = std::get<emf::ExtSelectClipRgnRecord>(r);
      if (!c.region) {
        if (c.mode == emf::RGN_COPY) SetClip(std::nullopt);
        else Skip(type);
        return true;
      }
      if (c.region->rects.size() > kMaxClipRects) return Skip(type), true;
      // Region rectangles are device units.
      std::vector<mfp::MfpRect> rects;
      for (const auto& rc : c.region->rects) {
        mfp::MfpPoint a = DevicePage(rc.left, rc.top), b = DevicePage(rc.right, rc.bottom);
        rects.push_back({a.x, a.y, b.x, b.y});
      }
      mfp::MfpRegion region(rects);
      if (c.mode == emf::RGN_COPY || !dc_.clip) {
        if (c.mode == emf::RGN_COPY || c.mode == emf::RGN_AND) {
          SetClip(region);
        } else if (c.mode == emf::RGN_OR) {
          // The whole page joined with anything stays the whole page.
        } else if (c.mode == emf::RGN_XOR || c.mode == emf::RGN_DIFF) {
          mfp::MfpRegion page({{-1e7, -1e7, 1e7, 1e7}});
          if (c.mode == emf::RGN_DIFF) {
            // No clip: nothing to subtract from but the page.
            page.combine(region, emf::RGN_DIFF);
          } else {
            page.combine(region, emf::RGN_XOR);
          }
          SetClip(page);
        } else {
          Skip(type);
        }
        return true;
      }
      mfp::MfpRegion clip = *dc_.clip;
      if (!clip.combine(region, c.mode)) return Skip(type), true;
      SetClip(clip);
      return true;
    }
    case emf::EMR_SELECTCLIPPATH: {
      auto p = std::make_unique<TtwPathItem>();
      p->Kind = 7;
      p->ClipMode = static_cast<int>(std::get<emf::ValueRecord>(r).value);
      AddItem(std::move(p));
      return true;
    }
    case emf::EMR_OFFSETCLIPRGN: {
      if (!dc_.clip) return true;
      const auto& p = std::get<emf::PointRecord>(r).point;
      mfp::MfpPoint o = Page(p.x, p.y), z = Page(0, 0);
      std::vector<mfp::MfpRect> moved;
      for (auto rc : dc_.clip->rects()) {
        rc.left += o.x - z.x;
        rc.right += o.x - z.x;
        rc.top += o.y - z.y;
        rc.bottom += o.y - z.y;
        moved.push_back(rc);
      }
      SetClip(mfp::MfpRegion(moved));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp

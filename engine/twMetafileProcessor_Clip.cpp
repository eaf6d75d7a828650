// Metafile processor: clipping. The playback core keeps the clip GDI would
// have; whenever it changes the processor hands the whole new clip to the
// page: a clip item of kind 1 that removes any earlier clip, or a clip item
// of kind 0 whose rectangles (mode RGN_COPY) replace it, followed by each
// clip path as a path selected as clip (RGN_AND). The format engines never
// have to know which saved state a clip came from.
#include <algorithm>
#include <cmath>

#include "engine/twMetafileProcessor.hpp"

namespace qp {
namespace emf = platform::emf;

namespace {

std::int32_t whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
}

}  // namespace

void TtwMetafileProcessor::clip_changed(mfp::MetafilePlayer&) { EmitClip(); }

void TtwMetafileProcessor::EmitClip() {
  const mfp::MfpClip& clip = dc_.clip;
  if (clip.whole_page() && !clip_sent_) return;
  clip_sent_ = !clip.whole_page();
  if (!shapes_on_) return;
  auto item = std::make_unique<TtwClipItem>();
  item->Pen = CurrentPen();
  item->Brush = DrawnBrush();
  item->Mode = emf::RGN_COPY;
  if (!clip.region()) {
    item->Kind = 1;
  } else {
    item->Kind = 0;
    for (const auto& r : clip.region()->rects())
      item->Rects.push_back({whole(r.left), whole(r.top), whole(r.right), whole(r.bottom)});
    item->Count = static_cast<int>(item->Rects.size());
  }
  AddItem(std::move(item));
  for (const auto& path : clip.paths()) {
    auto begin = std::make_unique<TtwPathItem>();
    begin->Kind = 0;
    AddItem(std::move(begin));
    auto shape = std::make_unique<TtwPolyPolygonItem>();
    shape->Pen.Style = TPenStyle::psClear;
    shape->Brush.Style = TBrushStyle::bsClear;
    shape->Alternate = !path.winding;
    shape->Counts.push_back(0);
    for (const auto& f : path.figures) {
      shape->Counts.push_back(static_cast<int>(f.points.size()));
      for (const auto& p : f.points) shape->Points.push_back({p.x, p.y});
    }
    shape->Counts[0] = static_cast<int>(shape->Points.size());
    shape->PolygonCount = static_cast<int>(shape->Counts.size() - 1);
    AddItem(std::move(shape));
    auto end = std::make_unique<TtwPathItem>();
    end->Kind = 1;
    AddItem(std::move(end));
    auto select = std::make_unique<TtwPathItem>();
    select->Kind = 7;
    select->ClipMode = emf::RGN_AND;
    select->Alternate = !path.winding;
    AddItem(std::move(select));
  }
}

}  // namespace qp

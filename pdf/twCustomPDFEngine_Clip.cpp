// Clips of the PDF engine. A clip item carries the whole clip region as
// rectangles (or resets the clip); a select-clip path item clips with the
// path built. Every clip is set in the page's outermost save level: a new
// clip or a reset closes that level and opens it again with the content
// prologue, so no clip ever leaves a "q" without its "Q" and clips never
// pile up. Rectangles are joined with the nonzero rule, so overlapping
// rectangles of a region add up instead of cancelling out.
#include <algorithm>

#include "pdf/twCustomPDFEngine.hpp"

namespace qp {

namespace {

constexpr int kRgnAnd = 1;
constexpr int kRgnCopy = 5;
// Page pixels a clip rectangle may reach beyond the origin: more than the
// largest page, less than the largest number a content stream takes.
constexpr double kReach = 30000;

}  // namespace

void TtwCustomPDFEngine::ReplaceClipLevel() {
  if (!clip_active_ && !path_clip_active_) return;
  AppendContent("\r\nQ q " + F(double(kScreenPPI) / InputXRes) + " 0 0 " +
                F(double(kScreenPPI) / InputYRes) + " 0 0 cm\r\n");
  clip_active_ = false;
  path_clip_active_ = false;
}

void TtwCustomPDFEngine::AppendClip(const std::string& path, bool evenOdd) {
  AppendContent("\r\n" + path + (evenOdd ? " W* n" : " W n") + "\r\n");
  clip_active_ = true;
  if (evenOdd) path_clip_active_ = true;
}

void TtwCustomPDFEngine::RenderClip(TtwClipItem& item) {
  if (item.Kind == 1) {
    ReplaceClipLevel();
    return;
  }
  if (item.Kind != 0) return;
  if (item.Mode != kRgnCopy && item.Mode != kRgnAnd) return;
  if (item.Mode == kRgnCopy) ReplaceClipLevel();
  std::string path;
  // Corners far off the page (a region made from "everything but …") are
  // pulled in to where the file's numbers still hold them, so a rectangle
  // keeps the part that covers the page.
  const auto in_reach = [](double v) { return std::clamp(v, -kReach, kReach); };
  for (const TRect& r : item.Rects) {
    const double l = in_reach(std::min(r.Left, r.Right)), rt = in_reach(std::max(r.Left, r.Right));
    const double t = in_reach(std::min(r.Top, r.Bottom)), b = in_reach(std::max(r.Top, r.Bottom));
    path += F(X(l)) + " " + F(Y(b)) + " " + F(W(rt - l)) + " " + F(H(b - t)) + " re\r\n";
  }
  // An empty region shows nothing.
  if (path.empty()) path = "0 0 0 0 re";
  AppendClip(path, false);
}

void TtwCustomPDFEngine::RenderEndOfMetafile(TtwEOFItem& item) {
  if (item.Value != 0) ReplaceClipLevel();
}

}  // namespace qp

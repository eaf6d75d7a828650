// Paths of the PDF engine: shapes drawn between begin path and end path
// collect in the path buffer; fill, stroke, stroke-and-fill and select-clip
// items paint or clip with it. Poly-draw point lists join the path, or are
// stroked at once outside a path.
#include <algorithm>
#include <cstdint>

#include "pdf/twCustomPDFEngine.hpp"

namespace qp {

namespace {

enum PathKind {
  pkBegin = 0, pkEnd = 1, pkCloseFigure = 2, pkAbort = 3, pkFill = 4, pkStrokeAndFill = 5,
  pkStroke = 6, pkSelectClip = 7
};

// Point types of a poly-draw item.
constexpr std::uint8_t kCloseFigure = 0x01;
constexpr std::uint8_t kLineTo = 0x02;
constexpr std::uint8_t kBezierTo = 0x04;
constexpr std::uint8_t kMoveTo = 0x06;

constexpr int kRgnAnd = 1;
constexpr int kRgnCopy = 5;

}  // namespace

void TtwCustomPDFEngine::RenderPath(TtwPathItem& item) {
  switch (item.Kind) {
    case pkBegin:
      drawing_mode_ = 0;
      path_.clear();
      first_point_ = true;
      figure_closed_ = false;
      return;
    case pkEnd:
      if (drawing_mode_ == 0) drawing_mode_ = 1;
      return;
    case pkCloseFigure:
      if (drawing_mode_ == 0 && !first_point_) {
        path_ += "h\r\n";
        figure_closed_ = true;
        first_point_ = true;
        path_last_ = figure_start_;
      }
      return;
    case pkAbort:
      drawing_mode_ = 2;
      path_.clear();
      return;
    case pkFill:
    case pkStrokeAndFill:
    case pkStroke: {
      std::string path;
      path.swap(path_);
      drawing_mode_ = 2;
      first_point_ = true;
      if (path.empty()) return;
      const TPen clear{clBlack, 0, TPenStyle::psClear};
      const TPen& pen = item.Kind == pkFill || !item.Pen ? clear : *item.Pen;
      const TBrush* brush = item.Kind == pkStroke ? nullptr : item.Brush.get();
      // Filling closes every figure; stroking leaves open figures open.
      PaintPath(path, pen, brush, item.Kind != pkStroke, item.Alternate);
      return;
    }
    case pkSelectClip: {
      std::string path;
      path.swap(path_);
      drawing_mode_ = 2;
      first_point_ = true;
      if (path.empty()) return;
      // The path clips with the fill rule it was selected with.
      if (item.ClipMode == kRgnCopy) {
        ReplaceClipLevel();
        AppendClip(path, item.Alternate);
      } else if (item.ClipMode == kRgnAnd) {
        AppendClip(path, item.Alternate);
      }
      return;
    }
    default:
      return;
  }
}

void TtwCustomPDFEngine::RenderPolyDraw(TtwPolyDrawItem& item) {
  const std::size_t n = std::min(item.Points.size(), item.Types.size());
  std::string path;
  bool open = false;
  TtwPoint start, last;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t type = item.Types[i] & ~kCloseFigure;
    const TtwPoint& p = item.Points[i];
    if (type == kMoveTo) {
      path += P(p) + " m\r\n";
      start = last = p;
      open = true;
    } else if (type == kLineTo) {
      if (!open) path += P(drawing_mode_ == 0 && !first_point_ ? path_last_ : p) + " m\r\n";
      path += P(p) + " l\r\n";
      last = p;
      open = true;
    } else if (type == kBezierTo && i + 2 < n) {
      if (!open) path += P(drawing_mode_ == 0 && !first_point_ ? path_last_ : p) + " m\r\n";
      path += P(p) + " " + P(item.Points[i + 1]) + " " + P(item.Points[i + 2]) + " c\r\n";
      last = item.Points[i + 2];
      i += 2;
      open = true;
    } else {
      continue;
    }
    if ((item.Types[i] & kCloseFigure) && open) {
      path += "h\r\n";
      last = start;
      figure_closed_ = true;
    }
  }
  if (path.empty()) return;
  if (drawing_mode_ == 0) {
    path_ += path;
    path_last_ = last;
    first_point_ = false;
    return;
  }
  PaintPath(path, item.Pen, nullptr, false);
}

}  // namespace qp

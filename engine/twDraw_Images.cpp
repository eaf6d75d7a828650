// Image drawing operations of the document engine.
#include <cmath>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twImageBitmap.hpp"

namespace qp {

namespace {

bool KnownGraphic(const TGraphic& g) {
  return dynamic_cast<const TBitmap*>(&g) || dynamic_cast<const TIcon*>(&g) ||
         dynamic_cast<const TMetafile*>(&g) || dynamic_cast<const TJPEGImage*>(&g) ||
         dynamic_cast<const TGIFImage*>(&g);
}

// A new image item with the engine's tools: image settings and brush
// always, frame and pen only with the settings' frame flag (otherwise no
// side is drawn).
template <class Item>
std::unique_ptr<Item> NewImageItem(const TtwCustomDocumentEngine& e) {
  auto item = std::make_unique<Item>();
  item->ImageSettings = e.ImageSettings;
  item->Brush = e.Brush;
  if (e.ImageSettings.DrawFrame) {
    item->Frame = e.Frame;
    item->Pen = e.Pen;
  } else {
    item->Frame.DrawLeft = item->Frame.DrawRight = item->Frame.DrawTop = item->Frame.DrawBottom = false;
  }
  return item;
}

}  // namespace

int TtwCustomDocumentEngine::AddImage(const TGraphic& graphic) {
  if (!Active()) return -1;
  if (!KnownGraphic(graphic)) {
    Report(EUnsupportedGraphics());
    return -1;
  }
  return AppendImage(graphic.Clone());
}

void TtwCustomDocumentEngine::DrawImageIndex(const TtwRect& rect, int index) {
  if (!CanDraw(capImages, irImage)) return;
  const TGraphic* picture = GetImage(index);
  if (index < 0 || index >= ImageCount()) return;
  const TtwPoint a = ConvertPoint(rect.Left, rect.Top), b = ConvertPoint(rect.Right, rect.Bottom);
  if (!InsideArea({std::min(a.X, b.X), std::min(a.Y, b.Y)})) return;
  auto item = NewImageItem<TtwImageItem>(*this);
  item->ImageIndex = index;
  PlaceImage(*item, {a.X, a.Y, b.X, b.Y}, picture ? picture->Width() : 0, picture ? picture->Height() : 0);
  AddItem(std::move(item));
}

void TtwCustomDocumentEngine::DrawImageRect(const TtwRect& rect, const TGraphic& graphic) {
  if (!CanDraw(capImages, irImage)) return;
  const int index = AddImage(graphic);
  if (index >= 0) DrawImageIndex(rect, index);
}

// The picture at its own pixel size (kScreenPPI / 96 = 1 here: pixels of
// the engine's space are screen pixels).
void TtwCustomDocumentEngine::DrawImageAt(const TGraphic& graphic, double x, double y) {
  if (!CanDraw(capImages, irImage)) return;
  const int index = AddImage(graphic);
  if (index < 0) return;
  const TtwPoint p = ConvertPoint(x, y);
  if (!InsideArea(p)) return;
  auto item = NewImageItem<TtwImageItem>(*this);
  item->ImageIndex = index;
  item->X = p.X;
  item->Y = p.Y;
  item->Width = graphic.Width() * kScreenPPI / 96.0;
  item->Height = graphic.Height() * kScreenPPI / 96.0;
  item->Box = {p.X, p.Y, p.X + item->Width, p.Y + item->Height};
  AddItem(std::move(item));
}

// The caller's stream goes into the image table (borrowed); the item holds
// its own copy of the encoded picture, read from the stream's start.
void TtwCustomDocumentEngine::DrawImageStream(const TtwRect& rect, int kind, TtwStream& stream,
                                              int parameter) {
  if (!CanDraw(capImages, irImage)) return;
  const TtwPoint a = ConvertPoint(rect.Left, rect.Top), b = ConvertPoint(rect.Right, rect.Bottom);
  if (!InsideArea({std::min(a.X, b.X), std::min(a.Y, b.Y)})) return;
  auto item = NewImageItem<TtwImageStream>(*this);
  const std::int64_t keep = stream.Position();
  stream.Seek(0, TtwSeekOrigin::soBeginning);
  item->Stream.CopyFrom(stream, 0);
  stream.Seek(keep, TtwSeekOrigin::soBeginning);
  item->Stream.Seek(0, TtwSeekOrigin::soBeginning);
  item->Kind = kind;
  item->Parameter = parameter;
  item->ImageIndex = AppendImageStream(stream);
  PlaceImage(*item, {a.X, a.Y, b.X, b.Y}, 0, 0);
  AddItem(std::move(item));
}

}  // namespace qp

// Metafile drawing operations and the play of a metafile into items
// through the metafile processor.
#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"

namespace qp {

void TtwCustomDocumentEngine::PlayMetafile(const TMetafile& metafile) {
  PlayMetafileIntoItems(metafile, 0, 0);
}

void TtwCustomDocumentEngine::PlayMetafileAt(const TMetafile& metafile, double x, double y) {
  PlayMetafileIntoItems(metafile, ConvertY(y), ConvertX(x));
}

// A picture stretched into the rectangle. Pictures of pixels become an
// image item filling the rectangle (the same picture a re-played canvas
// would give); a metafile is played at the rectangle's top-left at its
// own size.
void TtwCustomDocumentEngine::DrawGraphicRect(const TtwRect& rect, const TGraphic& graphic) {
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&graphic)) {
    PlayMetafileIntoItems(*metafile, ConvertY(rect.Top), ConvertX(rect.Left));
    return;
  }
  const TtwImageSettings keep = ImageSettings;
  ImageSettings.KeepAspectRatio = false;
  ImageSettings.UseSourceDPI = false;
  ImageSettings.Center = false;
  ImageSettings.Stretch = true;
  DrawImageRect(rect, graphic);
  ImageSettings = keep;
}

// The metafile's records become items of the current page (or band) at
// (x, y) from the drawing area's top-left.
void TtwCustomDocumentEngine::PlayMetafileIntoItems(const TMetafile& metafile, double y, double x) {
  if (!active_) return;
  TtwMetafileProcessor processor(*this);
  processor.CurrentPositionMode = true;
  processor.Play(metafile.Data(), y + area_.Top, x + area_.Left);
}

}  // namespace qp

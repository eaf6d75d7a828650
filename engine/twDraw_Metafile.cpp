// Metafile drawing operations and the play of a metafile into items
// through the metafile processor.
#include "engine/twCstDocEng.hpp"
#include "engine/twMetafileProcessor.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::PlayMetafile(const TMetafile&) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::PlayMetafileAt(const TMetafile&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::DrawGraphicRect(const TtwRect&, const TGraphic&) {}
// The metafile's records become items of the current page (or band) at
// (x, y) from the drawing area's top-left.
void TtwCustomDocumentEngine::PlayMetafileIntoItems(const TMetafile& metafile, double y, double x) {
  if (!active_) return;
  TtwMetafileProcessor processor(*this);
  processor.CurrentPositionMode = true;
  processor.Play(metafile.Data(), y + area_.Top, x + area_.Left);
}

}  // namespace qp

// Metafile drawing operations and the play of a metafile into items
// through the metafile processor.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::PlayMetafile(const TMetafile&) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::PlayMetafileAt(const TMetafile&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::DrawGraphicRect(const TtwRect&, const TGraphic&) {}
// drawing operation: body pending (creates a TtwMetafileProcessor over the metafile)
void TtwCustomDocumentEngine::PlayMetafileIntoItems(const TMetafile&, double, double) {}

}  // namespace qp

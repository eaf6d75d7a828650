// Image drawing operations of the document engine.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::DrawImageStream(const TtwRect&, int, TtwStream&, int) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::DrawImageAt(const TGraphic&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::DrawImageRect(const TtwRect&, const TGraphic&) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::DrawImageIndex(const TtwRect&, int) {}
// drawing operation: body pending
int TtwCustomDocumentEngine::AddImage(const TGraphic&) { return -1; }

}  // namespace qp

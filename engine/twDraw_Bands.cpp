// Band drawing operations: a band becomes the target of drawing until it
// is closed.
#include "engine/twCustomDocumentEngine.hpp"

namespace qp {

void TtwCustomDocumentEngine::BeginHeader() { OpenBand(bdHeader); }
void TtwCustomDocumentEngine::EndHeader() { CloseBand(); }
void TtwCustomDocumentEngine::BeginFooter() { OpenBand(bdFooter); }
void TtwCustomDocumentEngine::EndFooter() { CloseBand(); }
void TtwCustomDocumentEngine::BeginBackBand() { OpenBand(bdBack); }
void TtwCustomDocumentEngine::EndBackBand() { CloseBand(); }
void TtwCustomDocumentEngine::BeginFrontBand() { OpenBand(bdFront); }
void TtwCustomDocumentEngine::EndFrontBand() { CloseBand(); }

}  // namespace qp

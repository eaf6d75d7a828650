// Text drawing operations of the document engine.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::TextOutFormatted(const std::u16string&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::TextOutStepped(const std::u16string&, bool, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::TextOut(const std::u16string&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::TextOutClipped(const TtwRect&, const std::u16string&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::SetTextAngle(int) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::SetTextFlag(std::uint8_t) {}
// drawing operation: body pending
TtwPoint TtwCustomDocumentEngine::MeasureText(const std::u16string&, const TFont&) const { return {}; }
// drawing operation: body pending
std::u16string TtwCustomDocumentEngine::ReorderBidiText(const std::u16string& text) { return text; }

}  // namespace qp

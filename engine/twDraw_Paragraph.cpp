// Paragraphs: the drawing operations and the base rendering.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::BeginPara() {}
// drawing operation: body pending
void TtwCustomDocumentEngine::EndPara() {}
// drawing operation: body pending
double TtwCustomDocumentEngine::ParagraphText(const std::u16string&) { return 0; }
// drawing operation: body pending
void TtwCustomDocumentEngine::RenderParagraph(TtwParagraphItem&) {}

}  // namespace qp

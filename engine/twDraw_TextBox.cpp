// Text boxes: the drawing operation and the base rendering.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::TextBox(const TtwRect&, const std::u16string&, std::uint8_t, std::uint8_t) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::RenderTextBox(TtwTextBoxItem&) {}

}  // namespace qp

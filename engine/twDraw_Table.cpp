// Tables: the drawing operations and the base rendering.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
std::vector<TtwColumn>& TtwCustomDocumentEngine::BeginTable(int, double, double) {
  static thread_local std::vector<TtwColumn> none;
  none.clear();
  return none;
}
// drawing operation: body pending
double TtwCustomDocumentEngine::NewRow(double) { return 0; }
// drawing operation: body pending
double TtwCustomDocumentEngine::NewRowAuto() { return 0; }
// drawing operation: body pending
void TtwCustomDocumentEngine::EndTable() {}
// drawing operation: body pending
void TtwCustomDocumentEngine::TableCellText(int, const std::u16string&) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::TableCellImage(int, const TGraphic&, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::RenderTable(TtwTableItem&) {}

}  // namespace qp

// Shape drawing operations of the document engine.
#include "engine/twCstDocEng.hpp"

namespace qp {

// drawing operation: body pending
void TtwCustomDocumentEngine::Line(double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Rectangle(bool, double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::RoundRect(bool, double, double, double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Ellipse(bool, double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Polygon(const std::vector<TtwPoint>&, bool) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Polyline(const std::vector<TtwPoint>&) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Arc(double, double, double, double, double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Pie(bool, double, double, double, double, double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::Chord(bool, double, double, double, double, double, double, double, double) {}
// drawing operation: body pending
void TtwCustomDocumentEngine::PolyBezier(const std::vector<TtwPoint>&) {}

}  // namespace qp

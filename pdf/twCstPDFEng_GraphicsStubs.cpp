// Placeholders of the graphics operations of the PDF engine: they draw
// nothing until their real versions take their place.
#include "pdf/twCstPDFEng.hpp"

namespace qp {

// The cast to void marks a parameter as used, which keeps compilers from warning about it; the
// item is neither read nor changed.
void TtwCustomPDFEngine::RenderImage(TtwImageItem& item) { (void)item; }
void TtwCustomPDFEngine::RenderImageStream(TtwImageStream& item) { (void)item; }
void TtwCustomPDFEngine::RenderClip(TtwClipItem& item) { (void)item; }
void TtwCustomPDFEngine::RenderPath(TtwPathItem& item) { (void)item; }
void TtwCustomPDFEngine::RenderPolyPolygon(TtwPolyPolygonItem& item) { (void)item; }
void TtwCustomPDFEngine::RenderPolyDraw(TtwPolyDrawItem& item) { (void)item; }
void TtwCustomPDFEngine::RenderEndOfMetafile(TtwEOFItem& item) { (void)item; }
// Coordinates and pen are ignored, so no value of them, not even a NaN or an empty line, has an
// effect here.
void TtwCustomPDFEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) { (void)pen, (void)x1, (void)y1, (void)x2, (void)y2; }
void TtwCustomPDFEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2) { (void)pen, (void)brush, (void)x1, (void)y1, (void)x2, (void)y2; }
void TtwCustomPDFEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2, double corner_width, double corner_height) { (void)pen, (void)brush, (void)x1, (void)y1, (void)x2, (void)y2, (void)corner_width, (void)corner_height; }
void TtwCustomPDFEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2) { (void)pen, (void)brush, (void)x1, (void)y1, (void)x2, (void)y2; }
// Neither the points nor the count is read, so a count that differs from the size of the vector
// goes unnoticed.
void TtwCustomPDFEngine::RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled, const TPen& pen, const TBrush* brush) { (void)points, (void)count, (void)filled, (void)pen, (void)brush; }
void TtwCustomPDFEngine::RenderPolyShape(TtwPolyShapeItem& item, bool closed) { (void)item, (void)closed; }
void TtwCustomPDFEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) { (void)pen, (void)x1, (void)y1, (void)x2, (void)y2, (void)x3, (void)y3, (void)x4, (void)y4; }
void TtwCustomPDFEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) { (void)pen, (void)brush, (void)x1, (void)y1, (void)x2, (void)y2, (void)x3, (void)y3, (void)x4, (void)y4; }
void TtwCustomPDFEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) { (void)pen, (void)brush, (void)x1, (void)y1, (void)x2, (void)y2, (void)x3, (void)y3, (void)x4, (void)y4; }
void TtwCustomPDFEngine::RenderPolyBezier(const std::vector<TtwPoint>& points, int count, const TPen& pen) { (void)points, (void)count, (void)pen; }
// Accepts each format and leaves message as the caller passed it, so a caller cannot learn from
// this answer whether an image will really be drawn.
bool TtwCustomPDFEngine::SupportsImageFormat(TtwOutputImageFormat format, std::string& message) { (void)format, (void)message; return true; }
void TtwCustomPDFEngine::DrawPageBackground() {}
// Writes no objects, in step with PatternName, which hands out no name that would need one.
void TtwCustomPDFEngine::WritePatterns() {}
// The name is empty for every brush, so a caller has to check it before placing it in an operator.
std::string TtwCustomPDFEngine::PatternName(const TBrush& brush) { (void)brush; return {}; }
// An empty string adds nothing to the resources it is joined to.
std::string TtwCustomPDFEngine::XObjectResourceEntries() const { return {}; }

}  // namespace qp

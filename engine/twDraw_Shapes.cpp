// Shape drawing operations of the document engine. Every converted point
// is clamped into the drawing area, so a shape is always created but never
// reaches outside the area.
#include <initializer_list>

#include "engine/twCustomDocumentEngine.hpp"

namespace qp {

namespace {

// Takes the engine's current pen, and its brush only when filled is true. Otherwise Brush stays as
// the item's constructor left it. Points and Count are left to the caller, who must set both
// before AddItem.
std::unique_ptr<TtwShapeItem> NewShape(const TtwCustomDocumentEngine& e, std::uint8_t kind, bool filled) {
  auto item = std::make_unique<TtwShapeItem>();
  item->Kind = kind;
  item->Pen = e.Pen;
  if (filled) item->Brush = std::make_unique<TBrush>(e.Brush);
  return item;
}


// Adds a shape of caller points (x, y pairs).
void AddShape(TtwCustomDocumentEngine& e, std::uint8_t kind, bool filled, std::initializer_list<double> xy) {
  if (!e.CanDraw(capShapes, irShape)) return;
  auto item = NewShape(e, kind, filled);
  // Values are taken two at a time as x and y, so the four numbers of Line give two points and the
  // eight of Arc give four, in the order passed.
  for (auto it = xy.begin(); it + 1 < xy.end(); it += 2) {
    item->Points.push_back(e.ClampToArea(e.ConvertPoint(*it, *(it + 1))));
  }
  item->Count = static_cast<int>(item->Points.size());
  e.AddItem(std::move(item));
}

// Overload for point lists of any length. An empty list adds no item, while a single point still
// makes one with Count 1.
void AddShape(TtwCustomDocumentEngine& e, std::uint8_t kind, bool filled, const std::vector<TtwPoint>& points) {
  if (!e.CanDraw(capShapes, irShape) || points.empty()) return;
  auto item = NewShape(e, kind, filled);
  item->Points.reserve(points.size());
  for (const TtwPoint& p : points) item->Points.push_back(e.ClampToArea(e.ConvertPoint(p.X, p.Y)));
  item->Count = static_cast<int>(item->Points.size());
  e.AddItem(std::move(item));
}

}  // namespace

void TtwCustomDocumentEngine::Line(double x1, double y1, double x2, double y2) {
  // Clamping moves each end on its own instead of cutting the line at the edge, so the slope can
  // change. In an area of 100 by 100 pixels starting at 0, a line from (0, 0) to (200, 100) ends
  // at (100, 100).
  AddShape(*this, skLine, false, {x1, y1, x2, y2});
}

void TtwCustomDocumentEngine::Rectangle(bool filled, double x1, double y1, double x2, double y2) {
  AddShape(*this, skRectangle, filled, {x1, y1, x2, y2});
}

// The corner size is a size, not a position: it is converted to pixels
// but neither offset nor clamped.
void TtwCustomDocumentEngine::RoundRect(bool filled, double x1, double y1, double x2, double y2,
                                        double corner_width, double corner_height) {
  // This method builds its item without AddShape, because AddShape would clamp the corner size as
  // if it were a point. It therefore has to ask CanDraw itself.
  if (!CanDraw(capShapes, irShape)) return;
  auto item = NewShape(*this, skRoundRect, filled);
  // The third entry holds the corner width in X and the corner height in Y. Code that moves or
  // measures the points of this kind must leave that entry out, although Count includes it.
  item->Points = {ClampToArea(ConvertPoint(x1, y1)), ClampToArea(ConvertPoint(x2, y2)),
                  TtwPoint{ConvertX(corner_width), ConvertY(corner_height)}};
  item->Count = 3;
  AddItem(std::move(item));
}

void TtwCustomDocumentEngine::Ellipse(bool filled, double x1, double y1, double x2, double y2) {
  AddShape(*this, skEllipse, filled, {x1, y1, x2, y2});
}

void TtwCustomDocumentEngine::Polygon(const std::vector<TtwPoint>& points, bool filled) {
  AddShape(*this, skPolygon, filled, points);
}

void TtwCustomDocumentEngine::Polyline(const std::vector<TtwPoint>& points) {
  AddShape(*this, skPolyline, false, points);
}

void TtwCustomDocumentEngine::Arc(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double x4, double y4) {
  AddShape(*this, skArc, false, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TtwCustomDocumentEngine::Pie(bool filled, double x1, double y1, double x2, double y2, double x3,
                                  double y3, double x4, double y4) {
  AddShape(*this, skPie, filled, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TtwCustomDocumentEngine::Chord(bool filled, double x1, double y1, double x2, double y2,
                                    double x3, double y3, double x4, double y4) {
  AddShape(*this, skChord, filled, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TtwCustomDocumentEngine::PolyBezier(const std::vector<TtwPoint>& points) {
  AddShape(*this, skPolyBezier, false, points);
}

}  // namespace qp

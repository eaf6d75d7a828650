// Shape drawing operations: kinds, clamping into the drawing area, brushes.
#include <gtest/gtest.h>

#include "tests/engine/twDraw_fixture.hpp"

namespace qp::test {
namespace {

using ShapeOps = DrawTest;

TEST_F(ShapeOps, KindsPointsAndBrushes) {
  // Pen and brush are set before the first call because a shape copies the tools at the moment it
  // is drawn.
  e.Brush.Color = RGB(9, 8, 7);
  e.Pen.Width = 3;
  e.Line(0, 0, 5, 5);
  e.Rectangle(true, 0, 0, 5, 5);
  e.Rectangle(false, 0, 0, 5, 5);
  e.RoundRect(true, 0, 0, 50, 50, 8, 6);
  e.Ellipse(false, 1, 1, 4, 4);
  e.Polygon({{0, 0}, {5, 0}, {5, 5}}, true);
  e.Polyline({{0, 0}, {5, 0}});
  e.Arc(0, 0, 10, 10, 10, 5, 0, 5);
  e.Chord(true, 0, 0, 10, 10, 10, 5, 0, 5);
  e.Pie(false, 0, 0, 10, 10, 10, 5, 0, 5);
  e.PolyBezier({{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  const auto shapes = Items<TtwShapeItem>();
  // A brush is present only where the call asked for a filled shape; a null brush means no fill.
  // Boxes need two corners, a rounded one adds its corner size as a third point, and arcs, chords
  // and pies add two points to the corners.
  struct Expect { std::uint8_t kind; int count; bool brush; };
  const Expect expect[] = {{skLine, 2, false},    {skRectangle, 2, true}, {skRectangle, 2, false},
                           {skRoundRect, 3, true}, {skEllipse, 2, false}, {skPolygon, 3, true},
                           {skPolyline, 2, false}, {skArc, 4, false},     {skChord, 4, true},
                           {skPie, 4, false},      {skPolyBezier, 4, false}};
  ASSERT_EQ(shapes.size(), std::size(expect));
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(shapes[i]->Kind, expect[i].kind) << i;
    EXPECT_EQ(shapes[i]->Count, expect[i].count) << i;
    EXPECT_EQ(static_cast<int>(shapes[i]->Points.size()), expect[i].count) << i;
    EXPECT_EQ(shapes[i]->Brush != nullptr, expect[i].brush) << i;
    EXPECT_EQ(shapes[i]->Pen.Width, 3);
  }
  EXPECT_EQ(shapes[1]->Brush->Color, RGB(9, 8, 7));
  // The point (5, 5) is moved by the margins 10 and 20.
  EXPECT_EQ(shapes[0]->Points[1], (TtwPoint{15, 25}));
  // The corner size is a size: not offset by the area.
  EXPECT_EQ(shapes[3]->Points[2], (TtwPoint{8, 6}));
}

TEST_F(ShapeOps, PointsOutsideAreClampedToTheAreaEdges) {
  const TtwRect a = e.DrawingArea();
  // Coordinates far outside move to the nearest edge instead of dropping the shape, unlike images
  // and text boxes, whose anchor has to lie inside.
  e.Line(-100, -100, 1e9, 1e9);
  e.Polygon({{-5, 3}, {3, 1e7}}, false);
  const auto shapes = Items<TtwShapeItem>();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]->Points[0], (TtwPoint{a.Left, a.Top}));
  EXPECT_EQ(shapes[0]->Points[1], (TtwPoint{a.Right, a.Bottom}));
  // x and y are clamped separately: x = -5 becomes the left edge while y = 3 is only offset from
  // the top.
  EXPECT_EQ(shapes[1]->Points[0], (TtwPoint{a.Left, a.Top + 3}));
  EXPECT_EQ(shapes[1]->Points[1], (TtwPoint{a.Left + 3, a.Bottom}));
}

TEST_F(ShapeOps, UnitsAreConverted) {
  // The unit may change while the document is open and applies to the calls that follow.
  e.SetMeasurementUnit(TtwUnitType::muInches);
  e.Line(1, 1, 2, 0.5);
  const auto shapes = Items<TtwShapeItem>();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0]->Points[0], (TtwPoint{96 + 10, 96 + 20}));
  // Conversion comes before the offset: 2 inches are 192 pixels plus 10, half an inch is 48 plus
  // 20. The margins themselves are not scaled again.
  EXPECT_EQ(shapes[0]->Points[1], (TtwPoint{192 + 10, 48 + 20}));
}

TEST_F(ShapeOps, FilterEmptyPointListAndShapesAreRendered) {
  e.Polygon({}, true);
  // The filter acts when an item is added, not when it is rendered, so the line never gets into
  // the list.
  e.ItemsToRender = irText;
  e.Line(0, 0, 1, 1);
  EXPECT_TRUE(Items<TtwShapeItem>().empty());
  // The full set has to be back before the rectangle is drawn, or it would be filtered out as
  // well.
  e.ItemsToRender = kAllItemsToRender;
  e.Rectangle(true, 0, 0, 5, 5);
  e.EndDoc();
  EXPECT_EQ(e.Lines("RenderRectangle").size(), 1u);
}

}  // namespace
}  // namespace qp::test

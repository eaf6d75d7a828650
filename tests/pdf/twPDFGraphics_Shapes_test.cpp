// Shapes, paths and hatch patterns of the PDF engine, judged by qpdf and by
// pixels of pages rendered with pdftoppm (72 dpi: one pixel per point).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/twMetafileProcessor.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/pdf/twPDFGraphics_support.hpp"

namespace qp::test {
namespace {

namespace emf = platform::emf;

// Draws shapes into short documents and checks pixels of the rendered page, the page content or
// the pattern objects. The tables pair a point that must be painted with one that must stay white,
// so a missing shape and an overfilled one both fail. The fixture starts with a clear pen and a
// solid red brush; tests that need an outline set a blue pen, which lets the colour tell stroke
// from fill.
class PdfShapes : public PdfEngineTest {
 protected:
  void SetUp() override {
    PdfEngineTest::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    engine->Pen.Style = TPenStyle::psClear;
    engine->Brush = TBrush{RGB(255, 0, 0), TBrushStyle::bsSolid, nullptr};
  }
  // Pen and Brush are set before this call and must survive BeginDoc. The file is complete once
  // EndDoc has run, so callers read it only after this returns.
  void Draw(const std::function<void(TtwPDFEngine&)>& draw) {
    engine->BeginDoc();
    draw(*engine);
    engine->EndDoc();
  }
};

// The pen test uses the same rows, with the first point on the stroke and the second away from it.
struct FilledCase {
  const char* name;
  std::function<void(TtwPDFEngine&)> draw;
  int inX, inY;    // a point inside the shape
  int outX, outY;  // a point of its box outside the shape
};

TEST_F(PdfShapes, FilledShapesPaintInsideOnly) {
  // The round rectangle's corner arc has centre (140, 140) and radius 40, and (102, 102) is about
  // 54 away, so it stays white. Pie and chord share the arc from (300, 200) counterclockwise to
  // (200, 100). Point (230, 170) is in the pie but on the centre's side of the chord line x - y =
  // 100, while (270, 140) lies beyond that line and within the radius.
  const FilledCase cases[] = {
      {"rectangle", [](auto& e) { e.Rectangle(true, 100, 100, 200, 150); }, 150, 125, 250, 125},
      {"round rectangle", [](auto& e) { e.RoundRect(true, 100, 100, 200, 200, 80, 80); }, 150, 150, 102, 102},
      {"ellipse", [](auto& e) { e.Ellipse(true, 100, 100, 300, 200); }, 200, 150, 110, 110},
      {"polygon", [](auto& e) { e.Polygon({{100, 100}, {300, 100}, {100, 300}}, true); }, 130, 130, 280, 280},
      {"pie", [](auto& e) { e.Pie(true, 100, 100, 300, 300, 300, 200, 200, 100); }, 230, 170, 150, 250},
      {"chord", [](auto& e) { e.Chord(true, 100, 100, 300, 300, 300, 200, 200, 100); }, 270, 140, 230, 170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Draw(c.draw);
    ASSERT_TRUE(QpdfClean(Pdf()));
    const RenderedPage page(Pdf());
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.at(c.inX, c.inY), kRed);
    EXPECT_EQ(page.at(c.outX, c.outY), kWhite);
    EXPECT_TRUE(SaveLevelsBalanced(PageContent(Pdf())));
  }
}

TEST_F(PdfShapes, PenOnlyShapesStrokeTheirOutline) {
  // The arc runs counterclockwise from the right over the top to the left, so the bottom stays
  // white. All control points of the curve have y = 200, which makes it a straight line. The
  // rectangle is unfilled although the brush is solid red, so its middle must stay white.
  const FilledCase cases[] = {
      {"line", [](auto& e) { e.Line(100, 100, 300, 100); }, 200, 100, 200, 120},
      {"polyline", [](auto& e) { e.Polyline({{100, 100}, {300, 100}, {300, 300}}); }, 300, 200, 200, 200},
      {"arc", [](auto& e) { e.Arc(100, 100, 300, 300, 300, 200, 100, 200); }, 200, 100, 200, 300},
      {"bezier", [](auto& e) { e.PolyBezier({{100, 200}, {150, 200}, {250, 200}, {300, 200}}); }, 200, 200, 200, 150},
      {"unfilled rectangle", [](auto& e) { e.Rectangle(false, 100, 100, 300, 300); }, 100, 200, 200, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A width of 6 puts the sampled pixels inside the stroke, away from its blended edges.
    engine->Pen = TPen{RGB(0, 0, 255), 6, TPenStyle::psSolid};
    Draw(c.draw);
    ASSERT_TRUE(QpdfClean(Pdf()));
    const RenderedPage page(Pdf());
    EXPECT_EQ(page.at(c.inX, c.inY), kBlue);
    EXPECT_EQ(page.at(c.outX, c.outY), kWhite);
  }
}

TEST_F(PdfShapes, ArcWithEqualRadialsIsAWholeEllipse) {
  engine->Pen = TPen{RGB(0, 0, 255), 4, TPenStyle::psSolid};
  // Both radials point at (300, 200). The zero sweep must be read as a full turn, and the four
  // sampled points are the extremes of the ellipse.
  Draw([](auto& e) { e.Arc(100, 100, 300, 300, 300, 200, 300, 200); });
  const RenderedPage page(Pdf());
  for (const auto& [x, y] : {std::pair{300, 200}, {200, 100}, {100, 200}, {200, 300}})
    EXPECT_EQ(page.at(x, y), kBlue) << x << "," << y;
}

TEST_F(PdfShapes, AbsurdCoordinatesGiveValidNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double v : {1e30, -1e30, nan, inf, -inf}) {
    SCOPED_TRACE(v);
    engine->Pen = TPen{RGB(0, 0, 255), 1, TPenStyle::psSolid};
    // The value takes turns as edge, corner size, radial and curve point, so it passes through the
    // different calculations. Infinities can also become NaN on the way, for example when one is
    // subtracted from another.
    Draw([v](TtwPDFEngine& e) {
      e.Line(v, 10, 20, v);
      e.Rectangle(true, v, v, 100, 100);
      e.RoundRect(true, 10, 10, v, 100, v, 5);
      e.Ellipse(true, v, 10, 100, v);
      e.Polygon({{v, 1}, {2, v}, {3, 3}}, true);
      e.Polyline({{v, 1}, {2, v}});
      e.Arc(v, 10, 100, 100, v, 5, 50, v);
      e.Pie(true, 10, 10, 100, 100, v, v, 5, 5);
      e.Chord(true, 10, v, 100, 100, 5, 5, v, 1);
      e.PolyBezier({{v, 1}, {2, v}, {3, 3}, {v, v}});
      TtwRect r{v, 10, 100, v};
      TBitmap b(2, 2);
      e.DrawImageRect(r, b);
    });
    ASSERT_TRUE(QpdfClean(Pdf()));
    const std::string content = PageContent(Pdf());
    // An empty page would pass the number check without testing anything.
    EXPECT_FALSE(content.empty());
    EXPECT_FALSE(HasBadNumber(content)) << content;
    EXPECT_TRUE(SaveLevelsBalanced(content));
  }
}

TEST_F(PdfShapes, HatchPatternsAreSharedPerStyle) {
  struct Case {
    TBrushStyle first, second;
    std::size_t patterns;
  };
  // Using one style on two pages must give one pattern object, and two styles must give two.
  for (const Case c : {Case{TBrushStyle::bsCross, TBrushStyle::bsCross, 1},
                       Case{TBrushStyle::bsHorizontal, TBrushStyle::bsDiagCross, 2}}) {
    engine->Brush = TBrush{RGB(255, 0, 0), c.first, nullptr};
    engine->BeginDoc();
    engine->Rectangle(true, 100, 100, 200, 200);
    engine->NewPage();
    engine->Brush.Style = c.second;
    engine->Rectangle(true, 100, 100, 200, 200);
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    const std::string qdf = QdfText(Pdf());
    EXPECT_EQ(Count(qdf, "/PatternType 1"), c.patterns);
    EXPECT_EQ(Count(qdf, "/PaintType"), c.patterns);
    // Thin hatch lines in the brush colour over the white page: tinted
    // pixels, but far from a solid fill.
    const RenderedPage page(Pdf());
    int red = 0;
    // Red blended with white keeps r at 255 and g equal to b, and the limit of 230 leaves out
    // near-white pixels. The square has 10000 pixels, so between 1 and 90 percent of them must be
    // tinted.
    for (int x = 100; x < 200; ++x)
      for (int y = 100; y < 200; ++y) red += page.at(x, y).r == 255 && page.at(x, y).g < 230 && page.at(x, y).g == page.at(x, y).b;
    EXPECT_GT(red, 100);
    EXPECT_LT(red, 9000);
  }
}

// A path built from a metafile: the figure is filled only when the fill
// item comes, and the rectangle inside the path joins it.
TEST_F(PdfShapes, MetafilePathsFillWhatWasBuilt) {
  emf::MetafileCanvas c;
  const auto brush = c.create_brush({emf::BS_SOLID, 0x0000FF, 0});  // red (0x00BBGGRR)
  // The null pen leaves the fill as the only thing that can colour the page.
  const auto pen = c.create_pen({emf::PS_NULL, 0, 0});
  c.select_object(brush);
  c.select_object(pen);
  // Up to end_path the drawing calls only add to the path. fill_path then paints both figures with
  // the selected brush.
  c.begin_path();
  c.move_to({100, 100});
  c.line_to({300, 100});
  c.line_to({300, 300});
  c.close_figure();
  c.rectangle({400, 100, 500, 200});
  c.end_path();
  c.fill_path();
  const auto bytes = c.finish();
  engine->BeginDoc();
  engine->PlayMetafile(TMetafile(bytes, 600, 400));
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  // Metafile pixels at 96 dpi: points are three quarters of them.
  EXPECT_EQ(page.at(210, 100), kRed);   // (280, 133) px, inside the triangle
  EXPECT_EQ(page.at(100, 200), kWhite); // (133, 266) px, outside it
  // This is (449, 149) px, within the 400 to 500 by 100 to 200 box.
  EXPECT_EQ(page.at(337, 112), kRed);   // inside the rectangle of the path
  EXPECT_TRUE(SaveLevelsBalanced(PageContent(Pdf())));
}

}  // namespace
}  // namespace qp::test

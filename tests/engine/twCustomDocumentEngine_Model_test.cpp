/*
 * Checks how the document engine turns caller input into page geometry, saved state, text and
 * render calls. Unit conversion and page settings work without a document, while the remaining
 * tests put their work between BeginDoc and EndDoc. Items queued with AddItem reach the render
 * methods by the end of EndDoc, and the recording engine's log shows what arrived and in which
 * order. Pen, reference point, preferences and page settings are state on the engine, so the order
 * of the statements inside a test matters.
 */
#include <gtest/gtest.h>

#include "tests/engine/recording_engine.hpp"

namespace qp::test {
namespace {

TEST(DocEngineModel, UnitConversion) {
  // The expected pixels are at 96 per inch, so 1 inch, 72 points and 1440 twips all give 96.
  // Millimetres go through points: 10 * 2.83464 = 28.3464 points, times 96 / 72 is about 37.8. The
  // last row changes the input resolution, and 300 pixels at 300 per inch become 300 * 96 / 300 =
  // 96.
  struct Case {
    TtwUnitType unit;
    int input_res;
    double value, pixels;
  } cases[] = {
      {TtwUnitType::muInches, 96, 1, 96},   {TtwUnitType::muPoints, 96, 72, 96},
      {TtwUnitType::muTwips, 96, 1440, 96}, {TtwUnitType::muMM, 96, 10, 10 * 2.83464 * 96 / 72},
      {TtwUnitType::muPixels, 96, 50, 50},  {TtwUnitType::muPixels, 300, 300, 96},
  };
  for (const auto& c : cases) {
    RecordingEngine e;
    e.SetMeasurementUnit(c.unit);
    e.InputXRes = e.InputYRes = c.input_res;
    EXPECT_NEAR(e.ConvertX(c.value), c.pixels, 1e-9);
    EXPECT_NEAR(e.ConvertY(c.value), c.pixels, 1e-9);
  }
}

TEST(DocEngineModel, PageSettingsPaperAndOrientation) {
  TtwPageSettings p;
  EXPECT_EQ(p.PaperSize(), TtwPaperSize::A4);
  EXPECT_NEAR(p.WidthPx(), 8.2677 * 96, 1e-9);
  p.SetWidth(100);  // ignored for a named size
  EXPECT_NEAR(p.WidthPx(), 8.2677 * 96, 1e-9);
  p.SetPaperSize(TtwPaperSize::Custom);
  p.SetWidth(100);
  p.SetHeight(50);
  // The stored size stays 100 x 50 and the getters exchange the two, so the width reads 50 and the
  // height 100.
  p.SetOrientation(TPrinterOrientation::poLandscape);  // swaps also for Custom
  EXPECT_EQ(p.WidthPx(), 50);
  EXPECT_EQ(p.HeightPx(), 100);
  // Orientation survives a change of paper size, so the long side of Letter, 11 inches, is now the
  // width.
  p.SetPaperSize(TtwPaperSize::Letter);
  EXPECT_EQ(p.WidthPx(), 11 * 96);  // landscape
  // Pins the number behind the enumerator, so a size inserted ahead of Custom fails here.
  EXPECT_EQ(static_cast<int>(TtwPaperSize::Custom), 40);
}

TEST(DocEngineModel, DrawingAreaEdges) {
  RecordingEngine e;
  e.SetMeasurementUnit(TtwUnitType::muPixels);
  e.Page().SetLeftMargin(10);
  e.Page().SetTopMargin(20);
  e.Page().SetRightMargin(30);
  e.Page().SetBottomMargin(40);
  // The header takes its height from the top of the body: top margin 20 plus header 5 puts the
  // drawing area at 25.
  e.Page().SetHeaderHeight(5);
  e.BeginDoc();
  const auto a = e.DrawingArea();
  EXPECT_EQ(a.Left, 10);
  EXPECT_EQ(a.Top, 25);
  // The area is half open. Its left and top edges belong to it, its right and bottom edges do not.
  EXPECT_TRUE(e.InsideArea({a.Left, a.Top}));
  EXPECT_FALSE(e.InsideArea({a.Right, a.Top}));
  EXPECT_FALSE(e.InsideArea({a.Left, a.Bottom}));
  // Between BeginHeader and EndHeader the drawing area is the header band, from the top margin at
  // 20 down to 25 where the body starts.
  e.BeginHeader();
  EXPECT_EQ(e.DrawingArea().Top, 20);
  EXPECT_EQ(e.DrawingArea().Bottom, 25);
  e.EndHeader();
  // With the page as reference point the margins no longer shift coordinates, so x = 3 stays 3
  // instead of becoming 13.
  e.SetReferencePoint(TtwReferencePoint::rpPage);
  EXPECT_EQ(e.DrawingArea().Left, 0);
  EXPECT_EQ(e.ConvertPoint(3, 4).X, 3);
  e.EndDoc();
}

TEST(DocEngineModel, SavedStates) {
  RecordingEngine e;
  EXPECT_EQ(e.SaveEngineState(), -1);  // no document
  e.BeginDoc();
  // Identifiers are compared with the count read after BeginDoc, so the test holds however many
  // states BeginDoc itself has saved.
  const int base = e.EngineStateCount();
  e.Pen.Width = 7;
  EXPECT_EQ(e.SaveEngineState(), base);
  e.Pen.Width = 9;
  // -1 stands for the latest saved state, which brings the width back from 9 to 7.
  e.RestoreEngineState(-1);
  EXPECT_EQ(e.Pen.Width, 7);
  EXPECT_EQ(e.EngineStateCount(), base + 1);  // stays on the stack
  // After one save the valid identifiers end at base, so base + 1 is the first one too high. -2
  // lies just below the special value -1.
  for (int bad : {-2, base + 1}) {
    try {
      e.RestoreEngineState(bad);
      ADD_FAILURE();
    } catch (const EInvalidEngineState& x) {
      EXPECT_STREQ(x.what(), "Not a valid Engine State identifier");
    }
  }
  e.EndDoc();
  EXPECT_EQ(e.Pen.Width, 1);  // the tools of BeginDoc come back
}

TEST(DocEngineModel, Variables) {
  RecordingEngine e;
  e.DocInfo.Title = u"Report";
  // A fixed clock keeps the result independent of the time of the run.
  e.Clock = [] { return std::int64_t{0}; };
  // The handler puts brackets around whatever name it is given. Title still comes out as Report,
  // so built-in names win over the handler.
  e.OnCalcVariables = [](auto&, const std::u16string& name, std::u16string& value) {
    value = u"[" + name + u"]";
  };
  e.BeginDoc();
  // The second page makes both the page number and the page count 2.
  e.NewPage();
  // A later opening marker replaces an earlier unclosed one, so in the third row only b is looked
  // up and the text before it stays. An empty name and a marker that is never closed are left as
  // they are.
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"<%Pg#%>/<%PgCnt%>", u"2/2"},
      {u"<%Title%>!", u"Report!"},
      {u"<%a<%b%>", u"<%a[b]"},
      {u"<%%> <%x%> <%x%>", u"<%%> [x] [x]"},
      {u"no close <%x", u"no close <%x"},
  };
  for (const auto& c : cases) EXPECT_EQ(e.SubstituteVariables(c.in, true), c.out);
  e.Preferences().CalculateVariables = false;
  EXPECT_EQ(e.SubstituteVariables(u"<%Title%>", true), u"<%Title%>");
  e.Preferences().CalculateVariables = true;
  // Printed text is taken as printed; API text is substituted.
  TtwTextItem printed;
  printed.Lines.Add(u"<%Title%> x");
  printed.FromMetafile = true;
  // One advance for each of the 11 characters of the unsubstituted text.
  printed.Advances = std::vector<double>(11, 5.0);
  EXPECT_EQ(e.PrepareItemText(printed), u"<%Title%> x");
  EXPECT_EQ(printed.Advances.size(), 11u);
  printed.FromMetafile = false;
  EXPECT_EQ(e.PrepareItemText(printed), u"Report x");
  // Substitution shortens the text to 8 characters, so the 11 old advances no longer match and
  // have to be dropped.
  EXPECT_TRUE(printed.Advances.empty());
  e.EndDoc();
}

TEST(DocEngineModel, DispatchAndContentOfShapes) {
  RecordingEngine e;
  e.BeginDoc();
  // Count has to agree with the number of points, so the helper derives it from the vector.
  auto shape = [](std::uint8_t kind, std::vector<TtwPoint> pts) {
    auto s = std::make_unique<TtwShapeItem>();
    s->Kind = kind;
    s->Points = std::move(pts);
    s->Count = static_cast<int>(s->Points.size());
    return s;
  };
  e.AddItem(shape(skLine, {{1, 2}, {3, 4}}));
  e.AddItem(shape(skRectangle, {}));  // no points: skipped
  e.AddItem(shape(skPolygon, {{0, 0}, {1, 0}, {1, 1}}));
  e.AddItem(shape(skPie, {{0, 0}, {1, 1}}));  // too few points: skipped
  e.AddItem(std::make_unique<TtwEOFItem>());
  e.AddItem(std::make_unique<TtwDocumentItem>());
  e.EndDoc();
  // With the document and page callbacks filtered out, the log holds the render calls in the order
  // the items were added. The two shapes short of points leave no trace, and the plain document
  // item ends up in RenderOtherItem.
  EXPECT_EQ(e.RecordWithout({"DoBeginDoc", "DoBeginPage", "DoEndPage", "DoEndDoc"}),
            (std::vector<std::string>{
                "RenderLine x1=1 y1=2 x2=3 y2=4 pen=solid#000000/1",
                "RenderPolygon filled points=0,0 1,0 1,1 pen=solid#000000/1 brush=none",
                "RenderEndOfMetafile value=0", "RenderOtherItem"}));
}

TEST(DocEngineModel, BaseShapeRenderingFallsBackToBitmaps) {
  // An engine that only places bitmaps still shows shapes.
  class BitmapsOnly : public TtwCustomDocumentEngine {
   public:
    BitmapsOnly() { Preferences().ShowSetupDialog = false; }
    std::vector<std::string> placed;
    TColor centre = 0;

   protected:
    // This is the one render method the class supplies, so a shape can show up here only through
    // the base class's fallback.
    void RenderBitmap(const TBitmap& b, double x, double y) override {
      placed.push_back(Num(x) + "," + Num(y) + " " + std::to_string(b.Width()) + "x" +
                       std::to_string(b.Height()));
      // The centre pixel lies inside the filled rectangle, away from its outline, and so shows the
      // brush colour.
      centre = b.Pixel(b.Width() / 2, b.Height() / 2);
    }
  } e;
  e.BeginDoc();
  auto rect = std::make_unique<TtwShapeItem>();
  rect->Kind = skRectangle;
  rect->Points = {{10, 10}, {30, 20}};
  rect->Brush = std::make_unique<TBrush>();
  rect->Brush->Color = 0x0000FF;
  e.AddItem(std::move(rect));
  e.EndDoc();
  ASSERT_EQ(e.placed.size(), 1u);
  EXPECT_EQ(e.centre, 0x0000FFu);
}

}  // namespace
}  // namespace qp::test

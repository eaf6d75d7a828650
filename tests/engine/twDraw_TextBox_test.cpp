// Text boxes: the item the operation makes and the base rendering's layout.
#include <gtest/gtest.h>

#include "engine/twMeasure.hpp"
#include "engine/twTextLayout.hpp"
#include "tests/engine/twDraw_fixture.hpp"

namespace qp::test {
namespace {

// Runs the base text-box rendering and keeps the lines it renders.
class LayoutEngine : public RecordingEngine {
 public:
  struct Line {
    double x, y;
    std::u16string text;
    std::vector<double> advances;
  };
  std::vector<Line> lines;

 protected:
  void RenderTextBox(TtwTextBoxItem& item) override { TtwCustomDocumentEngine::RenderTextBox(item); }
  // Keeps the position and advances of the line and then passes it on, so a test can use both this
  // list and the log.
  void RenderText(TtwTextItem& item) override {
    lines.push_back({item.X, item.Y, item.Lines[0], item.Advances});
    RecordingEngine::RenderText(item);
  }
};

class TextBoxOps : public ::testing::Test {
 protected:
  // The left and top margins put the origin of the drawing area at (10, 20), which the tests
  // subtract from rendered positions.
  void SetUp() override {
    e.SetMeasurementUnit(TtwUnitType::muPixels);
    e.Page().SetLeftMargin(10);
    e.Page().SetTopMargin(20);
    e.Page().SetRightMargin(30);
    e.Page().SetBottomMargin(40);
    e.Font.Name = "Liberation Mono";
    e.Font.Height = -20;
    e.BeginDoc();
  }
  LayoutEngine e;
};

TEST_F(TextBoxOps, ItemIsClampedAndWrappedInsideTheFrameMargins) {
  const double charW = MeasureTextWidth(u"a", e.Font);
  e.Frame.LeftMargin = 2;
  e.Frame.RightMargin = 3;
  // The frame margins 2 and 3 use up the extra 5 pixels, which leaves exactly seven characters:
  // "aaa bbb" fits and "ccc" wraps.
  e.TextBox({0, 0, 5 + 7 * charW, 100}, u"aaa bbb ccc", 0, 0);
  e.TextBox({-1, 0, 50, 50}, u"outside", 0, 0);
  // Only the anchor has to be inside. The box above starts at x = -1 and is dropped, while this
  // one starts inside and is cut at the right and bottom edges.
  e.TextBox({700, 0, 1e6, 1e6}, u"clamped", 0, 0);
  std::vector<TtwTextBoxItem*> boxes;
  for (auto& item : e.CurrentItems()) {
    if (auto* b = dynamic_cast<TtwTextBoxItem*>(item.get())) boxes.push_back(b);
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->Lines.Count(), 2);
  EXPECT_EQ(boxes[0]->Lines[0], u"aaa bbb");
  EXPECT_EQ(boxes[1]->X + boxes[1]->Width, e.DrawingArea().Right);
  EXPECT_EQ(boxes[1]->Y + boxes[1]->Height, e.DrawingArea().Bottom);
}

TEST_F(TextBoxOps, RenderingAlignsLinesAndDrawsFrameAndFill) {
  const double charW = MeasureTextWidth(u"a", e.Font);
  const double lh = LineHeight(e.Font);
  struct Case {
    std::uint8_t h, v;
    double firstX, firstY;  // relative to the box
  };
  // The box is ten characters wide and five lines high, and the text wraps to two lines. That
  // leaves three lines of free height: 1.5 above the text when centred and 3 when it is at the
  // bottom.
  const double w = 10 * charW, h = 5 * lh;
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 0, w - 4 * charW, 0},             // "aaaa" right-aligned
      {2, 1, (w - 4 * charW) / 2, 1.5 * lh},  // centred both ways, two lines
      {0, 2, 0, 3 * lh},
  };
  for (const Case& c : cases) {
    // Collected lines, log and item list are all emptied, or the counts below would include
    // earlier cases.
    e.lines.clear();
    e.ClearRecord();
    e.CurrentItems().clear();
    e.TextBox({0, 0, w, h}, u"aaaa bbbbbbbbb", c.h, c.v);
    e.RenderItems(e.CurrentItems());
    ASSERT_EQ(e.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(e.lines[0].x - 10, c.firstX) << int(c.h) << "," << int(c.v);
    EXPECT_DOUBLE_EQ(e.lines[0].y - 20, c.firstY) << int(c.h) << "," << int(c.v);
    EXPECT_DOUBLE_EQ(e.lines[1].y - e.lines[0].y, lh);
    // Four lines for the sides of the frame and one rectangle for the fill.
    EXPECT_EQ(e.Lines("RenderLine").size(), 4u);
    EXPECT_EQ(e.Lines("RenderRectangle").size(), 1u);
  }
}

TEST_F(TextBoxOps, JustifiedLinesFillTheWidthExceptTheLast) {
  const double charW = MeasureTextWidth(u"a", e.Font);
  const double w = 10 * charW;
  // Without the frame, a line in the log could only come from the text layout.
  e.Frame.DrawLeft = e.Frame.DrawRight = e.Frame.DrawTop = e.Frame.DrawBottom = false;
  // Alignment 3 justifies. Ten characters of width hold "a b c d e", nine characters, and "f"
  // wraps. The advances of the first line are stretched until they add up to the full width.
  e.TextBox({0, 0, w, 200}, u"a b c d e f", 3, 0);
  e.RenderItems(e.CurrentItems());
  EXPECT_TRUE(e.Lines("RenderLine").empty());
  ASSERT_EQ(e.lines.size(), 2u);
  double sum = 0;
  for (double a : e.lines[0].advances) sum += a;
  EXPECT_NEAR(sum, w, 1e-9);
  // The last line keeps its natural spacing, and empty advances stand for that.
  EXPECT_TRUE(e.lines[1].advances.empty());
}

TEST_F(TextBoxOps, OnlyTheLinesThatFitAreRendered) {
  const double lh = LineHeight(e.Font);
  e.TextBox({0, 0, 500, 2 * lh}, u"1\n2\n3\n4", 0, 0);
  e.TextBox({0, 0, 500, 0.2 * lh}, u"1\n2", 0, 0);  // no full line fits
  e.RenderItems(e.CurrentItems());
  // The first box has room for two of its four lines and the second for none, so both rendered
  // lines come from the first. Lines are dropped from the end, which leaves "2" as the last.
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[1].text, u"2");
}

}  // namespace
}  // namespace qp::test

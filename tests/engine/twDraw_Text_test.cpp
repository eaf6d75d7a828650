// Text drawing operations, read back as the items they put on the page.
#include <gtest/gtest.h>

#include "engine/twMeasure.hpp"
#include "tests/engine/twDraw_fixture.hpp"

namespace qp::test {
namespace {

using TextOps = DrawTest;

// TextOut takes coordinates relative to the drawing area's top left corner, so the far edges
// tested here are the area's width and height, not a.Right and a.Bottom.
TEST_F(TextOps, TextOutAnchorInsideAreaOnly) {
  const auto& a = e.DrawingArea();
  const double right = a.Right - a.Left, bottom = a.Bottom - a.Top;
  struct Case { double x, y; bool made; };
  // The accepted range is half-open on both axes: 0 is inside, the far edge itself is outside, and
  // half a unit before it is inside again.
  for (Case c : {Case{0, 0, true}, Case{-1, 0, false}, Case{0, -0.5, false}, Case{right, 0, false},
                 Case{0, bottom, false}, Case{right - 0.5, bottom - 0.5, true}}) {
    e.CurrentItems().clear();
    e.TextOut(u"x", c.x, c.y);
    EXPECT_EQ(Items<TtwTextItem>().size(), c.made ? 1u : 0u) << c.x << "," << c.y;
  }
}

TEST_F(TextOps, TextOutCopiesToolsAngleAndFlag) {
  e.Font.Name = "Liberation Serif";
  e.Brush.Color = RGB(1, 2, 3);
  // Angles are brought into one full turn: 370 is stored as 10, and -90 further down as 270.
  e.SetTextAngle(370);
  e.SetTextFlag(7);
  e.TextOut(u"Łódź", 5, 6);
  // The change comes after the call, so the item passes only if it holds its own copy of the font.
  e.Font.Name = "changed";
  const auto items = Items<TtwTextItem>();
  ASSERT_EQ(items.size(), 1u);
  // The margins are added to the anchor: 5 + 10 on the left, 6 + 20 at the top.
  EXPECT_EQ(items[0]->X, 15);
  EXPECT_EQ(items[0]->Y, 26);
  EXPECT_EQ(items[0]->Lines[0], u"Łódź");
  EXPECT_EQ(items[0]->Angle, 10);
  EXPECT_EQ(items[0]->TextFlag, 7);
  EXPECT_EQ(items[0]->Font.Name, "Liberation Serif");
  EXPECT_EQ(items[0]->Brush.Color, RGB(1, 2, 3));
  EXPECT_FALSE(items[0]->ClipOn);
  e.SetTextAngle(-90);
  EXPECT_EQ(e.TextAngle(), 270);
}

TEST_F(TextOps, FiltersAndClosedDocumentDropText) {
  e.ItemsToRender = irImage | irShape;
  e.TextOut(u"x", 1, 1);
  EXPECT_TRUE(Items<TtwTextItem>().empty());
  e.EndDoc();
  e.TextOut(u"x", 1, 1);  // no document: nothing, no crash
  e.TextOutFormatted(u"<B>x", 1, 1);
}

TEST_F(TextOps, ClippedTextCarriesConvertedRectangle) {
  e.TextOutClipped({1, 2, 50, 60}, u"clip", 3, 4);
  const auto items = Items<TtwTextItem>();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0]->ClipOn);
  // Both corners move by the left and top margins, so the rectangle keeps its size of 49 by 58.
  EXPECT_EQ(items[0]->ClipRect, (TtwRect{11, 22, 60, 80}));
}

TEST_F(TextOps, FormattedTextRunsAndStyles) {
  e.TextOutFormatted(u"a<B>b</B>c", 0, 0);
  const auto items = Items<TtwTextItem>();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Lines[0], u"a");
  EXPECT_EQ(items[1]->Lines[0], u"b");
  EXPECT_EQ(items[2]->Lines[0], u"c");
  EXPECT_FALSE(items[0]->Font.Has(fsBold));
  EXPECT_TRUE(items[1]->Font.Has(fsBold));
  EXPECT_FALSE(items[2]->Font.Has(fsBold));
  // Each run starts where the one before it ends, measured in that run's own font; the third run
  // therefore needs the bold width of "b".
  EXPECT_DOUBLE_EQ(items[1]->X, items[0]->X + MeasureTextWidth(u"a", e.Font));
  TFont bold = e.Font;
  bold.Style = fsBold;
  EXPECT_DOUBLE_EQ(items[2]->X, items[1]->X + MeasureTextWidth(u"b", bold));
}

TEST_F(TextOps, FormattedTextTagsEscapesAndOpenStyles) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> runs;
    std::vector<TFontStyles> styles;
  };
  const Case cases[] = {
      {u"<i>x<u>y", {u"x", u"y"}, {fsItalic, fsItalic | fsUnderline}},   // lower-case tags
      {u"/<B>x", {u"<B>x"}, {0}},                                        // escaped "<"
      {u"a//b", {u"a/b"}, {0}},                                          // every second "/" kept
      {u"<S>s</S><X>", {u"s", u"<X>"}, {fsStrikeOut, 0}},                // unknown tag is text
      {u"<B></B>", {}, {}},
  };
  for (const Case& c : cases) {
    e.CurrentItems().clear();
    e.TextOutFormatted(c.text, 0, 0);
    const auto items = Items<TtwTextItem>();
    // Has to be fatal, because the loop below indexes c.runs and c.styles by the number of items
    // found.
    ASSERT_EQ(items.size(), c.runs.size()) << std::string(c.text.begin(), c.text.end());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->Lines[0], c.runs[i]);
      EXPECT_EQ(items[i]->Font.Style, c.styles[i]);
    }
    EXPECT_EQ(e.Font.Style, 0) << "an unclosed tag must not leave the font styled";
  }
}

TEST_F(TextOps, SteppedTextOneItemPerCharacterAlongTheAngle) {
  // The step between characters is the text height, not the width of the character just drawn.
  const double step = MeasureTextSize(u"a", e.Font).Height;
  // The emoji takes two UTF-16 units, so three items rather than four show that a surrogate pair
  // is kept together.
  e.TextOutStepped(u"ab\U0001F600", true, 0, 100);
  auto items = Items<TtwTextItem>();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]->Lines[0], u"\U0001F600");
  EXPECT_DOUBLE_EQ(items[1]->X - items[0]->X, step);
  EXPECT_DOUBLE_EQ(items[1]->Y, items[0]->Y);

  e.CurrentItems().clear();
  e.SetTextAngle(90);
  e.TextOutStepped(u"ab", true, 0, 100);
  items = Items<TtwTextItem>();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NEAR(items[1]->X, items[0]->X, 1e-9);
  EXPECT_NEAR(items[0]->Y - items[1]->Y, step, 1e-9);  // upwards on the page

  e.CurrentItems().clear();
  e.SetTextAngle(0);
  // With false the characters run against the angle, so "b" lands left of "a"; starting at 100
  // leaves room on that side.
  e.TextOutStepped(u"ab", false, 100, 0);
  items = Items<TtwTextItem>();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_DOUBLE_EQ(items[0]->X - items[1]->X, step);
}

TEST_F(TextOps, MeasureAndReorderThroughTheEngine) {
  // Empty text measures 1 wide, not 0.
  const TtwPoint size = e.MeasureText(u"", e.Font);
  EXPECT_EQ(size.X, 1);
  // Only the two Hebrew letters change places; the Latin part and the space stay where they were.
  EXPECT_EQ(e.ReorderBidiText(u"ab \u05D0\u05D1"), u"ab \u05D1\u05D0");
}

}  // namespace
}  // namespace qp::test

// Word wrapping with a fixed-width measure (10 pixels per character) so
// every line break is predictable, and measurement through real fonts.
#include "engine/twWordWrap.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/twMeasure.hpp"
#include "platform/fonts/font_catalog.hpp"

namespace qp {
namespace {

std::vector<std::u16string> Lines(const TWideStrings& w) { return {w.begin(), w.end()}; }

const TtwTextMeasure kTenEach = [](std::u16string_view s) { return 10.0 * static_cast<double>(s.size()); };

TEST(WordWrap, BreaksWordsAndLines) {
  struct Case {
    const char16_t* text;
    double first, width;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"aaa bbb ccc", 70, 70, {u"aaa bbb", u"ccc"}},
      {u"aaa bbb ccc", 30, 70, {u"aaa", u"bbb ccc"}},       // narrower first line
      {u"aaaaaaaaaa", 40, 40, {u"aaaa", u"aaaa", u"aa"}},    // longer than the width: cut
      {u"ab\r\ncd\ref\ngh", 100, 100, {u"ab", u"cd", u"ef", u"gh"}},  // CR LF is one break
      {u"ab\n\ncd", 100, 100, {u"ab", u"", u"cd"}},
      {u"ab\n", 100, 100, {u"ab"}},                          // trailing empty line removed
      {u"", 100, 100, {}},
      {u"x yy", 20, 20, {u"x", u"yy"}},                      // space dropped at the wrap
      {u"a\0b", 100, 100, {u"ab"}},
      {u"aaa bbb", 0, 0, {u"aaa bbb"}},                      // no width: one line per break
      {u"aaa bbb\nc", -5, -5, {u"aaa bbb", u"c"}},
  };
  for (const Case& c : cases) {
    TWideStrings out;
    const std::u16string text = c.text == std::u16string_view(u"a\0b", 3) ? std::u16string(u"a\0b", 3) : c.text;
    WrapText(c.text[0] == u'a' && c.text[1] == 0 ? std::u16string_view(u"a\0b", 3) : std::u16string_view(c.text),
             out, kTenEach, false, c.first, c.width);
    EXPECT_EQ(Lines(out), c.lines) << std::string(text.begin(), text.end());
  }
}

TEST(WordWrap, CutNeverSplitsASurrogatePair) {
  TWideStrings out;
  WrapText(u"\U0001F600\U0001F600\U0001F600", out, kTenEach, false, 30, 30);  // 20 px per pair
  EXPECT_EQ(Lines(out), (std::vector<std::u16string>{u"\U0001F600", u"\U0001F600", u"\U0001F600"}));
  WrapText(u"abc", out, kTenEach, false, 5, 5);  // a character wider than the width still goes out
  EXPECT_EQ(Lines(out), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(WordWrap, NoWrapKeepsOneLineAndAddsBlankAndPen) {
  TWideStrings out;
  const double w = WrapText(u"ab cd\nef", out, kTenEach, true, 10, 10, 2);
  EXPECT_EQ(Lines(out), (std::vector<std::u16string>{u"ab cd\nef"}));
  EXPECT_DOUBLE_EQ(w, 90 + 4);
}

TEST(WordWrap, ReturnsWidestLine) {
  TWideStrings out;
  EXPECT_DOUBLE_EQ(WrapText(u"aaa bb cccc", out, kTenEach, false, 60, 60), 60);  // "aaa bb"
}

TEST(Measure, UnicodeTextIsMeasuredByItsOwnAdvances) {
  TFont font;
  font.Name = "DejaVu Sans";
  font.Height = -20;
  const double one = MeasureTextWidth(u"Ł", font);
  const double q = MeasureTextWidth(u"?", font);
  EXPECT_GT(one, 0);
  EXPECT_DOUBLE_EQ(MeasureTextWidth(u"ŁŁŁ", font), 3 * one);
  // A character outside any single-byte code page is not measured as "?".
  EXPECT_NE(MeasureTextWidth(u"ШШШ", font), 3 * q);
}

TEST(Measure, EmptyTextIsOneSpaceHighAndOneWide) {
  TFont font;
  const TtwTextSize empty = MeasureTextSize(u"", font);
  EXPECT_DOUBLE_EQ(empty.Width, 1);
  EXPECT_DOUBLE_EQ(empty.Height, MeasureTextSize(u" ", font).Height);
  EXPECT_GT(empty.Height, 0);
}

TEST(Measure, BoldIsWiderAndAdvanceDividesByUnit) {
  TFont font;
  TFont bold = font;
  bold.Style = fsBold;
  EXPECT_GT(MeasureTextWidth(u"Hello", bold), MeasureTextWidth(u"Hello", font));
  const double h = MeasureTextSize(u"x", font).Height;
  EXPECT_DOUBLE_EQ(CharacterAdvance(u"x", font, 96), h / 96);
  EXPECT_DOUBLE_EQ(CharacterAdvance(u"x", font, 0), h);
}

}  // namespace
}  // namespace qp

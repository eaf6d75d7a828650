/*
 * Compares the metrics and advance widths of the font service with values worked out from the raw
 * tables of the resolved file. Where pixels are expected, scaled(units, px, per) turns design
 * units into pixels one value at a time, so rounding comes before any adding up. Heights follow
 * GDI: a negative one sets the em size, a positive one the cell height, which is ascent plus
 * descent. The remaining tests check flags that come from the request and the effect of an
 * explicit width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_error.hpp"
#include "tests/platform/fonts/sfnt_reader.hpp"

namespace qp::platform::fonts {
namespace {

using qp::test::fonts::scaled;
using qp::test::fonts::SfntReader;

// A width of 0 keeps the natural proportions of the face.
std::shared_ptr<const Font> arial(std::int32_t height, std::int32_t width = 0) {
  FontRequest r;
  r.face_name = "Arial";
  r.height = height;
  r.width = width;
  r.charset = kAnsiCharset;
  return FontCatalog::system().create_font(r);
}

TEST(FontMetrics, BriefValuesForArialAtMinus100) {
  const TextMetric& tm = arial(-100)->text_metrics();
  EXPECT_EQ(tm.tmAscent, 91);   // round(1854 * 100 / 2048)
  EXPECT_EQ(tm.tmDescent, 21);  // round(434 * 100 / 2048)
  // The height is the sum of the rounded parts, 91 + 21, and the internal leading is what the cell
  // has beyond the em, 112 - 100.
  EXPECT_EQ(tm.tmHeight, 112);
  EXPECT_EQ(tm.tmInternalLeading, 12);
  // Same family bits as Windows reports for Arial: FF_SWISS, TrueType,
  // vector, variable pitch.
  EXPECT_EQ(tm.tmPitchAndFamily, 0x27);
}

class TableMetricsTest : public ::testing::TestWithParam<std::int32_t> {};

// Every TEXTMETRIC/OUTLINETEXTMETRIC field checked against values computed
// from the raw table bytes of the file the catalogue chose.
TEST_P(TableMetricsTest, MatchRawTables) {
  const std::int32_t height = GetParam();
  const auto font = arial(height);
  const SfntReader t(font->resolved().file);
  const std::int64_t upem = t.units_per_em();
  // The Windows ascent and descent from OS/2. Together they make up the character cell.
  const std::int64_t win_a = t.u16("OS/2", 74), win_d = t.u16("OS/2", 76);
  // pixels per unit = px / per
  const std::int64_t px = height < 0 ? -height : height;
  // With the values of the test above, height -100 scales by 100/2048. Height 100 scales by
  // 100/2288, which gives an ascent of 81 and a descent of 19.
  const std::int64_t per = height < 0 ? upem : win_a + win_d;
  auto s = [&](std::int64_t units) { return scaled(units, px, per); };

  const OutlineTextMetric& o = font->outline_metrics();
  const TextMetric& tm = o.otmTextMetrics;
  EXPECT_EQ(tm.tmAscent, s(win_a));
  EXPECT_EQ(tm.tmDescent, s(win_d));
  EXPECT_EQ(tm.tmHeight, s(win_a) + s(win_d));
  // Ascent and descent are rounded separately, so their sum may miss the requested cell height by
  // a pixel.
  if (height > 0) {
    EXPECT_NEAR(tm.tmHeight, height, 1);
  }
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - s(upem));
  // The line gap from hhea counts only as far as the Windows cell has not already used it up. The
  // hhea descender is negative, so subtracting it adds its size. A cell of 2288 with 1854, -434
  // and a gap of 67 leaves all 67; a larger cell leaves less, and a negative result becomes 0.
  const std::int64_t gap = t.s16("hhea", 8) - ((win_a + win_d) - (t.s16("hhea", 4) - t.s16("hhea", 6)));
  EXPECT_EQ(tm.tmExternalLeading, std::max(0, s(gap)));
  EXPECT_EQ(tm.tmAveCharWidth, s(t.s16("OS/2", 2)));
  EXPECT_EQ(tm.tmMaxCharWidth, s(t.u16("hhea", 10)));
  EXPECT_EQ(tm.tmWeight, t.u16("OS/2", 4));
  EXPECT_EQ(tm.tmFirstChar, t.u16("OS/2", 64));
  EXPECT_EQ(tm.tmLastChar, t.u16("OS/2", 66));
  EXPECT_EQ(tm.tmBreakChar, 0x20);
  EXPECT_EQ(tm.tmItalic, 0);
  EXPECT_EQ(tm.tmCharSet, kAnsiCharset);

  EXPECT_EQ(o.otmEMSquare, upem);
  EXPECT_EQ(o.otmAscent, s(t.s16("OS/2", 68)));
  EXPECT_EQ(o.otmDescent, s(t.s16("OS/2", 70)));
  EXPECT_EQ(o.otmLineGap, static_cast<std::uint32_t>(s(t.s16("OS/2", 72))));
  EXPECT_EQ(o.otmsXHeight, static_cast<std::uint32_t>(s(t.s16("OS/2", 86))));
  EXPECT_EQ(o.otmsCapEmHeight, static_cast<std::uint32_t>(s(t.s16("OS/2", 88))));
  // The y axis points up, so bottom takes the smallest y and top the largest.
  EXPECT_EQ(o.otmrcFontBox.left, s(t.s16("head", 36)));
  EXPECT_EQ(o.otmrcFontBox.bottom, s(t.s16("head", 38)));
  EXPECT_EQ(o.otmrcFontBox.right, s(t.s16("head", 40)));
  EXPECT_EQ(o.otmrcFontBox.top, s(t.s16("head", 42)));
  EXPECT_EQ(o.otmMacAscent, s(t.s16("hhea", 4)));
  EXPECT_EQ(o.otmMacDescent, s(t.s16("hhea", 6)));
  EXPECT_EQ(o.otmsStrikeoutSize, static_cast<std::uint32_t>(s(t.s16("OS/2", 26))));
  EXPECT_EQ(o.otmsStrikeoutPosition, s(t.s16("OS/2", 28)));
  EXPECT_EQ(o.otmsUnderscorePosition, s(t.s16("post", 8)));
  EXPECT_EQ(o.otmsUnderscoreSize, s(t.s16("post", 10)));
  EXPECT_EQ(o.otmfsType, t.u16("OS/2", 8));
  EXPECT_EQ(o.otmfsSelection, t.u16("OS/2", 62));
  EXPECT_EQ(o.otmItalicAngle, 0);
  // The ten PANOSE bytes start at offset 32 of OS/2 and are compared unscaled.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(o.otmPanoseNumber[i], t.bytes()[t.table_offset("OS/2") + 32 + i]);
  // The names are those of the font found, not the "Arial" that was asked for.
  EXPECT_EQ(o.otmpFamilyName, "Liberation Sans");
  EXPECT_EQ(o.otmpStyleName, "Regular");
  EXPECT_EQ(o.otmpFaceName, "Liberation Sans");
}

// Both signs are covered, as they scale differently. At one pixel the rounding shows most clearly:
// for -1 the ascent 1854/2048 becomes 1 and the descent 434/2048 becomes 0.
INSTANTIATE_TEST_SUITE_P(Heights, TableMetricsTest, ::testing::Values(-12, -100, 12, 100, -1, 1, -32767));


TEST(FontMetrics, ItalicAngleInTenthsAndFixedPitchBit) {
  FontRequest r;
  r.height = -40;
  r.face_name = "Arial";
  r.italic = true;
  const auto italic = FontCatalog::system().create_font(r);
  const SfntReader t(italic->resolved().file);
  // The post table holds the angle as 16.16 fixed point in degrees. An angle of -12 degrees is
  // stored as -786432, and dividing by 65536 and multiplying by 10 gives -120.
  const auto fixed = static_cast<std::int32_t>(t.u32("post", 4));
  EXPECT_EQ(italic->outline_metrics().otmItalicAngle,
            static_cast<std::int32_t>(std::lround(fixed / 65536.0 * 10)));
  // Fonts that lean to the right have a negative angle. This also rules out that both sides above
  // were merely 0.
  EXPECT_LT(italic->outline_metrics().otmItalicAngle, 0);
  EXPECT_EQ(italic->text_metrics().tmItalic, 255);

  r.italic = false;
  r.face_name = "Courier New";
  const TextMetric& mono = FontCatalog::system().create_font(r)->text_metrics();
  EXPECT_EQ(mono.tmPitchAndFamily & kTmpfFixedPitch, 0);  // GDI: clear = fixed pitch
  EXPECT_EQ(mono.tmPitchAndFamily & 0xF0, kFamilyModern);
  // In a fixed-pitch face the average and the widest advance are the same.
  EXPECT_EQ(mono.tmAveCharWidth, mono.tmMaxCharWidth);
  r.face_name = "Times New Roman";
  // 0x10 is the Roman family, and the low bits 0x07 stand for TrueType, vector and variable pitch.
  EXPECT_EQ(FontCatalog::system().create_font(r)->text_metrics().tmPitchAndFamily, 0x17);
}

TEST(FontMetrics, UnderlineAndStrikeoutFlags) {
  FontRequest r;
  r.face_name = "Arial";
  r.underline = true;
  r.strikeout = true;
  const auto font = FontCatalog::system().create_font(r);
  EXPECT_EQ(font->text_metrics().tmUnderlined, 255);
  EXPECT_EQ(font->text_metrics().tmStruckOut, 255);
  // Bit 0x02 is underscore and 0x10 is strikeout. The mask leaves the other selection bits open.
  EXPECT_EQ(font->outline_metrics().otmfsSelection & 0x12U, 0x12U);
}

struct ExtentCase {
  std::int32_t height;
  std::u16string text;
};

TEST(FontMetrics, TextExtentIsSumOfRoundedAdvances) {
  const ExtentCase cases[] = {{-12, u"Hello"}, {-100, u"Hello"}, {-37, u"WAVE, to\u00e9"}, {-12, u""}};
  for (const ExtentCase& c : cases) {
    const auto font = arial(c.height);
    const SfntReader t(font->resolved().file);
    std::int32_t expected = 0;
    // Each advance is rounded before it is added, so the extent must equal the sum of the single
    // widths. Pairs such as "WA" would come out narrower if kerning were applied.
    for (char16_t ch : c.text)
      expected += scaled(t.advance_of_glyph(t.glyph_of(ch)), -c.height, t.units_per_em());
    const TextExtent e = font->text_extent(c.text);
    EXPECT_EQ(e.cx, expected) << c.height;
    // The height does not depend on the text, so even the empty string has a full line height
    // beside a width of 0.
    EXPECT_EQ(e.cy, font->text_metrics().tmHeight);
    // Widening unit by unit is enough, since none of these texts holds a surrogate pair.
    std::vector<char32_t> chars(c.text.begin(), c.text.end());
    std::int32_t sum = 0;
    for (std::int32_t w : font->char_widths(chars)) sum += w;
    EXPECT_EQ(sum, expected);
  }
}

TEST(FontMetrics, CharWidthsOverRangeAndMissingCharacters) {
  const auto font = arial(-50);
  const SfntReader t(font->resolved().file);
  const auto widths = font->char_widths(U' ', U'~');
  // Both ends of the range count: 0x20 to 0x7E are 95 characters.
  ASSERT_EQ(widths.size(), 95U);
  for (char32_t c = U' '; c <= U'~'; ++c)
    EXPECT_EQ(widths[c - U' '], scaled(t.advance_of_glyph(t.glyph_of(c)), 50, t.units_per_em()));
  // A character without a glyph measures as the missing glyph (glyph 0).
  EXPECT_EQ(font->char_widths(U'\u4E2D', U'\u4E2D')[0], scaled(t.advance_of_glyph(0), 50, t.units_per_em()));
  // A surrogate pair is one character.
  EXPECT_EQ(font->text_extent(u"\U0001F600").cx, scaled(t.advance_of_glyph(0), 50, t.units_per_em()));
  // A reversed range and an end above 0x10FFFF are errors. The last code point itself is accepted
  // and gives one width, though it has no glyph.
  EXPECT_THROW(font->char_widths(U'b', U'a'), FontError);
  EXPECT_THROW(font->char_widths(U'a', char32_t{0x110000}), FontError);
  EXPECT_EQ(font->char_widths(char32_t{0x10FFFF}, char32_t{0x10FFFF}).size(), 1U);
}

TEST(FontMetrics, WidthScalesHorizontally) {
  const auto natural = arial(-100);
  // The requested width is an average character width, so twice the natural average doubles the
  // horizontal scale and leaves the height alone.
  const auto wide = arial(-100, 2 * natural->text_metrics().tmAveCharWidth);
  EXPECT_EQ(wide->text_metrics().tmHeight, natural->text_metrics().tmHeight);
  EXPECT_NEAR(wide->text_metrics().tmAveCharWidth, 2 * natural->text_metrics().tmAveCharWidth, 1);
  // The five letters are rounded one by one at each scale, so the tolerance allows about a pixel
  // for each.
  EXPECT_NEAR(wide->text_extent(u"Hello").cx, 2 * natural->text_extent(u"Hello").cx, 5);
}

}  // namespace
}  // namespace qp::platform::fonts

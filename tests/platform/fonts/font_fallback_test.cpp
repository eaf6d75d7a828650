// Font linking and shaping in the font service: how a run is split over
// the requested face and the faces linked in for it, and what the shaper
// gives for the complex scripts.
#include <gtest/gtest.h>

#include <string>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_fallback.hpp"
#include "platform/fonts/text_shaper.hpp"

namespace qp::platform::fonts {
namespace {

std::shared_ptr<const Font> font_named(const std::string& name, bool mono = false) {
  FontRequest r;
  r.face_name = name;
  r.height = -20;
  if (mono) r.pitch_and_family = kFixedPitch;
  return FontCatalog::system().create_font(r);
}

bool installed(char32_t c) {
  const auto base = font_named("Arial");
  return base->glyph_index(c) != 0 || FontCatalog::system().fallback_font(*base, c, nullptr) != nullptr;
}

struct SplitCase {
  const char* name;
  std::u16string text;
  // One letter per run: R requested face, L linked face, U no face.
  std::string runs;
};

TEST(FontFallback, SplitsRunsWhereTheFaceLacksCharacters) {
  if (!installed(U'\u65E5')) GTEST_SKIP() << "no CJK face installed";
  const SplitCase cases[] = {
      {"Latin stays whole", u"Plain text, caf\u00E9", "R"},
      {"CJK goes to a linked face", u"\u65E5\u672C\u8A9E", "L"},
      {"blanks stay with the linked run between its words", u"\u65E5\u672C \u8A9E", "L"},
      {"blank before Latin text goes back to the face", u"\u65E5\u672C abc", "LR"},
      {"Latin, CJK, Latin", u"ab\u4E2Dcd", "RLR"},
      {"private use has no face", u"a\uE000b", "RUR"},
      {"a mark stays with its letter", u"\u65E5\u0301x", "LR"},
      {"unpaired surrogate counts as U+FFFD (DejaVu has it)", u"a\xD800" u"b", "RLR"},
      {"empty", u"", ""},
  };
  const auto base = font_named("Arial");
  for (const auto& c : cases) {
    std::string got;
    std::size_t at = 0;
    for (const auto& run : split_by_coverage(base, c.text, FontCatalog::system())) {
      EXPECT_EQ(run.begin, at) << c.name;  // runs tile the text
      at = run.end;
      got += !run.covered ? 'U' : run.linked ? 'L' : 'R';
      if (run.linked) {
        EXPECT_FALSE(run.font->resolved().family.empty()) << c.name;
        EXPECT_EQ(run.font->request().weight, base->request().weight) << c.name;
      }
    }
    EXPECT_EQ(at, c.text.size()) << c.name;
    EXPECT_EQ(got, c.runs) << c.name;
  }
}

TEST(FontFallback, DecisionsAreKeptAndFollowTheStyle) {
  if (!installed(U'\u65E5')) GTEST_SKIP() << "no CJK face installed";
  auto& catalog = FontCatalog::system();
  const auto base = font_named("Arial");
  const auto first = catalog.fallback_font(*base, U'\u65E5', nullptr);
  ASSERT_NE(first, nullptr);
  // Another character of the same script takes the face already linked in.
  const auto second = catalog.fallback_font(*base, U'\u672C', nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->resolved().family, first->resolved().family);
  // The linked face has the requested size.
  EXPECT_NEAR(second->em_pixels(), base->em_pixels(), 1.0);
  // Characters no face has: nullptr, every time.
  EXPECT_EQ(catalog.fallback_font(*base, U'\uE000', nullptr), nullptr);
  EXPECT_EQ(catalog.fallback_font(*base, U'\uE000', nullptr), nullptr);
  EXPECT_EQ(catalog.fallback_font(*base, 0xD800, nullptr), nullptr);
  EXPECT_EQ(catalog.fallback_font(*base, 0x110000, nullptr), nullptr);
}

TEST(FontFallback, RidesAlongAndCoverage) {
  EXPECT_TRUE(rides_along(U' '));
  EXPECT_TRUE(rides_along(U'\u0301'));  // combining acute
  EXPECT_TRUE(rides_along(U'\u200D'));  // zero-width joiner
  EXPECT_TRUE(rides_along(U'\uFE0F'));  // variation selector
  EXPECT_FALSE(rides_along(U'a'));
  EXPECT_FALSE(rides_along(U'\u65E5'));
  const auto base = font_named("Arial");
  EXPECT_TRUE(covers_all(*base, u"Hello\r\n"));
  EXPECT_FALSE(covers_all(*base, u"Hello \u65E5"));
}

TEST(TextShaper, ComplexScriptsAreShapedInVisualOrder) {
  EXPECT_FALSE(needs_shaping(u"Hello, \u65E5\u672C \u00E9"));
  EXPECT_TRUE(needs_shaping(u"\u0645\u0631\u062D\u0628\u0627"));
  EXPECT_TRUE(needs_shaping(u"\u0928\u092E\u0938\u094D\u0924\u0947"));
  EXPECT_TRUE(needs_shaping(u"\u0E2A\u0E27\u0E31\u0E2A"));
  EXPECT_TRUE(needs_shaping(u"\u05E9\u05DC\u05D5\u05DD"));

  auto& catalog = FontCatalog::system();
  const auto base = font_named("Arial");
  const std::u16string arabic = u"\u0645\u0631\u062D\u0628\u0627";
  const auto arabic_face = catalog.fallback_font(*base, arabic[0], nullptr);
  if (!arabic_face) GTEST_SKIP() << "no Arabic face installed";
  bool rtl = false;
  const auto glyphs = shape_text(*arabic_face, arabic, &rtl);
  ASSERT_FALSE(glyphs.empty());
  EXPECT_TRUE(rtl);
  // Visual order: the last character's cluster comes first.
  EXPECT_GT(glyphs.front().cluster, glyphs.back().cluster);
  // Joining forms: the initial meem is not the glyph of the isolated letter.
  EXPECT_NE(glyphs.back().glyph, arabic_face->glyph_index(U'\u0645'));

  const std::u16string hindi = u"\u0928\u092E\u0938\u094D\u0924\u0947";
  const auto deva = catalog.fallback_font(*base, hindi[0], nullptr);
  if (!deva) GTEST_SKIP() << "no Devanagari face installed";
  const auto conjunct = shape_text(*deva, hindi, &rtl);
  EXPECT_FALSE(rtl);
  EXPECT_LT(conjunct.size(), hindi.size());  // the s+virama+t conjunct is one glyph
}

TEST(TextShaper, ScriptRangesTileTheText) {
  const std::u16string text = u"abc \u05E9\u05DC\u05D5\u05DD, def \u0928\u092E\u0938\u094D\u0924\u0947";
  const auto ranges = script_ranges(text);
  ASSERT_EQ(ranges.size(), 4U);
  std::size_t at = 0;
  for (const auto& r : ranges) {
    EXPECT_EQ(r.begin, at);
    at = r.end;
  }
  EXPECT_EQ(at, text.size());
  EXPECT_FALSE(ranges[0].complex);
  EXPECT_TRUE(ranges[1].complex);
  // The comma and blank after the Hebrew word belong to the Latin text.
  EXPECT_EQ(text.substr(ranges[1].begin, ranges[1].end - ranges[1].begin), u"\u05E9\u05DC\u05D5\u05DD");
  EXPECT_FALSE(ranges[2].complex);
  EXPECT_TRUE(ranges[3].complex);
}

}  // namespace
}  // namespace qp::platform::fonts

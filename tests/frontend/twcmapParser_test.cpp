// Glyph-index to character mapping: installed fonts, built tables, damage.
#include "frontend/twcmapParser.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_tag.hpp"

namespace qp::frontend {
namespace {

namespace fonts = platform::fonts;

std::shared_ptr<const fonts::Font> font_of(const std::string& face, bool bold = false,
                                           bool italic = false) {
  fonts::FontRequest r;
  r.face_name = face;
  r.height = -32;
  r.weight = bold ? 700 : 400;
  r.italic = italic;
  return fonts::FontCatalog::system().create_font(r.normalized());
}

std::u16string glyphs_of(const fonts::Font& font, std::u16string_view text) {
  std::u16string g;
  for (std::uint16_t i : font.glyph_indices(text)) g.push_back(static_cast<char16_t>(i));
  return g;
}

// A cmap table with one (3, encoding) format 4 subtable made of segments
// (start, end, delta) with idRangeOffset 0, plus the closing 0xFFFF segment.
struct Seg {
  std::uint16_t start, end, delta;
};
std::vector<std::uint8_t> make_cmap(std::vector<Seg> segs, std::uint16_t encoding = 1) {
  segs.push_back({0xFFFF, 0xFFFF, 1});
  std::vector<std::uint8_t> b;
  auto u16 = [&b](std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  };
  u16(0);
  u16(1);
  u16(3);
  u16(encoding);
  u16(0);
  u16(12);  // offset 12
  const std::size_t n = segs.size();
  u16(4);
  u16(static_cast<std::uint32_t>(16 + 8 * n));
  u16(0);
  u16(static_cast<std::uint32_t>(2 * n));
  u16(0);
  u16(0);
  u16(0);
  for (const auto& s : segs) u16(s.end);
  u16(0);
  for (const auto& s : segs) u16(s.start);
  for (const auto& s : segs) u16(s.delta);
  for (std::size_t i = 0; i < n; ++i) u16(0);
  return b;
}

TEST(TwcmapParser, LowestCodeWinsWhenCodesShareAGlyph) {
  // ';' (0x3B) and the Greek question mark (0x37E) both give glyph 30,
  // as do the space and the no-break space (glyph 3).
  auto cmap = make_cmap({{0x20, 0x20, static_cast<std::uint16_t>(3 - 0x20)},
                         {0x3B, 0x3B, static_cast<std::uint16_t>(30 - 0x3B)},
                         {0xA0, 0xA0, static_cast<std::uint16_t>(3 - 0xA0)},
                         {0x37E, 0x37E, static_cast<std::uint16_t>(30 - 0x37E)}});
  TtwGlyphMap map = TtwcmapParser::InvertCmap(cmap);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[30], u';');
  EXPECT_EQ(map[3], u' ');
}

TEST(TwcmapParser, SymbolEncodingMapsToItsOwnCodes) {
  auto cmap = make_cmap({{0xF020, 0xF0FF, static_cast<std::uint16_t>(3 - 0xF020)}}, 0);
  TtwGlyphMap map = TtwcmapParser::InvertCmap(cmap);
  EXPECT_EQ(map.size(), 0xE0u);
  EXPECT_EQ(map[3], char16_t(0xF020));
  EXPECT_EQ(map[3 + 0xDF], char16_t(0xF0FF));
}

TEST(TwcmapParser, DamagedTablesGiveNoMapping) {
  const auto good = make_cmap({{0x41, 0x5A, 10}});
  ASSERT_FALSE(TtwcmapParser::InvertCmap(good).empty());
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut in the record list", [](auto& b) { b.resize(7); }},
      {"cut in the subtable", [](auto& b) { b.resize(30); }},
      {"offset past the end", [](auto& b) { b[10] = 0x7F; }},
      {"not format 4", [](auto& b) { b[13] = 6; }},
      {"odd segment count", [](auto& b) { b[19] = 3; }},
      {"huge segment count", [](auto& b) { b[18] = 0xFF; b[19] = 0xFE; }},
      {"no Windows record", [](auto& b) { b[5] = 1; }},
  };
  for (const auto& c : cases) {
    auto b = good;
    c.damage(b);
    EXPECT_TRUE(TtwcmapParser::InvertCmap(b).empty()) << c.name;
  }
}

TEST(TwcmapParser, RangeOffsetsOutsideTheDataStopTheSegment) {
  auto b = make_cmap({{0x41, 0x5A, 0}});
  // idRangeOffset of the first segment (after end, pad, start, delta arrays).
  const std::size_t seg_count = 2, ranges = 12 + 14 + 2 * seg_count + 2 + 4 * seg_count;
  b[ranges] = 0x7F;
  b[ranges + 1] = 0xFE;
  TtwGlyphMap map = TtwcmapParser::InvertCmap(b);
  EXPECT_TRUE(map.empty());
}

TEST(TwcmapParser, MutatedFontDataNeverCrashes) {
  auto font = font_of("Liberation Sans");
  auto data = font->font_data(0);
  ASSERT_TRUE(data);
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::uint8_t> b = *data;
    for (int k = 0; k < 64; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    if (round % 4 == 0) b.resize(rng() % b.size());
    (void)TtwcmapParser::InvertFontFile(b);
  }
}

// Installed fonts: the glyphs of a text convert back to exactly that text.
class InstalledFont : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledFont, GlyphsConvertBackToTheText) {
  auto font = font_of(GetParam());
  ASSERT_EQ(font->resolved().family, GetParam());
  const std::u16string text = u"a;b\u00B7c d-e Hello, World! 0123";
  const std::u16string g = glyphs_of(*font, text);
  ASSERT_EQ(g.find(char16_t(0)), std::u16string::npos);
  TtwcmapParser parser;
  parser.SelectFont(font);
  EXPECT_EQ(parser.Convert(g), text);
  auto pieces = parser.ConvertRuns(g);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_FALSE(pieces[0].IsGlyphs);
  EXPECT_EQ(pieces[0].Text, text);
}

INSTANTIATE_TEST_SUITE_P(Faces, InstalledFont,
                         ::testing::Values("Liberation Sans", "Liberation Serif",
                                           "Liberation Mono", "DejaVu Sans"));

TEST(TwcmapParser, UnmappedGlyphsStayGlyphsAndSplitTheRun) {
  auto font = font_of("Liberation Sans");
  std::u16string g = glyphs_of(*font, u"Hello");
  // A glyph no character reaches (beyond the font) in the middle, the
  // missing glyph at the end.
  g.insert(g.begin() + 2, char16_t(0xFFF0));
  g.push_back(char16_t(0));
  TtwcmapParser parser;
  parser.SelectFont(font);
  EXPECT_TRUE(parser.Convert(g).empty());
  const std::vector<TtwGlyphRunPiece> expected = {
      {false, 0, u"He"}, {true, 2, std::u16string(1, char16_t(0xFFF0))},
      {false, 3, u"llo"}, {true, 6, std::u16string(1, char16_t(0))}};
  EXPECT_EQ(parser.ConvertRuns(g), expected);
}

TEST(TwcmapParser, TablesAreKeptPerFontFile) {
  auto regular = font_of("Liberation Sans");
  auto bold = font_of("Liberation Sans", true);
  auto serif_italic = font_of("Liberation Serif", false, true);
  ASSERT_NE(regular->resolved().file, bold->resolved().file);
  TtwcmapParser parser;
  const std::u16string text = u"Total: 100% (net)";
  for (const auto& f : {regular, bold, serif_italic, regular}) {
    parser.SelectFont(f);
    EXPECT_EQ(parser.Convert(glyphs_of(*f, text)), text) << f->resolved().file;
  }
  EXPECT_EQ(parser.TableCount(), 3u);
}

TEST(TwcmapParser, WithoutAFontNothingMaps) {
  TtwcmapParser parser;
  EXPECT_TRUE(parser.Convert(u"\x0024\x0025").empty());
  auto pieces = parser.ConvertRuns(u"\x0024");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_TRUE(pieces[0].IsGlyphs);
}

TEST(TwcmapParser, SelectFontByRequestResolvesTheFace) {
  fonts::FontRequest r;
  r.face_name = "Arial";  // resolves to its metric-compatible replacement
  r.height = -20;
  TtwcmapParser parser;
  parser.SelectFont(r);
  auto font = font_of("Arial");
  EXPECT_EQ(parser.Convert(glyphs_of(*font, u"Arial;")), u"Arial;");
}

}  // namespace
}  // namespace qp::frontend

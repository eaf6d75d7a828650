// Glyph-index to character mapping: installed fonts, built tables, pieces
// of runs, and the same characters as the metafile processor gives. The
// reading of the tables themselves is tested with the font platform.
#include "frontend/twcmapParser.hpp"

#include <gtest/gtest.h>

#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "tests/engine/mfp_play.hpp"

namespace qp::frontend {
namespace {

namespace emf = platform::emf;
namespace fonts = platform::fonts;

// Asks the catalog for a face at a fixed height, with weight 700 or 400. The catalog may answer
// with a substitute, so a test that depends on the exact face must check resolved() itself.
std::shared_ptr<const fonts::Font> font_of(const std::string& face, bool bold = false,
                                           bool italic = false) {
  fonts::FontRequest r;
  r.face_name = face;
  r.height = -32;
  r.weight = bold ? 700 : 400;
  r.italic = italic;
  return fonts::FontCatalog::system().create_font(r.normalized());
}

// Looks up the whole text in one call and carries each 16-bit glyph index in a char16_t, the form
// Convert and ConvertRuns take. The result holds indices, not readable characters.
std::u16string glyphs_of(const fonts::Font& font, std::u16string_view text) {
  std::u16string g;
  for (std::uint16_t i : font.glyph_indices(text)) g.push_back(static_cast<char16_t>(i));
  return g;
}

// Glyph indices character by character (a surrogate pair is one character).
std::u16string glyphs_by_character(const fonts::Font& font, std::u16string_view text) {
  std::u16string g;
  // Decoding to UTF-32 first gives one index per character, so U+10300, two UTF-16 units, adds a
  // single glyph.
  for (char32_t c : platform::codepage::utf16_to_utf32(text)) g.push_back(static_cast<char16_t>(font.glyph_index(c)));
  return g;
}

// U+10300 (Old Italic letter A) is in DejaVu Sans's format 12 subtable only.
constexpr char32_t kBeyondBmp = 0x10300;
const std::u16string kBeyondBmpText = u"\U00010300";

// Installed fonts: the glyphs of a text convert back to exactly that text.
class InstalledFont : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledFont, GlyphsConvertBackToTheText) {
  auto font = font_of(GetParam());
  // A substitute face could convert back just as well, so the test first makes sure it has the
  // face it names.
  ASSERT_EQ(font->resolved().family, GetParam());
  const std::u16string text = u"a;b\u00B7c d-e Hello, World! 0123";
  const std::u16string g = glyphs_of(*font, text);
  // Index 0 is the missing glyph, which has no character to convert back to.
  ASSERT_EQ(g.find(char16_t(0)), std::u16string::npos);
  TtwcmapParser parser;
  parser.SelectFont(font);
  EXPECT_EQ(parser.Convert(g), text);
  auto pieces = parser.ConvertRuns(g);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_FALSE(pieces[0].IsGlyphs);
  EXPECT_EQ(pieces[0].Text, text);
}

// Each name serves as both the requested face and the expected family, so only faces that resolve
// to themselves fit here; "Arial" would fail the family check.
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
  // Convert is all or nothing: one unmapped glyph empties the whole result, though five of the
  // seven here do map. ConvertRuns keeps those five.
  EXPECT_TRUE(parser.Convert(g).empty());
  // The second field is the piece's first glyph in the run: H e at 0, 0xFFF0 at 2, l l o at 3, the
  // missing glyph at 6.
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
  // The regular face comes round again at the end, so four selections must leave three tables, and
  // the first table must still convert properly after others were selected.
  for (const auto& f : {regular, bold, serif_italic, regular}) {
    parser.SelectFont(f);
    EXPECT_EQ(parser.Convert(glyphs_of(*f, text)), text) << f->resolved().file;
  }
  EXPECT_EQ(parser.TableCount(), 3u);
}

TEST(TwcmapParser, WithoutAFontNothingMaps) {
  TtwcmapParser parser;
  // These are arbitrary glyph indices, not the characters "$%".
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
  // The height differs from the request above, which does no harm: glyph indices belong to the
  // font file, not to the size. Both requests must reach the same file for the text to match.
  auto font = font_of("Arial");
  EXPECT_EQ(parser.Convert(glyphs_of(*font, u"Arial;")), u"Arial;");
}

TEST(TwcmapParser, CharactersBeyondTheBasicPlaneTakeAPairAndOneGlyph) {
  auto font = font_of("DejaVu Sans");
  const std::uint16_t old_italic_a = font->glyph_index(kBeyondBmp);
  ASSERT_NE(old_italic_a, 0) << "DejaVu Sans lacks U+10300";
  std::u16string g = glyphs_by_character(*font, u"ab");
  g.insert(g.begin() + 1, char16_t(old_italic_a));
  g.push_back(char16_t(0xFFF0));
  TtwcmapParser parser;
  parser.SelectFont(font);
  // The second piece starts at glyph 3, although the text before it is four UTF-16 units long.
  // Offsets count glyphs.
  const std::vector<TtwGlyphRunPiece> expected = {
      {false, 0, u"a" + kBeyondBmpText + u"b"}, {true, 3, std::u16string(1, char16_t(0xFFF0))}};
  const auto pieces = parser.ConvertRuns(g);
  EXPECT_EQ(pieces, expected);
  ASSERT_EQ(pieces.size(), 2u);
  // Three glyphs, while Text.size() is 4 because of the surrogate pair.
  EXPECT_EQ(pieces[0].GlyphCount(), 3u);
  EXPECT_EQ(pieces[1].GlyphCount(), 1u);
}

// The characters the metafile processor gives for a glyph-index run in the
// face, as the text of its one text item.
std::u16string processor_characters(const char16_t* face, const std::u16string& glyphs) {
  emf::LogFontW lf;
  // Height and weight match the defaults of font_of, so that both sides ask for the same font; the
  // indices mean nothing in another one.
  lf.height = -32;
  lf.weight = 400;
  lf.face_name = face;
  emf::TextRun run;
  // Without this option the run would be taken as characters instead of glyph indices.
  run.options = emf::ETO_GLYPH_INDEX;
  run.text = glyphs;
  test::MfpPlay play;
  // The font is created as object 1 and selected before the text record, which is drawn with
  // whatever font is current.
  play.play(test::metafile({emf::CreateFontRecord{1, lf, {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
                            emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, run}}));
  const auto items = play.all<TtwTextItem>();
  // Any other item count yields a marker that equals none of the expected texts, so the comparison
  // fails visibly instead of indexing an empty list.
  return items.size() == 1 ? items[0]->Lines.Get(0) : u"<no single text item>";
}

TEST(TwcmapParser, GivesTheSameCharactersAsTheMetafileProcessor) {
  struct Case {
    const char16_t* face;
    std::u16string text;
  };
  const Case cases[] = {
      {u"Liberation Sans", u"Total: 100% (net); a\u00B7b"},
      {u"DejaVu Sans", u"x" + kBeyondBmpText + u"y \u0416\u2211"},
  };
  for (const auto& c : cases) {
    const auto font = font_of(platform::codepage::utf16_to_utf8(c.face));
    const std::u16string glyphs = glyphs_by_character(*font, c.text);
    ASSERT_EQ(glyphs.find(char16_t(0)), std::u16string::npos);
    TtwcmapParser parser;
    parser.SelectFont(font);
    const std::u16string from_parser = parser.Convert(glyphs);
    // Comparing with the source text first keeps two equal but wrong results from passing.
    EXPECT_EQ(from_parser, c.text);
    EXPECT_EQ(processor_characters(c.face, glyphs), from_parser);
  }
}

}  // namespace
}  // namespace qp::frontend

// Font names, standard fonts, widths, subset tags, ToUnicode maps and the
// encoding of text runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <regex>

#include "pdf/twPDFFont.hpp"
#include "pdf/twPDFFontCFF.hpp"
#include "pdf/twPDFFontName.hpp"
#include "pdf/twPDFStandardFonts.hpp"
#include "pdf/twPDFSubsetTag.hpp"
#include "pdf/twPDFToUnicode.hpp"
#include "platform/codepage/codepage.hpp"

namespace qp {
namespace {

TtwPDFFontDesc Desc(std::string face, bool bold = false, bool italic = false) {
  TtwPDFFontDesc d;
  d.FaceName = std::move(face);
  d.Bold = bold;
  d.Italic = italic;
  return d;
}

TEST(PDFFontNames, EscapedAsPDFNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Arial", "Arial"},
      {"A(B) C#1/x", "A#28B#29#20C#231#2Fx"},
      {"<[{%}]>", "#3C#5B#7B#25#7D#5D#3E"},
      {"Caf\xC3\xA9", "Caf#C3#A9"},
      {"", "Unnamed"},
  };
  // Escaping works byte by byte: the two UTF-8 bytes of the accented letter become #C3#A9. The #
  // sign is escaped as well, since it introduces an escape, so "C#1" turns into "C#231".
  for (const auto& [in, out] : cases) EXPECT_EQ(twPDFEscapeName(in), out) << in;
}

TEST(PDFFontNames, TrueTypeBaseNames) {
  EXPECT_EQ(twPDFTrueTypeFontName("Times New Roman", true, true), "TimesNewRoman,BoldItalic");
  EXPECT_EQ(twPDFTrueTypeFontName("Arial", false, true), "Arial,Italic");
  EXPECT_EQ(twPDFTrueTypeFontName("Courier New", false, false), "CourierNew");
  // Symbol has no styled variants, so the bold flag adds no suffix.
  EXPECT_EQ(twPDFTrueTypeFontName("Symbol", true, false), "Symbol");
}

TEST(PDFStandardFonts, FaceTable) {
  struct Case {
    const char* face;
    bool bold, italic;
    std::optional<int> index;
  };
  // An index is the first one of the family plus 1 for bold and 2 for italic: Arial italic is 4 +
  // 2 = 6, Courier New bold italic 8 + 3 = 11. Symbol stays at 12 whatever the style. Case does
  // not matter here, and a face without a counterpart gives no index.
  const Case cases[] = {
      {"Arial", false, false, 4},        {"Arial", true, false, 5},       {"Arial", false, true, 6},
      {"arial", true, true, 7},          {"Helvetica", false, false, 4},  {"Times New Roman", false, false, 0},
      {"Times New Roman", true, true, 3}, {"Courier New", false, false, 8}, {"Courier New", true, true, 11},
      {"Liberation Mono", false, true, 10}, {"Symbol", true, true, 12},    {"Wingdings", false, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(twStandardFontForFace(c.face, c.bold, c.italic), c.index) << c.face;
}

TEST(PDFStandardFonts, MappingByNameAndMetrics) {
  struct Case {
    const char* face;
    std::uint8_t charset, pitch_family;
    bool fixed, bold, italic;
    unsigned code_page;
    const char* name;
  };
  // The last two rows differ only in the system code page. Under 1251 the character set decides
  // and the result is Symbol, although the family is swiss; under 1252 the family decides again.
  const Case cases[] = {
      {"Courier", 0, 0, true, false, false, 1252, "Courier"},                  // a standard name stays
      {"Some Swiss", 0, 0x20, false, false, false, 1252, "Helvetica"},         // swiss family
      {"Some Roman", 0, 0x10, false, true, false, 1252, "Times-Bold"},         // roman family
      {"Odd Mono", 0, 0x00, true, true, true, 1252, "Courier-BoldOblique"},    // fixed pitch, no family
      {"Odd Face", 0, 0x00, false, false, false, 1252, "Odd Face"},            // nothing known: the name
      {"Odd Face", 2, 0x00, false, false, false, 1252, "ZapfDingbats"},        // symbol character set
      {"Odd Face", 204, 0x20, false, false, false, 1251, "Symbol"},            // other set, other system page
      {"Odd Face", 204, 0x20, false, false, false, 1252, "Helvetica"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(twMapToStandardFont(c.face, c.charset, c.pitch_family, c.fixed, c.bold, c.italic, c.code_page).name,
              c.name)
        << c.face;
}

// Spot checks against Adobe's core font metrics.
TEST(PDFStandardFonts, WinAnsiWidths) {
  struct Case {
    int font;
    int code;
    int width;
  };
  const Case cases[] = {
      {4, ' ', 278},  {4, 'A', 667},  {5, 'A', 722},  {4, 0x80, 556},  {4, 0xE9, 556},
      {0, 'A', 722},  {0, 'W', 944},  {1, 'W', 1000}, {8, 'W', 600},  {11, 0xFF, 600},
      {12, 'a', 631}, {6, 0x95, 350}, {0, 0x97, 1000},
  };
  // The width tables begin at code 32, so 'A' (65) is entry 33 and 0xFF is entry 223.
  for (const Case& c : cases)
    EXPECT_EQ(twStandardFontWidths(c.font)[static_cast<std::size_t>(c.code - 32)], c.width)
        << twStandardFontName(c.font) << " code " << c.code;
  EXPECT_EQ(twStandardFontName(13), "ZapfDingbats");
  EXPECT_EQ(twStandardFontIndex("Helvetica-BoldOblique"), 7);
  // This lookup wants the exact standard name, unlike twStandardFontForFace, which takes "arial"
  // too.
  EXPECT_EQ(twStandardFontIndex("helvetica"), std::nullopt);
}

TEST(PDFFontSubsetTag, SixLettersDerivedFromTheGlyphSet) {
  const std::string a = twSubsetTag("Arial", {0, 3, 40, 41});
  EXPECT_TRUE(std::regex_match(a, std::regex("[A-Z]{6}"))) << a;
  // The tag depends on its inputs alone, so the same name and glyphs give the same tag again. The
  // next two checks change one glyph and then only the name, and each must change the tag.
  EXPECT_EQ(a, twSubsetTag("Arial", {0, 3, 40, 41}));
  EXPECT_NE(a, twSubsetTag("Arial", {0, 3, 40, 42}));
  EXPECT_NE(a, twSubsetTag("Arial,Bold", {0, 3, 40, 41}));
  EXPECT_NE(a, "WYOIAS");
}

TEST(PDFToUnicode, BfcharBlocksOfAtMostOneHundred) {
  std::map<std::uint16_t, std::u32string> map;
  // Glyphs 1 to 250 map to U+0401 to U+04FA. With glyph 300 added below there are 251 entries,
  // which must split into blocks of 100, 100 and 51.
  for (std::uint16_t g = 1; g <= 250; ++g) map[g] = std::u32string(1, static_cast<char32_t>(0x400 + g));
  // A character beyond U+FFFF is written in UTF-16 as a surrogate pair. 0x1D400 - 0x10000 is
  // 0xD400, whose upper ten bits give D835 and whose lower ten give DC00. Glyph 300 is 012C in
  // hexadecimal.
  map[300] = U"\U0001D400";
  const std::string cmap = twToUnicodeCMap(map);
  EXPECT_THAT(cmap, testing::HasSubstr("1 begincodespacerange\r\n<0000> <FFFF>\r\nendcodespacerange"));
  EXPECT_THAT(cmap, testing::HasSubstr("100 beginbfchar\r\n<0001> <0401>\r\n"));
  EXPECT_THAT(cmap, testing::HasSubstr("51 beginbfchar\r\n"));
  EXPECT_THAT(cmap, testing::HasSubstr("<012C> <D835DC00>\r\n"));
  EXPECT_THAT(cmap, testing::Not(testing::HasSubstr("cidrange")));
  EXPECT_TRUE(cmap.ends_with("%%EndResource\r\n%%EOF"));
  // With nothing to map the CMap is still complete, just without a bfchar block, because a block
  // of zero entries must not appear.
  const std::string empty = twToUnicodeCMap({});
  EXPECT_THAT(empty, testing::Not(testing::HasSubstr("beginbfchar")));
  EXPECT_THAT(empty, testing::HasSubstr("endcmap"));
}

// The simple variant's widths and the composite variant's /W are the face's
// advances in 1/1000 em, read here independently with FreeType.
TEST(PDFFontWidths, EqualTheFaceAdvances) {
  // One font is set not to be embedded and the other keeps the default options. The widths must be
  // those of the face in both cases.
  TtwPDFFont font(Desc("Courier New"), 0, {TtwTTFontEmbedding::etfNone, false, true, false});
  TtwPDFFont arial(Desc("Arial", true), 1);
  for (TtwPDFFont* f : {&font, &arial}) {
    ASSERT_EQ(f->Kind(), TtwPDFFontKind::fkTrueType);
    const auto program = f->WholeFontProgram();
    ASSERT_TRUE(program);
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, program->data(), static_cast<FT_Long>(program->size()), 0, &face), 0);
    // Converts font units to thousandths of an em, rounding to the nearest: 1229 units at 2048 per
    // em are 600.1, so 600.
    auto advance = [&](FT_UInt g) {
      FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE);
      return static_cast<int>(std::lround(face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM));
    };
    // The simple variant has one width for each byte from 32 to 255, stored from index 0. The byte
    // is first decoded with code page 1252 to find the character whose glyph has to match.
    for (int code = 32; code < 256; ++code) {
      const auto u = platform::codepage::decode(std::string(1, static_cast<char>(code)), 1252);
      EXPECT_EQ(f->Info().Widths[static_cast<std::size_t>(code - 32)], advance(FT_Get_Char_Index(face, u[0])))
          << "code " << code;
    }
    const auto run = f->EncodeText(u"Жж ≤ 漢");  // the last character is not in the face
    EXPECT_EQ(run.Variant, TtwPDFFontVariant::fvComposite);
    EXPECT_EQ(run.Dropped, 1U);
    EXPECT_EQ(run.Count, 5U);  // Ж ж blank ≤ blank
    std::int64_t sum = 0;
    // Each code is a glyph index in two bytes, high byte first, so the bytes 01 2C mean glyph 300.
    // The six characters of the text leave five codes, as the dropped one writes none, and the
    // total width must be the sum over just these five.
    for (std::size_t i = 0; i < run.Codes.size(); i += 2) {
      const unsigned g = (static_cast<unsigned char>(run.Codes[i]) << 8) | static_cast<unsigned char>(run.Codes[i + 1]);
      sum += advance(g);
    }
    EXPECT_EQ(run.Width, sum);
    int next = 100;
    // Object numbers come from the caller through this callback; the first one handed out here is
    // 101.
    const auto objects = f->WriteObjects({[&] { return ++next; }, {}, "WinAnsiEncoding"});
    std::string cid;
    for (const auto& o : objects)
      if (o.Body.find("/CIDFontType2") != std::string::npos) cid = o.Body;
    // "/W [first last width ...]": every used glyph listed with its advance.
    const std::regex entry("(\\d+) (\\d+) (\\d+) ");
    // Skips the four characters of "/W [". The text is kept in a named variable because the regex
    // iterators below point into it.
    const auto w = cid.substr(cid.find("/W [") + 4);
    int listed = 0;
    // The search ends at the closing bracket, so numbers later in the object are not taken for
    // widths.
    for (std::sregex_iterator it(w.begin(), w.begin() + static_cast<long>(w.find(']')), entry), end; it != end; ++it) {
      // One entry covers a range of glyphs sharing an advance, so glyphs are counted, not entries:
      // "5 7 600" adds three.
      for (unsigned g = std::stoul((*it)[1]); g <= std::stoul((*it)[2]); ++g, ++listed)
        EXPECT_EQ(std::stoi((*it)[3]), advance(g)) << "glyph " << g;
    }
    // The blank occurs twice in the text but is listed once.
    EXPECT_EQ(listed, 4) << cid;  // Ж ж blank ≤
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
}

TEST(PDFFontText, EmptyTextAndLoneSurrogates) {
  TtwPDFFont font(Desc("DejaVu Sans"), 0);
  const auto empty = font.EncodeText(u"");
  EXPECT_EQ(empty.Variant, TtwPDFFontVariant::fvSimple);
  EXPECT_EQ(empty.Operand, "()");
  EXPECT_EQ(empty.Count, 0U);
  // The composite variant writes its codes as a hex string, hence the other pair of delimiters. An
  // empty text takes this form only when the variant is requested.
  EXPECT_EQ(font.EncodeText(u"", TtwPDFFontVariant::fvComposite).Operand, "<>");
  // An unpaired surrogate stands for U+FFFD; DejaVu Sans has that glyph.
  const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
  const auto run = font.EncodeText(lone);
  // U+FFFD has no place in the single-byte variant, so the text as a whole goes to the composite
  // one. Each lone surrogate counts as one character, which makes four with the two letters.
  EXPECT_EQ(run.Variant, TtwPDFFontVariant::fvComposite);
  EXPECT_EQ(run.Count, 4U);
  EXPECT_EQ(run.Dropped, 0U);
  // Written single-byte, they become "?".
  TtwPDFFontOptions standard;
  standard.StandardFontsWhenNotEmbedded = true;
  TtwPDFFont helvetica(Desc("Arial"), 1, standard);
  const auto simple = helvetica.EncodeText(lone, TtwPDFFontVariant::fvSimple);
  EXPECT_EQ(simple.Operand, "(a?b?)");
  // A character replaced by "?" counts as dropped, even though the operand still holds something
  // in its place.
  EXPECT_EQ(simple.Dropped, 2U);
}

TEST(PDFFontText, MatchesByFaceCharsetBoldItalic) {
  TtwPDFFont font(Desc("Arial", true), 0);
  EXPECT_TRUE(font.Matches(Desc("Arial", true)));
  EXPECT_FALSE(font.Matches(Desc("Arial", true, true)));
  // Face names are compared with case, so a description differing only in case does not match this
  // font.
  EXPECT_FALSE(font.Matches(Desc("arial", true)));
  TtwPDFFontDesc greek = Desc("Arial", true);
  greek.Charset = 161;
  EXPECT_FALSE(font.Matches(greek));
}

// A face that is not installed still gives a usable font (the catalogue's
// fallback face), never an exception.
TEST(PDFFontText, UnknownFaceFallsBack) {
  TtwPDFFont font(Desc("No Such Face 12345"), 0, {TtwTTFontEmbedding::etfSubset, false, true, false});
  const auto run = font.EncodeText(u"Hello Мир");
  EXPECT_EQ(run.Dropped, 0U);
  // The base name comes from the requested face with its blanks removed, not from the face that
  // was found in its place.
  EXPECT_EQ(font.BaseName(), "NoSuchFace12345");
}

// A minimal CID-keyed CFF: header, Name INDEX, Top DICT INDEX with ROS and
// a charset offset, charset format 2 (glyphs 1..3 -> CIDs 100..102).
std::vector<std::uint8_t> CidKeyedCFF() {
  // The offsets depend on the exact sizes: 4 bytes of header, 6 of Name INDEX, 5 ahead of the DICT
  // and 15 in it put the charset at 30. In the DICT, 29 introduces a four-byte integer and 15 is
  // the charset operator. Adding or removing a byte before the charset means changing the 30, and
  // a longer DICT also the end offset 16.
  return {1, 0, 4, 1,                          // header
          0, 1, 1, 1, 2, 'A',                  // Name INDEX
          0, 1, 1, 1, 16,                      // Top DICT INDEX, one 15-byte DICT
          28, 1, 0x87, 28, 1, 0x88, 139, 12, 30,  // ROS
          29, 0, 0, 0, 30, 15,                 // charset at 30
          2, 0, 100, 0, 2};                    // charset format 2
}

TEST(PDFFontCFF, GlyphCIDsOfACIDKeyedFont) {
  const auto cids = twCFFGlyphCIDs(CidKeyedCFF(), 4);
  ASSERT_TRUE(cids);
  // Glyph 0 is not stored in a charset and has CID 0. The one range starts at 100 with 2 more to
  // follow, which covers glyphs 1 to 3.
  EXPECT_EQ(*cids, (std::vector<std::uint16_t>{0, 100, 101, 102}));
  // Truncated anywhere: a clear error, no read outside the data.
  const auto full = CidKeyedCFF();
  // Tries each proper prefix, from no bytes up to all but the last. Even the final byte is needed,
  // since it belongs to the count of the only range.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_THROW(twCFFGlyphCIDs(cut, 4), EPDFFontError) << n << " bytes";
  }
}

TEST(PDFFontCFF, NameKeyedFontUsesGlyphIndexes) {
  TtwPDFFont font(Desc("Nimbus Sans"), 0);
  if (!font.IsCFF()) GTEST_SKIP() << "no CFF face for Nimbus Sans";
  const auto program = font.WholeFontProgram();
  const TtwFontProgram parsed(*program);
  // No value means the font is not CID-keyed, which is a normal answer, while damaged data throws
  // as in the test above.
  EXPECT_EQ(twCFFGlyphCIDs(parsed.Table("CFF "), parsed.GlyphCount()), std::nullopt);
}

}  // namespace
}  // namespace qp

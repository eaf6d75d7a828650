// Font resources written into small PDFs and checked with independent
// tools: qpdf --check, pdffonts, pdftotext and pdftoppm.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "pdf/twPDFFont.hpp"
#include "tests/pdf/twPDFFont_support.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using test::FontLine;

// Describes a face by name and style. With the default charset, text that fits code page 1252
// stays on the simple path; tests pass another value, such as 161, to get the composite path for
// plain Latin text.
TtwPDFFontDesc Desc(std::string face, bool bold = false, bool italic = false,
                    std::uint8_t charset = 1) {
  TtwPDFFontDesc d;
  d.FaceName = std::move(face);
  d.Bold = bold;
  d.Italic = italic;
  d.Charset = charset;
  return d;
}

// Changes only the embedding mode; the other options keep their defaults.
TtwPDFFontOptions Embed(TtwTTFontEmbedding e) {
  TtwPDFFontOptions o;
  o.Embedding = e;
  return o;
}

// What the tools report about one PDF. The values are independent of the file, so they can be used
// after its temporary folder has gone out of scope. The dark pixel count shows that glyphs are
// really painted, which text extraction alone cannot prove.
struct Checked {
  std::vector<test::PdffontsRow> fonts;
  std::string text;
  long dark = 0;
};

// Writes the PDF, requires qpdf --check to pass without warnings, and
// gathers what the other tools say about it.
Checked WriteAndCheck(const std::vector<TtwPDFFont*>& fonts, const std::vector<FontLine>& lines) {
  test::TempDir dir;
  const auto file = dir / "fonts.pdf";
  // Callers must have encoded their text before this point, because the glyphs used by the runs
  // decide what a subset font contains.
  const std::string pdf = test::BuildFontPdf(fonts, lines);
  test::write_file(file, pdf);
  // QP_FONT_TEST_KEEP=<folder> keeps the files for a look by hand.
  if (const char* keep = std::getenv("QP_FONT_TEST_KEEP")) {
    // Names of parameterized tests contain slashes, which would be taken as folders.
    // Faces/SimpleTrueType and HelloThroughWinAnsi/0 become
    // Faces_SimpleTrueType_HelloThroughWinAnsi_0.pdf.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + ".pdf";
    for (char& ch : name)
      if (ch == '/') ch = '_';
    test::write_file(std::filesystem::path(keep) / name, pdf);
  }
  // These checks are EXPECT because googletest's fatal ASSERT macros work only in functions
  // returning void. After a failure the other tools still run and the caller gets their results.
  const auto check = test::RunTool("qpdf --check '" + file.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_THAT(check.output, testing::HasSubstr("No syntax or stream encoding errors found"));
  return {test::Pdffonts(file), test::Pdftotext(file), test::DarkPixels(file)};
}

// A subset name is a tag of six capitals, a plus sign and the base name, so the base name starts
// at index 7.
const std::regex kSubsetName("[A-Z]{6}\\+.+");

// The expected base name has the spaces of the face removed and the style added after a comma, as
// in TimesNewRoman,BoldItalic.
struct SimpleCase {
  const char* face;
  bool bold, italic;
  TtwTTFontEmbedding embedding;
  const char* base_name;  // without tag
};

class SimpleTrueType : public testing::TestWithParam<SimpleCase> {};

// Follows one word from EncodeText to the page. The run must be simple with a literal string
// operand, and the font row must then match the requested mode: none is neither embedded nor a
// subset, full is embedded only, subset is both and carries a tag.
TEST_P(SimpleTrueType, HelloThroughWinAnsi) {
  const SimpleCase& c = GetParam();
  TtwPDFFont font(Desc(c.face, c.bold, c.italic), 0, Embed(c.embedding));
  ASSERT_EQ(font.Kind(), TtwPDFFontKind::fkTrueType);
  const TtwPDFTextRun run = font.EncodeText(u"Hello");
  EXPECT_EQ(run.Variant, TtwPDFFontVariant::fvSimple);
  EXPECT_EQ(run.Operand, "(Hello)");
  const Checked r = WriteAndCheck({&font}, {{&font, run}});
  ASSERT_EQ(r.fonts.size(), 1U);
  EXPECT_EQ(r.fonts[0].type, "TrueType");
  EXPECT_EQ(r.fonts[0].encoding, "WinAnsi");
  const bool embedded = c.embedding != TtwTTFontEmbedding::etfNone;
  const bool subset = c.embedding == TtwTTFontEmbedding::etfSubset;
  EXPECT_EQ(r.fonts[0].embedded, embedded);
  EXPECT_EQ(r.fonts[0].subset, subset);
  if (subset) {
    EXPECT_TRUE(std::regex_match(r.fonts[0].name, kSubsetName)) << r.fonts[0].name;
    // Drops the six letters and the plus sign; the tag itself depends on the glyphs, so only its
    // form is checked.
    EXPECT_EQ(r.fonts[0].name.substr(7), c.base_name);
  } else {
    EXPECT_EQ(r.fonts[0].name, c.base_name);
  }
  EXPECT_EQ(r.text, "Hello");
  EXPECT_GT(r.dark, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, SimpleTrueType,
    testing::Values(SimpleCase{"Arial", false, false, TtwTTFontEmbedding::etfNone, "Arial"},
                    SimpleCase{"Arial", true, false, TtwTTFontEmbedding::etfFull, "Arial,Bold"},
                    SimpleCase{"Arial", false, false, TtwTTFontEmbedding::etfSubset, "Arial"},
                    SimpleCase{"Times New Roman", true, true, TtwTTFontEmbedding::etfSubset,
                               "TimesNewRoman,BoldItalic"},
                    SimpleCase{"Courier New", false, true, TtwTTFontEmbedding::etfFull, "CourierNew,Italic"},
                    SimpleCase{"DejaVu Sans", false, false, TtwTTFontEmbedding::etfSubset, "DejaVuSans"}));

// The same string twice: text is the UTF-16 input for EncodeText, and utf8 is what pdftotext must
// give back. Keep the two in step when changing a row.
struct CompositeCase {
  const char* face;
  const char16_t* text;
  const char* utf8;
};

class CompositeText : public testing::TestWithParam<CompositeCase> {};

// Text outside code page 1252 goes through the Identity-H font, embedded as
// a subset even with embedding "none", and extracts exactly. (Words are at
// least two characters long: pdftotext takes evenly spaced one-character
// words for letter-spaced text and drops the blanks between them.)
TEST_P(CompositeText, ExtractsExactly) {
  const CompositeCase& c = GetParam();
  TtwPDFFont font(Desc(c.face), 3, Embed(TtwTTFontEmbedding::etfNone));
  const TtwPDFTextRun run = font.EncodeText(c.text);
  ASSERT_EQ(run.Variant, TtwPDFFontVariant::fvComposite);
  EXPECT_EQ(run.Dropped, 0U);
  // Identity-H codes are two bytes long, so the operand is made of groups of exactly four hex
  // digits. MatchesRegex must match the whole operand, so a literal string part would fail.
  EXPECT_THAT(run.Operand, testing::MatchesRegex("(<[0-9A-F]{4}>)+"));
  const Checked r = WriteAndCheck({&font}, {{&font, run}});
  ASSERT_EQ(r.fonts.size(), 1U);
  EXPECT_EQ(r.fonts[0].type, "CID TrueType");
  EXPECT_EQ(r.fonts[0].encoding, "Identity-H");
  EXPECT_TRUE(r.fonts[0].embedded);
  EXPECT_TRUE(r.fonts[0].subset);
  EXPECT_TRUE(r.fonts[0].unicode);
  EXPECT_TRUE(std::regex_match(r.fonts[0].name, kSubsetName)) << r.fonts[0].name;
  EXPECT_EQ(r.text, c.utf8);
  EXPECT_GT(r.dark, 50);
}

// The euro sign is in code page 1252 but ≤ is not, and that one character sends the whole run to
// the composite font. The last row uses characters above U+FFFF, which take two UTF-16 units each
// and must still come back as single characters.
INSTANTIATE_TEST_SUITE_P(
    Scripts, CompositeText,
    testing::Values(CompositeCase{"Arial", u"Привет", "Привет"},
                    CompositeCase{"Arial", u"Καλημέρα", "Καλημέρα"},
                    CompositeCase{"DejaVu Sans", u"5€ ≤ ∑xy", "5€ ≤ ∑xy"},
                    CompositeCase{"Arial", u"10€ ≤ 20€", "10€ ≤ 20€"},
                    CompositeCase{"Times New Roman", u"Łódź ≤ 5 kΩ", "Łódź ≤ 5 kΩ"},
                    CompositeCase{"DejaVu Sans", u"ab \U00010300\U00010301 cd", "ab \U00010300\U00010301 cd"}));

// The accented letter, euro sign, dash and curly quotes are all in code page 1252, so being
// non-ASCII is not enough to leave the simple path.
TEST(PDFFontVariant, TextThatFitsCodePage1252KeepsTheSimplePath) {
  TtwPDFFont ansi(Desc("Arial"), 0);
  EXPECT_EQ(ansi.VariantFor(u"Hello"), TtwPDFFontVariant::fvSimple);
  EXPECT_EQ(ansi.VariantFor(u"Café € 5 – “ok”"), TtwPDFFontVariant::fvSimple);
  EXPECT_EQ(ansi.VariantFor(u"Привет"), TtwPDFFontVariant::fvComposite);
  EXPECT_EQ(ansi.VariantFor(u"a ≤ b"), TtwPDFFontVariant::fvComposite);
  // A font of a non-Western character set always takes the composite path.
  TtwPDFFont greek(Desc("Arial", false, false, 161), 1);
  EXPECT_EQ(greek.VariantFor(u"Hello"), TtwPDFFontVariant::fvComposite);
}

// Both variants of one font in one file: the simple subset and the
// composite font share one subset program and its tag.
TEST(PDFFontVariant, MixedRunsInOneFontShareTheSubset) {
  TtwPDFFont font(Desc("Arial"), 0, Embed(TtwTTFontEmbedding::etfSubset));
  const auto latin = font.EncodeText(u"Hello");
  const auto cyrillic = font.EncodeText(u"Мир");
  const Checked r = WriteAndCheck({&font}, {{&font, latin}, {&font, cyrillic}});
  // One font object gives two font resources here, one for each variant used. Equal names mean
  // that the tag is equal too.
  ASSERT_EQ(r.fonts.size(), 2U);
  EXPECT_EQ(r.fonts[0].name, r.fonts[1].name);
  EXPECT_EQ(r.text, "Hello\nМир");
}

// The tag follows the set of glyphs used, not the charset or the variant: a is simple and c
// composite, yet both encode Hello and share a tag, while World in b gives another.
TEST(PDFFontSubsetTag, DifferentGlyphSetsGetDifferentTagsSameSetsTheSame) {
  TtwPDFFont a(Desc("Arial"), 0, Embed(TtwTTFontEmbedding::etfSubset));
  TtwPDFFont b(Desc("Arial", false, false, 0), 1, Embed(TtwTTFontEmbedding::etfSubset));
  TtwPDFFont c(Desc("Arial", false, false, 204), 2, Embed(TtwTTFontEmbedding::etfSubset));
  const auto ra = a.EncodeText(u"Hello");
  const auto rb = b.EncodeText(u"World");
  const auto rc = c.EncodeText(u"Hello");  // the same glyphs as a, but composite
  // All three texts are encoded before the file is written, so each glyph set is complete when its
  // tag is used.
  const Checked r = WriteAndCheck({&a, &b, &c}, {{&a, ra}, {&b, rb}, {&c, rc}});
  ASSERT_EQ(r.fonts.size(), 3U);
  // Compares the tags alone, as the base names after them come from the same face.
  EXPECT_NE(r.fonts[0].name.substr(0, 6), r.fonts[1].name.substr(0, 6));
  EXPECT_EQ(a.SubsetTag(), c.SubsetTag());
  EXPECT_EQ(r.fonts[0].name, r.fonts[2].name);
  EXPECT_EQ(r.text, "Hello\nWorld\nHello");
}

// The last field is the expected name among the standard Type 1 fonts that PDF viewers supply
// themselves.
struct StandardCase {
  const char* face;
  bool bold, italic;
  const char* standard;
};

class StandardFonts : public testing::TestWithParam<StandardCase> {};

// The mapping is checked twice, on the object through Kind and BaseName and then in the written
// file. The extracted text is not compared; in Symbol's own encoding the code of H is a Greek Eta.
TEST_P(StandardFonts, WellKnownFacesMapWhenNothingIsEmbedded) {
  const StandardCase& c = GetParam();
  TtwPDFFontOptions options;
  options.StandardFontsWhenNotEmbedded = true;
  TtwPDFFont font(Desc(c.face, c.bold, c.italic), 0, options);
  EXPECT_EQ(font.Kind(), TtwPDFFontKind::fkStandard);
  EXPECT_EQ(font.BaseName(), c.standard);
  const auto run = font.EncodeText(u"Hello");
  const Checked r = WriteAndCheck({&font}, {{&font, run}});
  ASSERT_EQ(r.fonts.size(), 1U);
  EXPECT_EQ(r.fonts[0].name, c.standard);
  EXPECT_EQ(r.fonts[0].type, "Type 1");
  EXPECT_FALSE(r.fonts[0].embedded);
  EXPECT_GT(r.dark, 20);
}

// The slanted styles differ by family: Helvetica uses Oblique where Times uses Italic.
INSTANTIATE_TEST_SUITE_P(Faces, StandardFonts,
                         testing::Values(StandardCase{"Arial", false, false, "Helvetica"},
                                         StandardCase{"Arial", true, true, "Helvetica-BoldOblique"},
                                         StandardCase{"Times New Roman", false, true, "Times-Italic"},
                                         StandardCase{"Courier New", true, false, "Courier-Bold"},
                                         StandardCase{"Symbol", false, false, "Symbol"}));

// Face names from a metafile are outside input: escaped as PDF names.
TEST(PDFFontNames, FaceNameWithDelimitersGivesAValidFile) {
  // Parentheses and the slash are delimiters in PDF, a space ends a name and # starts an escape
  // within one, so each would break the name if written as it stands.
  TtwPDFFont font(Desc("A(B) C#1/x"), 0, Embed(TtwTTFontEmbedding::etfSubset));
  const auto run = font.EncodeText(u"Hi (there)");
  // Parentheses in the text are escaped with backslashes, as in a literal string, and not with the
  // # form used for names.
  EXPECT_EQ(run.Operand, "(Hi \\(there\\))");
  const Checked r = WriteAndCheck({&font}, {{&font, run}});
  ASSERT_EQ(r.fonts.size(), 1U);
  EXPECT_EQ(r.text, "Hi (there)");
}

// A CFF-flavoured OpenType face is embedded in the composite path
// (FontFile3, CIDFontType0C) instead of losing its text.
TEST(PDFFontCFF, OpenTypeCFFFaceIsEmbeddedInTheCompositePath) {
  TtwPDFFont font(Desc("Nimbus Sans"), 0);
  // Which file the face resolves to depends on the fonts installed, so the test is skipped where
  // it is not CFF.
  if (!font.IsCFF()) GTEST_SKIP() << "Nimbus Sans resolves to " << font.ResolvedFamily() << ", not CFF";
  const auto run = font.EncodeText(u"Hello");
  // Hello fits code page 1252, yet the CFF face takes the composite path.
  EXPECT_EQ(run.Variant, TtwPDFFontVariant::fvComposite);
  const Checked r = WriteAndCheck({&font}, {{&font, run}});
  ASSERT_EQ(r.fonts.size(), 1U);
  EXPECT_EQ(r.fonts[0].type, "CID Type 0C");
  // The full name is compared without a tag, so this face is expected whole and not as a subset.
  EXPECT_EQ(r.fonts[0].name, "NimbusSans");
  EXPECT_TRUE(r.fonts[0].embedded);
  EXPECT_EQ(r.text, "Hello");
  EXPECT_GT(r.dark, 50);
}

// A fixed-pitch face in the composite path still gives every used glyph its
// own advance from the face (600/1000 em for the Courier metrics), so
// glyphs never overlap.
TEST(PDFFontWidths, CompositeFixedPitchGlyphsCarryTheirAdvances) {
  TtwPDFFont font(Desc("Courier New"), 0, Embed(TtwTTFontEmbedding::etfNone));
  const auto run = font.EncodeText(u"Привет мир");
  ASSERT_EQ(run.Variant, TtwPDFFontVariant::fvComposite);
  const std::string pdf = test::BuildFontPdf({&font}, {{&font, run}});
  std::smatch m;
  // Searches the PDF bytes directly, so the font dictionary must be written uncompressed. The
  // capture stops at the first closing bracket.
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/W \\[([^\\]]*)\\]"))) << "no /W array";
  const std::string widths = m[1];
  // The widths must be triples of first code, last code and width, such as 36 38 600. The other
  // form of /W, a code followed by a bracketed list, does not match.
  EXPECT_TRUE(std::regex_match(widths, std::regex("( ?\\d+ \\d+ 600)+ ?"))) << widths;
}

}  // namespace
}  // namespace qp

/*
 * Checks which font file a request resolves to and how the result is labelled: exact, alias,
 * fallback or symbol fallback, with real or simulated styles. Each request goes to the system
 * catalogue, and the tests read back the resolved face and, where it matters, the metrics that
 * follow from it. Two parameterised suites cover the aliases of well-known Windows faces and the
 * fallback by pitch and family. The expected names belong to the Liberation and DejaVu families,
 * so these must be installed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_error.hpp"

namespace qp::platform::fonts {
namespace {

// The first three fields make up the request. The last three are the family, style and file name
// expected back.
struct LookupCase {
  const char* face;
  int weight;
  bool italic;
  const char* family;
  const char* style;
  const char* file;
};

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

// Each style must come from its own font file, so neither bold nor italic may be simulated.
TEST_P(LookupTest, MetricCompatibleAliasWithStyleFile) {
  const LookupCase& c = GetParam();
  FontRequest r;
  r.face_name = c.face;
  r.height = -16;
  r.weight = c.weight;
  r.italic = c.italic;
  const auto font = FontCatalog::system().create_font(r);
  const ResolvedFace& f = font->resolved();
  EXPECT_EQ(f.family, c.family);
  EXPECT_EQ(f.style, c.style);
  // Only the file name is compared, because the folder depends on where the system keeps its
  // fonts.
  EXPECT_EQ(f.file.filename().string(), c.file);
  EXPECT_EQ(f.face_index, 0);
  EXPECT_TRUE(f.is_substitute);
  // An alias counts as a substitute, but it is kept apart from a fallback: the name was known and
  // led to a chosen replacement.
  EXPECT_EQ(f.kind, MatchKind::Alias);
  EXPECT_FALSE(f.simulated_bold);
  EXPECT_FALSE(f.simulated_italic);
  // The weight reported is that of the face found, not the one asked for: a request for 800
  // reports 700, and a request for 0 reports 400.
  EXPECT_EQ(font->text_metrics().tmWeight, c.weight >= 600 ? 700 : 400);
  EXPECT_EQ(font->text_metrics().tmItalic, c.italic ? 255 : 0);
}

// Weight 0 leaves the choice open and gets the regular file, while 800 gets the bold one. The
// lower-case "arial" shows that names match without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Windows, LookupTest,
    ::testing::Values(
        LookupCase{"Arial", 0, false, "Liberation Sans", "Regular", "LiberationSans-Regular.ttf"},
        LookupCase{"Arial", 700, false, "Liberation Sans", "Bold", "LiberationSans-Bold.ttf"},
        LookupCase{"Arial", 400, true, "Liberation Sans", "Italic", "LiberationSans-Italic.ttf"},
        LookupCase{"arial", 700, true, "Liberation Sans", "Bold Italic", "LiberationSans-BoldItalic.ttf"},
        LookupCase{"Times New Roman", 400, false, "Liberation Serif", "Regular", "LiberationSerif-Regular.ttf"},
        LookupCase{"Times New Roman", 700, false, "Liberation Serif", "Bold", "LiberationSerif-Bold.ttf"},
        LookupCase{"Times New Roman", 0, true, "Liberation Serif", "Italic", "LiberationSerif-Italic.ttf"},
        LookupCase{"Times New Roman", 800, true, "Liberation Serif", "Bold Italic", "LiberationSerif-BoldItalic.ttf"},
        LookupCase{"Courier New", 400, false, "Liberation Mono", "Regular", "LiberationMono-Regular.ttf"},
        LookupCase{"Courier New", 700, false, "Liberation Mono", "Bold", "LiberationMono-Bold.ttf"},
        LookupCase{"Courier New", 400, true, "Liberation Mono", "Italic", "LiberationMono-Italic.ttf"},
        LookupCase{"Courier New", 700, true, "Liberation Mono", "Bold Italic", "LiberationMono-BoldItalic.ttf"}));

TEST(FontLookup, InstalledFaceIsExactNotSubstitute) {
  FontRequest r;
  // The same family that stands in for Times New Roman above is an exact match when it is asked
  // for by its own name.
  r.set_face_name(u"Liberation Serif");
  const auto font = FontCatalog::system().create_font(r);
  EXPECT_EQ(font->resolved().family, "Liberation Serif");
  EXPECT_EQ(font->resolved().kind, MatchKind::Exact);
  EXPECT_FALSE(font->resolved().is_substitute);
}

// The byte combines pitch and family flags, as in a LOGFONT.
struct FallbackCase {
  std::uint8_t pitch_and_family;
  const char* family;
};

class FallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackTest, MissingFaceFallsBackByPitchAndFamily) {
  // An empty name takes the same path as an unknown one, so both must give the same family.
  for (const char* face : {"No Such Face 1234", ""}) {
    FontRequest r;
    r.face_name = face;
    r.height = -20;
    r.pitch_and_family = GetParam().pitch_and_family;
    const auto font = FontCatalog::system().create_font(r);
    EXPECT_EQ(font->resolved().family, GetParam().family) << "face '" << face << "'";
    EXPECT_EQ(font->resolved().kind, MatchKind::Fallback);
    EXPECT_TRUE(font->resolved().is_substitute);
    EXPECT_TRUE(std::filesystem::exists(font->resolved().file));
  }
}

// Fixed pitch wins over the family, so fixed with Roman gives the mono face. Roman gives the serif
// face with either other pitch. Modern gives the mono face only with default pitch, since an
// explicit variable pitch leads to the sans face. The remaining families end at the sans face.
INSTANTIATE_TEST_SUITE_P(
    PitchFamily, FallbackTest,
    ::testing::Values(FallbackCase{kDefaultPitch | kFamilyDontCare, "Liberation Sans"},
                      FallbackCase{kVariablePitch | kFamilySwiss, "Liberation Sans"},
                      FallbackCase{kDefaultPitch | kFamilyRoman, "Liberation Serif"},
                      FallbackCase{kVariablePitch | kFamilyRoman, "Liberation Serif"},
                      FallbackCase{kDefaultPitch | kFamilyModern, "Liberation Mono"},
                      FallbackCase{kFixedPitch | kFamilyDontCare, "Liberation Mono"},
                      FallbackCase{kFixedPitch | kFamilyRoman, "Liberation Mono"},
                      FallbackCase{kVariablePitch | kFamilyModern, "Liberation Sans"},
                      FallbackCase{kDefaultPitch | kFamilyScript, "Liberation Sans"},
                      FallbackCase{kDefaultPitch | kFamilyDecorative, "Liberation Sans"}));

TEST(FontLookup, FallbackKeepsBoldAndItalic) {
  FontRequest r;
  r.face_name = "No Such Face 1234";
  r.weight = kWeightBold;
  r.italic = true;
  // No pitch flag is given, which is the default pitch in GDI, so the Roman family decides.
  r.pitch_and_family = kFamilyRoman;
  const auto font = FontCatalog::system().create_font(r);
  EXPECT_EQ(font->resolved().family, "Liberation Serif");
  EXPECT_EQ(font->resolved().style, "Bold Italic");
}

// Without a symbol-encoded face installed, "Symbol" resolves to DejaVu Sans
// (Greek and mathematical signs at their Unicode code points) and reports
// ANSI, not SYMBOL_CHARSET. With one installed it must be that face.
TEST(FontLookup, SymbolFace) {
  // The face name alone must lead to the symbol handling, so the result is checked both with and
  // without the symbol charset in the request.
  for (std::uint8_t charset : {kDefaultCharset, kSymbolCharset}) {
    FontRequest r;
    r.face_name = "Symbol";
    r.charset = charset;
    const auto font = FontCatalog::system().create_font(r);
    const ResolvedFace& f = font->resolved();
    EXPECT_TRUE(f.is_substitute);
    // The outcome depends on the fonts installed, so the checks follow the kind of match that was
    // reported.
    if (f.kind == MatchKind::SymbolFallback) {
      EXPECT_EQ(f.family, "DejaVu Sans");
      EXPECT_EQ(font->text_metrics().tmCharSet, kAnsiCharset);
      EXPECT_FALSE(font->supports_charset(kSymbolCharset));
      EXPECT_NE(font->glyph_index(0x03B1), 0);  // alpha
      EXPECT_NE(font->glyph_index(0x2211), 0);  // n-ary summation
    } else {
      EXPECT_EQ(font->text_metrics().tmCharSet, kSymbolCharset);
    }
  }
}

TEST(FontLookup, SymbolCharsetWithOtherFaceKeepsTheNamedFaceWithoutSymbolFonts) {
  FontRequest r;
  r.face_name = "Arial";
  r.charset = kSymbolCharset;
  const auto font = FontCatalog::system().create_font(r);
  // With a symbol font installed, the charset may win over the face name, and there is nothing
  // more to check. Without one, the name keeps its usual alias.
  if (font->text_metrics().tmCharSet != kSymbolCharset) {
    EXPECT_EQ(font->resolved().family, "Liberation Sans");
    EXPECT_EQ(font->resolved().kind, MatchKind::Alias);
  }
}

TEST(FontLookup, SimulatedStyles) {
  FontRequest r;
  r.face_name = "DejaVu Sans Mono";
  r.height = -20;
  // A real bold file serves a request for 900, so nothing is simulated.
  r.weight = 900;
  const auto bold = FontCatalog::system().create_font(r);
  EXPECT_EQ(bold->resolved().style, "Bold");
  EXPECT_FALSE(bold->resolved().simulated_bold);

  r.face_name = "DejaVu Math TeX Gyre";  // only a regular face exists
  // The request still carries weight 900 from above, so this asks for bold and italic together.
  r.italic = true;
  const auto simulated = FontCatalog::system().create_font(r);
  // Stops the test if the family is not installed, as the checks below would then describe some
  // other face.
  ASSERT_EQ(simulated->resolved().family, "DejaVu Math TeX Gyre");
  EXPECT_TRUE(simulated->resolved().simulated_bold);
  EXPECT_TRUE(simulated->resolved().simulated_italic);
  // Simulated bold reports 700, the usual bold weight, and not the 900 asked for.
  EXPECT_EQ(simulated->text_metrics().tmWeight, 700);
  EXPECT_EQ(simulated->text_metrics().tmItalic, 255);
  FontRequest plain = r;
  plain.weight = 400;
  plain.italic = false;
  const auto regular = FontCatalog::system().create_font(plain);
  // Simulated bold makes the character one pixel wider than in the regular face. The simulated
  // slant adds nothing to the advance.
  EXPECT_EQ(simulated->char_widths(U'a', U'a')[0], regular->char_widths(U'a', U'a')[0] + 1);
}

// Compares the pointers, so both requests must give the very same object. That works only if names
// and weights are brought to one form before the lookup.
TEST(FontLookup, CacheReturnsTheSameFontForEquivalentRequests) {
  FontRequest a;
  a.face_name = "  Arial ";
  a.height = -12;
  FontRequest b;
  // The explicit length of 10 keeps the zero and the four letters after it in the string. The name
  // must end at the zero, as it does in a fixed LOGFONT buffer.
  b.set_face_name(std::u16string(u"Arial\0junk", 10));
  b.height = -12;
  b.weight = kWeightNormal;
  EXPECT_EQ(FontCatalog::system().create_font(a), FontCatalog::system().create_font(b));
}

TEST(FontLookup, FaceCharsetsOfInstalledAndMissingNames) {
  auto& catalog = FontCatalog::system();
  const auto arial = catalog.face_charsets("Arial");
  EXPECT_FALSE(arial.empty());
  EXPECT_EQ(arial.front(), kAnsiCharset);
  // Unlike create_font, this query does not fall back. An empty list tells the caller that the
  // name is not installed.
  EXPECT_TRUE(catalog.face_charsets("No Such Face 1234").empty());
  EXPECT_TRUE(catalog.face_charsets("").empty());
}

struct BadRequest {
  const char* face;
  std::int32_t height, width, weight;
  std::uint8_t charset;
};

TEST(FontLookup, OutOfRangeRequestsAreClampedNotFatal) {
  // Besides zero and huge sizes, the cases hold bytes that are not valid UTF-8 and a name longer
  // than a LOGFONT can carry. INT_MIN has no positive counterpart in 32 bits, so its sign cannot
  // be dropped before it is clamped.
  const BadRequest cases[] = {
      {"", 0, 0, 0, kDefaultCharset},
      {"Arial", 1000000, 0, 400, kAnsiCharset},
      {"Arial", -1000000, -1000000, 400, kAnsiCharset},
      {"Arial", INT_MIN, INT_MIN, INT_MIN, 77},
      {"Arial", INT_MAX, INT_MAX, INT_MAX, 255},
      {"Arial", -12, 0, 5000, 3},
      {"\xff\xfe broken utf-8", -12, 1, -5, kShiftJisCharset},
      {"A very long face name that goes beyond the thirty-one units of LOGFONT", -12, 0, 0, 0},
  };
  for (const BadRequest& c : cases) {
    FontRequest r;
    r.face_name = c.face;
    r.height = c.height;
    r.width = c.width;
    r.weight = c.weight;
    r.charset = c.charset;
    std::shared_ptr<const Font> font;
    // Must stop the test on a throw, because font would stay null and the lines below use it.
    ASSERT_NO_THROW(font = FontCatalog::system().create_font(r)) << c.face << " " << c.height;
    const TextMetric& tm = font->text_metrics();
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_GE(tm.tmAscent, 0);
    EXPECT_LE(tm.tmWeight, 1000);
    EXPECT_GE(font->text_extent(u"Hello").cx, 0);
    // request() gives the values after clamping, so the limit holds here even for INT_MIN.
    EXPECT_LE(std::abs(font->request().height), kMaxFontHeight);
  }
}

TEST(FontLookup, DefaultHeightIsSixteenPixelCell) {
  // No height is given, so the default applies. It is a cell height, which is why tmHeight, and
  // not the em, comes out at 16.
  FontRequest r;
  r.face_name = "Arial";
  const auto font = FontCatalog::system().create_font(r);
  EXPECT_EQ(font->request().height, kDefaultCellHeight);
  EXPECT_EQ(font->text_metrics().tmHeight, 16);
}

}  // namespace
}  // namespace qp::platform::fonts

// `quillpress convert`: one line of text in each of the world's major
// scripts, recorded in Arial, Times New Roman or Courier New as word
// processors record it when the run's text is outside the face. The PDF
// links in the installed faces that cover the characters: pdftotext gives
// the line back exactly, pdffonts lists the linked faces as embedded, and
// pdftoppm shows ink where the text is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/cli/convert_support.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace qp::platform::emf;
using namespace qp::test::convert;
namespace cp = qp::platform::codepage;

namespace {

constexpr int kPageW = 900, kPageH = 120;

struct ScriptCase {
  const char* name;
  const char* face;
  const char* text;  // UTF-8
  bool linked;       // a face other than the requested one must be embedded
  bool with_dx;      // record per-character advances
};

// Every line is what a user would print; `linked` says whether the
// requested face (Liberation under its Windows name) lacks the script.
const ScriptCase kCases[] = {
    {"Japanese", "Arial", "日本語のテキスト", true, true},
    {"SimplifiedChinese", "Arial", "中文文本", true, false},
    {"TraditionalChinese", "Times New Roman", "繁體中文文本", true, true},
    {"Korean", "Arial", "Hello 한국어", true, true},
    {"Arabic", "Arial", "مرحبا بالعالم", true, false},
    {"Hebrew", "Times New Roman", "שלום עולם", false, true},
    {"Hindi", "Arial", "नमस्ते दुनिया", true, false},
    {"Bengali", "Arial", "বাংলা লেখা", true, true},
    {"Thai", "Courier New", "สวัสดีชาวโลก", true, false},
    {"Greek", "Arial", "Καλημέρα κόσμε", false, true},
    {"Cyrillic", "Times New Roman", "Привет, мир", false, false},
    {"Vietnamese", "Arial", "Tiếng Việt có dấu", false, true},
    {"MathSymbols", "Arial", "∀x ∈ ℝ: x² ≥ 0 ⇒ ∑∫√∞", true, false},
    {"Emoji", "Arial", "Party 🎉 time 😀", true, true},
};

std::vector<std::uint8_t> line_emf(const ScriptCase& c) {
  CanvasSetup setup;
  setup.frame = RectL{0, 0, kPageW * 2540 / 96, kPageH * 2540 / 96};
  MetafileCanvas canvas(setup);
  LogFontW f;
  f.height = -28;
  f.face_name = cp::utf8_to_utf16(c.face);
  canvas.select_object(canvas.create_font(f));
  canvas.set_bk_mode(1);
  const std::u16string text = cp::utf8_to_utf16(c.text);
  std::vector<std::int32_t> dx;
  if (c.with_dx) {
    // What the recording device measured: each character's advance in the
    // face that draws it, one pixel wider; the second unit of a pair has 0.
    namespace pf = qp::platform::fonts;
    pf::FontRequest request;
    request.face_name = c.face;
    request.height = f.height;
    auto& catalog = pf::FontCatalog::system();
    const auto font = catalog.create_font(request);
    for (std::size_t i = 0; i < text.size();) {
      const auto ch = cp::utf16_char_at(text, i);
      auto face = font;
      if (font->glyph_index(ch.code_point) == 0)
        if (auto linked = catalog.fallback_font(*font, ch.code_point, nullptr)) face = linked;
      dx.push_back(face->char_widths(ch.code_point, ch.code_point).front() + 1);
      if (ch.units == 2) dx.push_back(0);
      i += ch.units;
    }
  }
  canvas.ext_text_out(PointL{20, 40}, 0, std::nullopt, text, dx);
  return canvas.finish();
}

// A page with one line of 20-pixel text in the face, without recorded advances.
std::vector<std::uint8_t> plain_line_emf(const std::u16string& face, const std::u16string& text) {
  CanvasSetup setup;
  setup.frame = RectL{0, 0, kPageW * 2540 / 96, kPageH * 2540 / 96};
  MetafileCanvas canvas(setup);
  LogFontW f;
  f.height = -20;
  f.face_name = face;
  canvas.select_object(canvas.create_font(f));
  canvas.ext_text_out(PointL{20, 40}, 0, std::nullopt, text);
  return canvas.finish();
}

// pdftotext's line, without the blank lines around it and without the
// embedding marks (U+202A..U+202E) poppler puts around right-to-left lines.
std::string trimmed(std::string s) {
  for (const char* mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"})
    for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, 3);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && (s.front() == '\n' || s.front() == ' ')) s.erase(s.begin());
  return s;
}

// Dark pixels in the band of the page where the line is (a PGM from pdftoppm).
int ink_in_band(const fs::path& pgm) {
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  int dark = 0;
  for (int y = h / 6; y < h * 5 / 6; ++y)
    for (int x = 0; x < w; ++x) dark += pixels[static_cast<std::size_t>(y) * w + x] < 128;
  return dark;
}

class ConvertScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ConvertScripts, LineExtractsEmbedsAndInks) {
  for (const char* tool : {"pdftotext", "pdffonts", "pdftoppm", "qpdf"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  const ScriptCase& c = GetParam();
  qp::test::TempDir tmp;
  const fs::path emf = tmp.path() / "line.emf", pdf = tmp.path() / "line.pdf";
  save(emf, line_emf(c));
  const qp::test::CliRun run = convert(tmp, {emf.string(), pdf.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err.find("no installed font"), std::string::npos) << run.err;

  const ShellResult text = sh("pdftotext -enc UTF-8 " + q(pdf.string()) + " -");
  ASSERT_EQ(text.code, 0) << text.out;
  EXPECT_EQ(trimmed(text.out), c.text);

  const ShellResult fonts = sh("pdffonts " + q(pdf.string()));
  ASSERT_EQ(fonts.code, 0) << fonts.out;
  std::istringstream lines(fonts.out);
  std::string line;
  int rows = 0, embedded_cid = 0, not_embedded = 0;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2 || line.empty()) continue;
    ++rows;
    // name type encoding emb sub uni object ID: "yes yes yes" is emb sub uni
    if (line.find("CID") != std::string::npos && line.find(" yes yes yes ") != std::string::npos)
      ++embedded_cid;
    if (line.find(" no ") != std::string::npos && line.find("Liberation") == std::string::npos &&
        line.find(c.face) == std::string::npos)
      ++not_embedded;
  }
  EXPECT_EQ(not_embedded, 0) << fonts.out;
  if (c.linked) {
    EXPECT_GE(embedded_cid, 1) << fonts.out;
  }

  const ShellResult check = sh("qpdf --check " + q(pdf.string()));
  EXPECT_EQ(check.code, 0) << check.out;

  const ShellResult png = sh("pdftoppm -gray -r 72 " + q(pdf.string()) + " " + q((tmp.path() / "page").string()));
  ASSERT_EQ(png.code, 0) << png.out;
  fs::path page;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().extension() == ".pgm") page = e.path();
  ASSERT_FALSE(page.empty());
  EXPECT_GT(ink_in_band(page), 100) << "no ink where the line is";
}

// Mean darkness of a page picture (0 white .. 1 black), by ImageMagick.
double darkness(const fs::path& picture) {
  const ShellResult r = sh("convert " + q(picture.string()) + " -colorspace gray -format '%[fx:1-mean]' info:");
  try {
    return std::stod(r.out);
  } catch (const std::exception&) {
    return -1;
  }
}

// The same line as SVG and as a picture: the SVG names the linked face on
// the run it draws and renders with ink; the picture carries as much ink
// as poppler's rendering of the PDF (the same glyphs, not empty boxes).
TEST_P(ConvertScripts, SvgAndPictureDrawTheLinkedFaces) {
  for (const char* tool : {"pdftoppm", "rsvg-convert", "xmllint", "convert"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  const ScriptCase& c = GetParam();
  qp::test::TempDir tmp;
  const fs::path emf = tmp.path() / "line.emf";
  save(emf, line_emf(c));
  const fs::path svg = tmp.path() / "line.svg", png = tmp.path() / "line.png", pdf = tmp.path() / "line.pdf";
  for (const fs::path& out : {svg, png, pdf}) {
    const qp::test::CliRun run = convert(tmp, {emf.string(), out.string()});
    ASSERT_EQ(run.code, 0) << run.err;
  }
  EXPECT_EQ(sh("xmllint --noout " + q(svg.string())).code, 0);
  std::ifstream in(svg);
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (c.linked) {  // font-family on the text and again on the linked run
    const auto first = doc.find(" font-family=");
    ASSERT_NE(first, std::string::npos) << doc;
    EXPECT_NE(doc.find(" font-family=", first + 1), std::string::npos) << doc;
  }
  const fs::path svg_png = tmp.path() / "svg.png";
  ASSERT_EQ(sh("rsvg-convert " + q(svg.string()) + " -o " + q(svg_png.string())).code, 0);
  EXPECT_GT(darkness(svg_png), 0.002);

  ASSERT_EQ(sh("pdftoppm -r 96 -png -singlefile " + q(pdf.string()) + " " + q((tmp.path() / "poppler").string())).code, 0);
  const double ours = darkness(png), poppler = darkness(tmp.path() / "poppler.png");
  ASSERT_GT(poppler, 0.002);
  EXPECT_GT(ours / poppler, 0.6) << ours << " vs " << poppler;
  EXPECT_LT(ours / poppler, 1.6) << ours << " vs " << poppler;
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertScripts, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace

// ---- text no face can draw, and hostile text ---------------------------------------------

struct HostileCase {
  const char* name;
  std::u16string text;
  std::string expected;  // pdftotext's line (UTF-8); empty: only that the text begins with prefix
  std::string prefix;
  bool warns;            // a warning names characters no installed face has
};

std::u16string alternating(std::size_t count) {
  std::u16string s;
  const char16_t pattern[] = {u'a', u'\u65E5', u'\u0928', u'\u05E9', u'\u0E01'};
  for (std::size_t i = 0; i < count; ++i) s += pattern[i % 5];
  return s;
}

const HostileCase kHostile[] = {
    {"UnpairedSurrogates", u"A\xD800" u"B\xDC00" u"C", "A\uFFFDB\uFFFDC", "", false},
    {"PrivateUse", u"x\uE000\uE001y", "x\uE000\uE001y", "", true},
    {"Unassigned", u"k\u0378\U000E0080k", "k\u0378\U000E0080k", "", true},
    {"AlternatingScripts100k", alternating(100000), "", "a\u65E5\u0928\u05E9\u0E01a", false},
    {"SentinelPlainLatin", u"plain", "plain", "", false},
};

class ConvertHostileText : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ConvertHostileText, ValidFileTextExtractsOneWarning) {
  for (const char* tool : {"pdftotext", "qpdf"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  const HostileCase& c = GetParam();
  qp::test::TempDir tmp;
  const fs::path emf = tmp.path() / "line.emf", pdf = tmp.path() / "line.pdf";
  save(emf, plain_line_emf(u"Arial", c.text));
  const qp::test::CliRun run = convert(tmp, {emf.string(), pdf.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const ShellResult check = sh("qpdf --check " + q(pdf.string()));
  EXPECT_EQ(check.code, 0) << check.out;

  const ShellResult text = sh("pdftotext -enc UTF-8 " + q(pdf.string()) + " -");
  ASSERT_EQ(text.code, 0);
  if (!c.expected.empty()) {
    EXPECT_EQ(trimmed(text.out), c.expected);
  } else {
    EXPECT_EQ(trimmed(text.out).substr(0, c.prefix.size()), c.prefix);
  }

  std::size_t warnings = 0;
  for (std::size_t at = 0; (at = run.err.find("no installed font", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_EQ(warnings, c.warns ? 1U : 0U) << run.err;
  if (c.warns) {
    EXPECT_NE(run.err.find("U+"), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertHostileText, ::testing::ValuesIn(kHostile),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A face whose character map is damaged: its text goes to the faces that
// cover it, and the file is valid.
TEST(ConvertScriptsFonts, DamagedCmapFace) {
  for (const char* tool : {"pdftotext", "qpdf"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  const fs::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(source)) GTEST_SKIP() << source << " is not installed";
  qp::test::TempDir tmp;
  fs::create_directories(tmp.path() / "fonts");
  std::ifstream in(source, std::ios::binary);
  std::vector<char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(font.size(), 12U);
  // The "cmap" table's data overwritten with a pattern no reader accepts.
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(font[at])) << 24) | (std::uint32_t(std::uint8_t(font[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(font[at + 2])) << 8) | std::uint32_t(std::uint8_t(font[at + 3]));
  };
  const unsigned tables = (std::uint8_t(font[4]) << 8) | std::uint8_t(font[5]);
  bool damaged = false;
  for (unsigned t = 0; t < tables; ++t) {
    const std::size_t entry = 12 + 16 * t;
    if (std::string(&font[entry], 4) != "cmap") continue;
    const std::uint32_t offset = be32(entry + 8), length = be32(entry + 12);
    for (std::uint32_t k = 0; k < length && offset + k < font.size(); ++k) font[offset + k] = char(0xFF - (k & 7));
    damaged = true;
  }
  ASSERT_TRUE(damaged);
  // The damaged copy is the only "DejaVu Sans" fontconfig knows; the CJK
  // face is there to link in.
  std::ofstream(tmp.path() / "fonts" / "damaged.ttf", std::ios::binary).write(font.data(), std::streamsize(font.size()));
  const fs::path cjk = "/usr/share/fonts/truetype/wqy";
  if (!fs::exists(cjk)) GTEST_SKIP() << cjk << " is not installed";
  std::ofstream(tmp.path() / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
         "<fontconfig><dir>"
      << (tmp.path() / "fonts").string() << "</dir><dir>" << cjk.string() << "</dir><cachedir>"
      << (tmp.path() / "fccache").string() << "</cachedir></fontconfig>\n";
  ::setenv("FONTCONFIG_FILE", (tmp.path() / "fonts.conf").c_str(), 1);
  ::setenv("QUILLPRESS_CACHE_DIR", (tmp.path() / "cache").c_str(), 1);

  const fs::path emf = tmp.path() / "line.emf", pdf = tmp.path() / "line.pdf";
  save(emf, plain_line_emf(u"DejaVu Sans", u"Damaged \u65E5\u672C"));
  const qp::test::CliRun run = convert(tmp, {emf.string(), pdf.string()});
  ::unsetenv("FONTCONFIG_FILE");
  ::unsetenv("QUILLPRESS_CACHE_DIR");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(sh("qpdf --check " + q(pdf.string())).code, 0);
  EXPECT_EQ(trimmed(sh("pdftotext -enc UTF-8 " + q(pdf.string()) + " -").out), "Damaged \u65E5\u672C");
}

// `quillpress convert` to SVG: one file per page named like the pictures'
// (out.svg, or out-1.svg, out-2.svg ...), with the pictures beside them;
// every file checked by xmllint and rsvg-convert.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/cli/convert_support.hpp"
#include "tests/support/dib_builder.hpp"

namespace qp::test::convert {
namespace {

namespace fs = std::filesystem;

// A page with a line of text and a 2 x 2 green picture.
std::vector<std::uint8_t> picture_emf() {
  using namespace qp::platform::emf;
  CanvasSetup setup;
  setup.frame = RectL{0, 0, 400 * 2540 / 96, 300 * 2540 / 96};
  MetafileCanvas c(setup);
  LogFontW f;
  f.height = -16;
  f.face_name = u"DejaVu Sans";
  c.select_object(c.create_font(f));
  // The ampersand and angle brackets must be escaped in the SVG. A writer that leaves them raw
  // would fail xmllint or lose part of the text.
  c.ext_text_out(PointL{10, 10}, 0, std::nullopt, u"Chart & <legend>");
  Dib dib;
  dib.info = qp::test::dib_header(2, 2, 24);
  // Each row of 24-bit pixels is padded to a multiple of four bytes: two pixels take 6 bytes and 2
  // zeros follow, so two rows make 16. The bytes run blue, green, red, which makes each pixel 0,
  // 200, 0.
  dib.bits = {0, 200, 0, 0, 200, 0, 0, 0, 0, 200, 0, 0, 200, 0, 0, 0};
  c.stretch_dibits(RectL{100, 100, 200, 100}, RectL{0, 0, 2, 2}, dib);
  return c.finish();
}

class ConvertSVG : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running. The page files are written afresh for each
  // test, since gtest builds a new fixture object, and with it a new tmp_, every time.
  void SetUp() override {
    for (const char* tool : {"xmllint", "rsvg-convert"})
      if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    save(tmp_ / "a.emf", page_emf(816, 1056, u"First page"));
    save(tmp_ / "b.emf", page_emf(816, 1056, u"Second page"));
    save(tmp_ / "pic.emf", picture_emf());
  }
  std::string p(const std::string& name) const { return (tmp_ / name).string(); }
  // xmllint's and rsvg-convert's complaints about the file, or "".
  std::string problems(const std::string& name) {
    auto lint = sh("xmllint --noout " + q(p(name)));
    // Any output counts as a problem, even with exit code 0, so plain warnings fail the test too.
    if (lint.code != 0 || !lint.out.empty()) return "xmllint: " + lint.out;
    auto render = sh("rsvg-convert " + q(p(name)) + " -o " + q(p("render.png")));
    if (render.code != 0 || !render.out.empty()) return "rsvg-convert: " + render.out;
    return {};
  }
  std::string text(const std::string& name) {
    // The elements are in the SVG namespace, where a plain //text would find nothing, hence
    // local-name(). string() takes the first match in document order, so only the first text
    // element is read; xmllint ends it with a newline, which the expected values include.
    return sh("xmllint --xpath \"string(//*[local-name()='text'])\" " + q(p(name))).out;
  }
  TempDir tmp_;
};

TEST_F(ConvertSVG, OnePageIsTheOutputItself) {
  // The title tries to close its own element and start a script. The count of 0 script elements
  // below shows that it was written as text.
  const auto r = convert(tmp_, {"--title", "Q&A </title><script>x</script>", p("a.emf"), p("out.svg")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(problems("out.svg"), "");
  EXPECT_EQ(text("out.svg"), "First page\n");
  EXPECT_EQ(sh("xmllint --xpath \"count(//*[local-name()='script'])\" " + q(p("out.svg"))).out, "0\n");
}

TEST_F(ConvertSVG, SeveralPagesAreNumberedAndPicturesLieBeside) {
  const auto r = convert(tmp_, {p("a.emf"), p("pic.emf"), p("out.svg")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(tmp_ / "out.svg"));
  EXPECT_EQ(problems("out-1.svg"), "");
  EXPECT_EQ(problems("out-2.svg"), "");
  EXPECT_EQ(text("out-2.svg"), "Chart & <legend>\n");
  EXPECT_TRUE(fs::exists(tmp_ / "out_1_I.jpg"));
  // The picture shows where the page put it.
  sh("rsvg-convert " + q(p("out-2.svg")) + " -o " + q(p("two.png")));
  // This convert is ImageMagick's command, run by the shell, not the helper of the same name. It
  // prints the colour of pixel 150,150, which is 50 pixels in from the picture's corner at
  // 100,100.
  const auto green = sh("convert " + q(p("two.png")) + " -format '%[pixel:p{150,150}]' info:").out;
  int red = -1, g = -1, b = -1;
  // The answer looks like "srgb(0,200,0)"; scanning from the parenthesis skips the name of the
  // colour space.
  const auto at = green.find('(');
  ASSERT_NE(at, std::string::npos) << green;
  ASSERT_EQ(std::sscanf(green.c_str() + at, "(%d,%d,%d", &red, &g, &b), 3) << green;
  // The picture is stored as a JPEG, which is lossy, so green may be 185 to 215 around the 200
  // that was drawn.
  EXPECT_TRUE(red < 16 && g > 184 && g < 216 && b < 16) << green;
}

TEST_F(ConvertSVG, FormatOptionAndCaseOfTheExtension) {
  // The extension .xml does not ask for SVG, so the option has to. The second run has no option
  // and relies on the upper-case extension.
  auto r = convert(tmp_, {"--format", "svg", p("a.emf"), p("drawing.xml")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(problems("drawing.xml"), "");
  r = convert(tmp_, {p("a.emf"), p("UPPER.SVG")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(problems("UPPER.SVG"), "");
}

TEST_F(ConvertSVG, UnreadableInputWritesNothing) {
  write_file(tmp_ / "bad.emf", "not a metafile at all");
  const auto r = convert(tmp_, {p("bad.emf"), p("out.svg")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("bad.emf"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp_ / "out.svg"));
}

}  // namespace
}  // namespace qp::test::convert

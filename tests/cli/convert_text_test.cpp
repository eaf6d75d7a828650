// `quillpress convert`: text drawn at each alignment and at several angles
// lands where the EMF puts it, as `pdftotext -bbox` reads it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/metafile/canvas.hpp"
#include "tests/cli/convert_support.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace qp::platform::emf;
using namespace qp::test::convert;

namespace {

constexpr int kPage = 600;       // page side, pixels
constexpr int kEm = 32;          // font height, pixels
constexpr double kPt = 0.75;     // points per pixel
constexpr double kTol = 3.0;     // points
// DejaVu Sans: GDI puts the top of the text cell the font's Windows ascent
// (1901 of 2048 units) above the baseline and its bottom the Windows descent
// (483 units) below.
constexpr double kAscent = kEm * kPt * 1901 / 2048, kDescent = kEm * kPt * 483 / 2048;

struct Case {
  std::uint32_t align;
  int angle;  // degrees counter-clockwise
  int x, y;   // reference point, pixels
  std::u16string text;
};

std::vector<std::uint8_t> case_emf(const Case& c) {
  CanvasSetup setup;
  setup.frame = RectL{0, 0, kPage * 2540 / 96, kPage * 2540 / 96};
  MetafileCanvas canvas(setup);
  LogFontW f;
  f.height = -kEm;
  f.escapement = f.orientation = c.angle * 10;
  f.face_name = u"DejaVu Sans";
  canvas.select_object(canvas.create_font(f));
  canvas.set_bk_mode(1);  // transparent
  canvas.set_text_align(c.align);
  canvas.ext_text_out(PointL{c.x, c.y}, 0, std::nullopt, c.text);
  return canvas.finish();
}

std::string utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }  // ASCII only

struct Box {
  double x_min = 1e9, y_min = 1e9, x_max = -1e9, y_max = -1e9;
  std::string letters;
};

// The union of the word boxes of one <page> of pdftotext's bbox output.
Box page_box(const std::string& page_html) {
  Box b;
  for (const auto& w : bbox_words(page_html)) {
    b.x_min = std::min(b.x_min, w.x_min);
    b.y_min = std::min(b.y_min, w.y_min);
    b.x_max = std::max(b.x_max, w.x_max);
    b.y_max = std::max(b.y_max, w.y_max);
    b.letters += w.word;
  }
  return b;
}

std::vector<std::string> pages(const std::string& html) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = html.find("<page ", at)) != std::string::npos) {
    auto end = html.find("</page>", at);
    out.push_back(html.substr(at, end - at));
    at = end;
  }
  return out;
}

TEST(ConvertText, AlignmentsAndAnglesLandWhereTheMetafilePutsThem) {
  if (!fs::exists(qp::test::quillpress())) GTEST_SKIP() << "quillpress not built";
  if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  const std::vector<Case> cases = {
      {TA_LEFT | TA_TOP, 0, 100, 100, u"LeftTop"},
      {TA_CENTER | TA_TOP, 0, 300, 100, u"CenterTop"},
      {TA_RIGHT | TA_TOP, 0, 500, 100, u"RightTop"},
      {TA_LEFT | TA_BASELINE, 0, 100, 300, u"LeftBase"},
      {TA_CENTER | TA_BASELINE, 0, 300, 300, u"CenterBase"},
      {TA_RIGHT | TA_BASELINE, 0, 500, 300, u"RightBase"},
      {TA_LEFT | TA_BOTTOM, 0, 100, 500, u"LeftBottom"},
      {TA_CENTER | TA_BOTTOM, 0, 300, 500, u"CenterBottom"},
      {TA_RIGHT | TA_BOTTOM, 0, 500, 500, u"RightBottom"},
      {TA_LEFT | TA_BASELINE, 90, 300, 500, u"Upward"},
      {TA_LEFT | TA_BASELINE, 180, 500, 300, u"Backward"},
      {TA_LEFT | TA_BASELINE, 45, 150, 450, u"Slanted"},
  };
  qp::test::TempDir tmp;
  std::vector<std::string> args;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto name = tmp / ("t" + std::to_string(i) + ".emf");
    save(name, case_emf(cases[i]));
    args.push_back(name.string());
  }
  args.push_back((tmp / "text.pdf").string());
  auto r = convert(tmp, args);
  ASSERT_EQ(r.code, 0) << r.err;
  auto html = sh("pdftotext -bbox " + q((tmp / "text.pdf").string()) + " -").out;
  auto page_list = pages(html);
  // The share of the font's height above the baseline, from the font descriptor.
  const std::string pdf = qp::test::read_file(tmp / "text.pdf");
  if (pdf.find("DejaVuSans") == std::string::npos) GTEST_SKIP() << "DejaVu Sans is not installed";
  const auto ascent_at = pdf.find("/Ascent "), descent_at = pdf.find("/Descent ");
  ASSERT_NE(ascent_at, std::string::npos);
  ASSERT_NE(descent_at, std::string::npos);
  const double a = std::stod(pdf.substr(ascent_at + 8)), d = std::abs(std::stod(pdf.substr(descent_at + 9)));
  const double share = a / (a + d);
  ASSERT_EQ(page_list.size(), cases.size()) << html;

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Box b = page_box(page_list[i]);
    const double x = c.x * kPt, y = c.y * kPt;
    const std::string what = utf8(c.text) + " angle " + std::to_string(c.angle) + " align " +
                             std::to_string(c.align) + ": box " + std::to_string(b.x_min) + "," +
                             std::to_string(b.y_min) + " - " + std::to_string(b.x_max) + "," +
                             std::to_string(b.y_max) + " reference " + std::to_string(x) + "," +
                             std::to_string(y) + " letters " + b.letters;
    // Every letter is there (diagonal text may come back a letter at a time).
    std::string want = utf8(c.text), got = b.letters;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << what;
    const std::uint32_t horizontal = c.align & 6, vertical = c.align & 24;
    if (c.angle == 0) {
      if (horizontal == TA_LEFT) { EXPECT_NEAR(b.x_min, x, kTol) << what; }
      if (horizontal == TA_CENTER) { EXPECT_NEAR((b.x_min + b.x_max) / 2, x, kTol) << what; }
      if (horizontal == TA_RIGHT) { EXPECT_NEAR(b.x_max, x, kTol) << what; }
      // pdftotext's box runs from the descriptor's ascent above the
      // baseline to its descent below: the baseline lies at that share.
      const double baseline = b.y_min + share * (b.y_max - b.y_min);
      const double expected = vertical == TA_TOP ? y + kAscent : vertical == TA_BOTTOM ? y - kDescent : y;
      EXPECT_NEAR(baseline, expected, kTol) << what;
    } else if (c.angle == 90) {  // runs upwards from the reference point, ascent to the left
      EXPECT_NEAR(b.y_max, y, kTol) << what;
      EXPECT_LT(b.x_min, x) << what;
      EXPECT_GT(b.x_max, x) << what;
      EXPECT_GT(x - b.x_min, b.x_max - x) << what;
    } else if (c.angle == 180) {  // runs leftwards, upside down
      EXPECT_NEAR(b.x_max, x, kTol) << what;
      EXPECT_LT(b.y_min, y) << what;
      EXPECT_GT(b.y_max, y) << what;
      EXPECT_GT(b.y_max - y, y - b.y_min) << what;
    } else {  // 45 degrees: up and to the right of the reference point
      const double ascent = kEm * kPt;
      EXPECT_GE(b.x_min, x - ascent - kTol) << what;
      EXPECT_LE(b.x_min, x + kTol) << what;
      EXPECT_GE(b.y_max, y - kTol) << what;
      EXPECT_LE(b.y_max, y + ascent + kTol) << what;
      EXPECT_GT(b.x_max, x + 2 * ascent) << what;
      EXPECT_LT(b.y_min, y - 2 * ascent) << what;
    }
  }
}

}  // namespace

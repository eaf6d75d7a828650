// A whole job through the entry points, as a driver makes it: the PDF, the
// messages and the shared block.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "frontend/twHandOver.hpp"
#include "tests/frontend/twExports_support.hpp"

namespace {

using namespace qp::test;

// Standard error is not collected unless the command redirects it, as the qpdf call below does.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST_F(ExportsTest, TwoPageJobWithEveryPrimitive) {
  const fs::path out = tmp_ / "job.pdf";
  {
    // The lock is held until begin_document has taken the request, so no other writer can replace
    // it in between. The folder ends in a slash, yet the path expected later holds just one.
    qp::frontend::TtwHandOverLock lock(tmp_ / "data" / "Tarnwell" / "Quillpress");
    qp::frontend::TtwShellRequest request;
    request.OutputFolder = tmp_.path().string() + "/";
    request.OutputFileName = "job.pdf";
    lock.PublishShell(request);
    x.create();
    x.set_device_settings("PORTRAIT", "Option2", "A4");  // 100 dpi
    x.set_job_options(0, 0, 0);
    ASSERT_EQ(x.begin_document(u"Exports job.txt"), 1);
  }
  // The two texts sit at fixed places in the shared block, the document's name at 0 and the output
  // path at 261.
  EXPECT_EQ(slot(0), "Exports job.txt");
  EXPECT_EQ(slot(261), out.string());
  ASSERT_NE(x.start_document(), 0);

  x.start_page();
  x.set_clip_rect(0, 0, 827, 1169);
  x.set_font(u"Arial", 0, 0x000000, 0xFFFFFF, 30);
  x.set_font_style('b', ' ', ' ', 0, 0);
  const std::u16string text = u"Hello exports";
  x.text_out(50, 50, 0, 0, text.c_str(), nullptr, 0, static_cast<std::int32_t>(text.size()), 0);
  x.fill_rect(50, 120, 250, 220, 0x80C0E0, 0, 0);
  x.draw_line(50, 250, 400, 250, 0x0000FF, 0, 0);
  // Polygon points are in sixteenths of a device pixel, hence the factor 16; the other calls take
  // whole pixels.
  const std::int32_t xs[] = {300 * 16, 400 * 16, 350 * 16}, ys[] = {120 * 16, 120 * 16, 220 * 16};
  const std::int32_t counts[] = {3};
  x.fill_poly_polygon(xs, ys, counts, 3, 1, 0x4080FF, 0x000000, 0, 0, 1, 0, 1);
  x.draw_poly_figure(xs, ys, counts, 3, 1, 0x00FF00, 0, 0, 0, 0, 0);
  // A 2 by 2 picture of four colours.
  const std::uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  // Each row is 2 x 3 = 6 bytes of colour padded to 8, which makes the 16 bytes passed.
  x.draw_bitmap(24, 2, 2, 16, bits, nullptr, 450, 120, 650, 320, 0);
  x.start_page();
  const std::u16string second = u"Second page";
  x.text_out(50, 50, 0, 0, second.c_str(), nullptr, 0, static_cast<std::int32_t>(second.size()), 0);
  x.end_document();
  x.destroy();

  const auto got = messages();
  const std::vector<std::string> expected_start = {
      "QUILLPRESS_AFTERBEGINDOC 0 0", "QUILLPRESS_PROCESSPAGE 0 0", "QUILLPRESS_AFTERPROCESSPAGE 0 1",
      "QUILLPRESS_PROCESSPAGE 0 1", "QUILLPRESS_AFTERPROCESSPAGE 0 2"};
  // Guards the iterators below: five fixed messages plus the one before and the one after them.
  // The last number counts finished pages, so it goes from 0 to 1 within page one.
  ASSERT_GE(got.size(), expected_start.size() + 2);
  EXPECT_EQ(got[0].rfind("QUILLPRESS_BEGINDOC ", 0), 0u) << got[0];
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 6), expected_start);
  EXPECT_EQ(got.back(), "QUILLPRESS_ENDDOC 0 2") << ::testing::PrintToString(got);
  EXPECT_EQ(text_of("QUILLPRESS_BEGINDOC"), out.string());

  EXPECT_NE(run("qpdf --check '" + out.string() + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  const std::string info = run("pdfinfo '" + out.string() + "'");
  EXPECT_NE(info.find("Pages:"), std::string::npos);
  // The offset 6 steps over "Pages:", and atoi skips the blanks before the number.
  EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 2) << info;
  const std::string words = run("pdftotext '" + out.string() + "' -");
  EXPECT_NE(words.find("Hello exports"), std::string::npos) << words;
  EXPECT_NE(words.find("Second page"), std::string::npos) << words;
  const std::string images = run("pdfimages -list '" + out.string() + "'");
  EXPECT_NE(images.find("\n   1     0 image"), std::string::npos) << images;
  // Together with the check before it, this allows exactly one image on page 1: the bitmap must
  // arrive whole, and text and shapes must not turn into pictures.
  EXPECT_EQ(images.find("\n   1     1 image"), std::string::npos) << images;
}

}  // namespace

// PDF jobs through `quillpress print`: small PDFs made with cairo, printed
// to PDF through the driver's entry points and read back with poppler-utils
// and qpdf; PDFs that must be refused; text kept over the PDF corpus.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include "tests/cli/print_support.hpp"
#include "tests/decomposer/recording_sink.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/corpus_text.hpp"
#include "printer/pdf_pages.hpp"

namespace {

using namespace qp::test;

// A PDF of one or more pages drawn by cairo (sizes in points).
fs::path cairo_pdf(const fs::path& file, double w, double h, const std::vector<std::function<void(cairo_t*)>>& pages) {
  // The size is fixed for the whole file, so pages of one document share it. One cairo_t draws
  // them all, and cairo_show_page resets neither clip, dash nor colour: what a callback leaves set
  // carries into the next page.
  cairo_surface_t* s = cairo_pdf_surface_create(file.c_str(), w, h);
  cairo_t* cr = cairo_create(s);
  for (const auto& draw : pages) {
    draw(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing the surface writes the rest of the PDF, so the file is complete when its path is
  // returned.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return file;
}

// (x, y) is the start of the baseline in points from the top left, and a positive angle turns
// counter-clockwise. cairo's y axis points down and its positive angles turn clockwise, hence the
// minus sign below: 90 becomes -pi/2 and the text runs up the page. The move comes before the
// rotation; the other way round, (x, y) itself would swing about the page's corner.
void text_at(cairo_t* cr, double x, double y, double size, const char* text, double angle = 0) {
  cairo_save(cr);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_rotate(cr, -angle * M_PI / 180);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_show_text(cr, text);
  cairo_restore(cr);
}

// cairo keeps the font faces the PDFs were made with, and fontconfig its
// configuration; they go at the end,
// so the leak checker sees only what the code under test keeps.
class CairoCaches : public ::testing::Environment {
 public:
  void TearDown() override {
    // cairo goes first: its cached font faces hold fontconfig patterns, which must be released
    // before fontconfig shuts down.
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// The variable exists only to make the registration run before main. googletest owns the
// environment from then on, deletes it itself and calls TearDown after the last test.
const auto* const cairo_caches = ::testing::AddGlobalTestEnvironment(new CairoCaches);

bool tools_present() { return !tool_output("command -v qpdf pdftotext pdfinfo 2>/dev/null").empty(); }

struct PdfCase {
  const char* name;
  double width, height;  // points
  // One callback for each page, so the length of this list is also the page count the output must
  // have.
  std::vector<std::function<void(cairo_t*)>> pages;
  std::vector<std::string> words;  // pdftotext must find each
  const char* page_size;           // pdfinfo's "Page size" must hold this
};

std::vector<PdfCase> cases() {
  return {
      {"plain_text", 612, 792, {[](cairo_t* cr) { text_at(cr, 72, 100, 14, "Plain words on a letter page"); }},
       {"Plain words on a letter page"}, "612 x 792"},
      {"a4_two_pages", 595.28, 841.89,
       {[](cairo_t* cr) { text_at(cr, 72, 100, 12, "First page of two"); },
        [](cairo_t* cr) { text_at(cr, 72, 100, 12, "Second page of two"); }},
       {"First page of two", "Second page of two"}, "595"},
      {"landscape", 842, 595,
       {[](cairo_t* cr) { text_at(cr, 72, 100, 20, "Wide landscape heading"); }},
       {"Wide landscape heading"}, "842"},
      {"rotated_text", 612, 792, {[](cairo_t* cr) { text_at(cr, 300, 500, 16, "Turned upward", 90); }},
       {"Turned"}, "612 x 792"},
      {"shapes_and_clip", 612, 792,
       {[](cairo_t* cr) {
         cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
         cairo_rectangle(cr, 72, 72, 200, 100);
         cairo_fill(cr);
         cairo_arc(cr, 300, 300, 80, 0, 2 * M_PI);
         cairo_set_source_rgb(cr, 0.9, 0.1, 0.1);
         // Keeps the circle as the current path, so that the stroke below outlines the same shape.
         cairo_fill_preserve(cr);
         cairo_set_line_width(cr, 6);
         cairo_set_source_rgb(cr, 0, 0, 0);
         cairo_stroke(cr);
         // The band is 150 points wide and the 30-point caption runs past its right edge. The
         // caption is not among the expected words; only the line below the shapes is.
         cairo_rectangle(cr, 72, 400, 150, 40);
         cairo_clip(cr);
         text_at(cr, 72, 430, 30, "Clipped caption text");
         // Without this the next line, at y = 600, would fall outside the 400 to 440 band and
         // vanish.
         cairo_reset_clip(cr);
         text_at(cr, 72, 600, 12, "Below the shapes");
       }},
       {"Below the shapes"}, "612 x 792"},
      {"image_and_gradient", 612, 792,
       {[](cairo_t* cr) {
         cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
         cairo_t* ic = cairo_create(img);
         cairo_set_source_rgb(ic, 0, 0.6, 0.2);
         cairo_paint(ic);
         cairo_destroy(ic);
         // The scale makes the 40x30 picture 160x120 points. The restore keeps it from the
         // gradient and text that follow.
         cairo_save(cr);
         cairo_translate(cr, 72, 72);
         cairo_scale(cr, 4, 4);
         cairo_set_source_surface(cr, img, 0, 0);
         cairo_paint(cr);
         cairo_restore(cr);
         cairo_surface_destroy(img);
         // The ends match the rectangle filled with it: x runs from 72 to 72 + 328 = 400, yellow
         // to blue.
         cairo_pattern_t* g = cairo_pattern_create_linear(72, 300, 400, 300);
         cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 0);
         cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 1);
         cairo_rectangle(cr, 72, 300, 328, 100);
         cairo_set_source(cr, g);
         cairo_fill(cr);
         cairo_pattern_destroy(g);
         // Half-transparent red over the lower half of the gradient (y 350 to 400) and 50 points
         // of bare page below it, so blending is needed over both.
         cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
         cairo_rectangle(cr, 100, 350, 100, 100);
         cairo_fill(cr);
         text_at(cr, 72, 600, 12, "Pictures and a gradient");
       }},
       {"Pictures and a gradient"}, "612 x 792"},
  };
}

using PdfPrintTest = PrintTest;

TEST_F(PdfPrintTest, SmallPdfsPrintToPdfWithTheirText) {
  if (!tools_present()) GTEST_SKIP() << "qpdf or poppler-utils missing";
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto in = cairo_pdf(tmp_ / (std::string(c.name) + ".in.pdf"), c.width, c.height, c.pages);
    const auto out = tmp_ / (std::string(c.name) + ".out.pdf");
    const auto r = print({"--no-ui", "--output", out.string(), in.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    int status = -1;
    // qpdf exits with 0 only when it has neither errors nor warnings to report, so a file it
    // merely warns about fails here too.
    const std::string check = tool_output("qpdf --check " + q(out) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(pdf_pages(out), static_cast<int>(c.pages.size()));
    const std::string text = tool_output("pdftotext " + q(out) + " -");
    for (const auto& w : c.words) EXPECT_NE(text.find(w), std::string::npos) << w << " not in:\n" << text;
    const std::string info = tool_output("pdfinfo " + q(out));
    EXPECT_NE(info.find(c.page_size), std::string::npos) << info;
  }
}

// The calls a page becomes: text as Unicode runs with their angle, shapes as
// fills, pictures at their own resolution, a gradient as a picture.
TEST(PdfPages, APageBecomesTheDriversCalls) {
  TempDir tmp;
  const auto in = cairo_pdf(tmp / "calls.pdf", 612, 792,
                            {[](cairo_t* cr) {
                              text_at(cr, 72, 100, 12, "Hello calls");
                              text_at(cr, 300, 500, 12, "Upward", 90);
                              cairo_set_source_rgb(cr, 1, 0, 0);
                              cairo_rectangle(cr, 72, 200, 72, 36);
                              cairo_fill(cr);
                              // Never painted, so it is black, and drawn unscaled: 7x5 points on
                              // the page, about 29x21 pixels at 300 dpi.
                              cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 7, 5);
                              cairo_set_source_surface(cr, img, 300, 300);
                              cairo_paint(cr);
                              cairo_surface_destroy(img);
                              cairo_pattern_t* g = cairo_pattern_create_radial(200, 600, 10, 200, 600, 60);
                              cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
                              cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 0);
                              cairo_set_source(cr, g);
                              cairo_rectangle(cr, 140, 540, 120, 120);
                              cairo_fill(cr);
                              cairo_pattern_destroy(g);
                            }});
  // Plays the page straight into a recording sink, without running `quillpress print`, so the
  // single calls can be looked at.
  qp::printer::PdfJobInput pdf(in);
  ASSERT_EQ(pdf.page_count(), 1u);
  EXPECT_NEAR(pdf.page_inches(0).width, 8.5, 0.01);
  RecordingSink sink;
  qp::decomposer::PageSetup page;  // 300 dpi letter
  const auto played = pdf.play_page(0, page, sink);
  EXPECT_FALSE(played.error);

  // The runs are joined before searching, as a phrase may be split over several text calls.
  std::u16string all;
  for (const auto& t : sink.of("text")) all += t.text;
  EXPECT_NE(all.find(u"Hello calls"), std::u16string::npos);
  EXPECT_NE(all.find(u"Upward"), std::u16string::npos);
  bool turned = false;
  for (const auto& s : sink.of("style")) turned = turned || s.nums[0] == 90;
  EXPECT_TRUE(turned) << "no run at 90 degrees";
  for (const auto& f : sink.of("font")) EXPECT_NEAR(f.nums[1], 50, 2);  // 12 pt at 300 dpi
  const auto texts = sink.of("text");
  ASSERT_FALSE(texts.empty());
  // One position for each UTF-16 unit of the run.
  EXPECT_EQ(texts.front().positions.size(), texts.front().text.size());

  // Points become pixels at 300/72: the left edge 72 gives 300 and the right edge 72 + 72 = 144
  // gives 600. The colour has red in its low byte, so pure red is 0x0000FF.
  bool red = false;
  for (const auto& r : sink.of("rect"))
    red = red || (r.color == 0x0000FF && std::abs(r.nums[0] - 300) < 2 && std::abs(r.nums[2] - 600) < 2);
  EXPECT_TRUE(red) << "the red rectangle";
  const auto bitmaps = sink.of("bitmap");
  // The 7x5 picture at its own resolution, and the gradient's area.
  ASSERT_GE(bitmaps.size(), 2u);
  // A row of seven 24-bit pixels takes 21 bytes, padded to 24, so five rows make 120 bytes; the
  // picture enlarged to 300 dpi would be far bigger. The gradient covers 120x120 points, 500x500
  // pixels at 300 dpi or 750,000 bytes at 24 bits, well over the threshold.
  bool own = false, gradient = false;
  for (const auto& b : bitmaps) {
    own = own || (b.nums.size() >= 2 && b.bits_size == 5 * 24);
    gradient = gradient || b.bits_size > 100000;
  }
  EXPECT_TRUE(own) << "picture not at its own resolution";
  EXPECT_TRUE(gradient) << "gradient not drawn as a picture";
}

// A page rendered grey by pdftoppm.
struct GreyPage {
  int width = 0, height = 0;
  // One byte for each pixel, row after row from the top, with no padding between rows.
  std::string bytes;
  // The mean grey (0 black, 255 white) of the pixels in [x0, x1) x [y0, y1).
  double mean(int x0, int y0, int x1, int y1) const {
    // The region is cut to the page first; when no pixel is left the result is -1. The bytes are
    // read as unsigned because a plain char may be signed, which would turn white into -1.
    long sum = 0, n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x, ++n)
        sum += static_cast<unsigned char>(bytes[static_cast<std::size_t>(y) * width + x]);
    return n ? static_cast<double>(sum) / n : -1;
  }
};

GreyPage render_grey(const fs::path& pdf, int page, int dpi, const fs::path& stem) {
  // With -singlefile the output is named after the stem alone, with no page number, which is the
  // name opened below.
  tool_output("pdftoppm -q -gray -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
              std::to_string(page) + " " + q(pdf) + " " + q(stem));
  std::ifstream in(stem.string() + ".pgm", std::ios::binary);
  std::string magic;
  GreyPage g;
  int maxval = 0;
  in >> magic >> g.width >> g.height >> maxval;
  // Exactly one whitespace byte parts the header from the pixels, and the extraction above leaves
  // it unread. Left in place, it would shift every pixel by one.
  in.get();
  // A maximum of 255 means one byte for each sample, which the size below relies on. A file that
  // did not open leaves the sizes at 0 and also ends here.
  if (magic != "P5" || g.width <= 0 || g.height <= 0 || maxval != 255) return {};
  g.bytes.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(g.bytes.data(), static_cast<std::streamsize>(g.bytes.size()));
  return in ? g : GreyPage{};
}

// The mean absolute grey difference of two renders of one size, percent.
double distance(const GreyPage& a, const GreyPage& b) {
  // Renders that cannot be compared count as wholly different, so a failed render breaks the
  // caller's limit instead of passing as equal.
  if (a.width != b.width || a.height != b.height || a.bytes.empty()) return 100;
  double sum = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i)
    sum += std::abs(static_cast<unsigned char>(a.bytes[i]) - static_cast<unsigned char>(b.bytes[i]));
  return 100 * sum / (255.0 * static_cast<double>(a.bytes.size()));
}

// Dashes and clip shapes, which the driver's calls carry neither of: the
// output looks like the input, the gaps between dashes and what a circle
// clips away stay white, and text under a clip shape stays text.
TEST_F(PdfPrintTest, DashesAndClipShapesLookLikeTheInput) {
  if (!tools_present() || tool_output("command -v pdftoppm").empty()) GTEST_SKIP() << "poppler-utils missing";
  const auto in = cairo_pdf(
      tmp_ / "dash_clip.in.pdf", 612, 792,
      {[](cairo_t* cr) {
         cairo_set_source_rgb(cr, 0, 0, 0);
         // From x = 72 the first dash covers 72 to 102 and the first gap 102 to 132. The line is 8
         // thick, so it spans y 96 to 104.
         const double wide[] = {30, 30};
         cairo_set_dash(cr, wide, 2, 0);
         cairo_set_line_width(cr, 8);
         cairo_move_to(cr, 72, 100);
         cairo_line_to(cr, 552, 100);
         cairo_stroke(cr);
         const double thin[] = {20, 20};
         cairo_set_dash(cr, thin, 2, 0);
         cairo_set_line_width(cr, 0.3);
         cairo_move_to(cr, 72, 150);
         cairo_line_to(cr, 552, 150);
         cairo_stroke(cr);
         const double curve[] = {15, 10};
         // The offset of 5 starts the pattern inside the first dash, leaving 10 of its 15 points.
         // No region below covers this curve; the whole-page distance does.
         cairo_set_dash(cr, curve, 2, 5);
         cairo_set_line_width(cr, 5);
         cairo_move_to(cr, 72, 650);
         cairo_curve_to(cr, 200, 550, 400, 750, 540, 650);
         cairo_stroke(cr);
         cairo_set_dash(cr, nullptr, 0, 0);
         // The clip must be undone before the page ends, or the second page's circle would be
         // intersected with this one.
         cairo_save(cr);
         cairo_arc(cr, 300, 400, 80, 0, 2 * M_PI);
         cairo_clip(cr);
         // Larger than the circle on every side, so a lost clip would blacken the corners checked
         // below.
         cairo_rectangle(cr, 200, 300, 200, 200);
         cairo_fill(cr);
         cairo_restore(cr);
       },
       [](cairo_t* cr) {
         cairo_arc(cr, 300, 300, 150, 0, 2 * M_PI);
         cairo_clip(cr);
         cairo_set_source_rgb(cr, 0.8, 0.8, 1);
         cairo_paint(cr);
         text_at(cr, 190, 305, 16, "Words under a round clip");
       }});
  const auto out = tmp_ / "dash_clip.out.pdf";
  const auto r = print({"--no-ui", "--output", out.string(), in.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(pdf_pages(out), 2);

  for (int page = 1; page <= 2; ++page) {
    // The limit catches gross faults: losing the circle's clip would blacken about 19,900 square
    // points, some 4 % of the page. Losing the gaps of the wide dashes would change only about 0.4
    // %, which is why the regions below are checked as well.
    const double d = distance(render_grey(in, page, 36, tmp_ / "in36"), render_grey(out, page, 36, tmp_ / "out36"));
    EXPECT_LT(d, 0.6) << "page " << page;
    std::cout << "[ distance ] page " << page << ": " << d << " %\n";
  }
  // At 72 dpi a pixel is a point of the page.
  const GreyPage got = render_grey(out, 1, 72, tmp_ / "out72");
  // Confirms the scale of one pixel to a point, on which the region coordinates rest.
  ASSERT_EQ(got.width, 612);
  struct Region {
    const char* name;
    int x0, y0, x1, y1;
    bool white;
  };
  // Each region stays a few points clear of the edges, away from their smoothing. The corners
  // inside the bounding box are outside the circle: (236, 336) lies 64 left and 64 above the
  // centre (300, 400), about 90.5 away against a radius of 80.
  const Region regions[] = {
      {"wide dash", 78, 98, 96, 103, false},
      {"gap between wide dashes", 106, 94, 128, 106, true},
      {"gap between thin dashes", 96, 146, 108, 154, true},
      {"inside the clip circle", 280, 380, 320, 420, false},
      // Within the circle's bounding box, outside the circle.
      {"outside the clip circle, top left", 222, 322, 236, 336, true},
      {"outside the clip circle, bottom right", 364, 464, 378, 478, true},
  };
  for (const auto& g : regions) {
    const double m = got.mean(g.x0, g.y0, g.x1, g.y1);
    if (g.white) EXPECT_GT(m, 250) << g.name;
    else EXPECT_LT(m, 60) << g.name;
  }
  const std::string text = tool_output("pdftotext -f 2 -l 2 " + q(out) + " -");
  EXPECT_NE(text.find("Words under a round clip"), std::string::npos) << text;
}

// PDFs that cannot be printed: a clear error, nothing written.
TEST_F(PdfPrintTest, BadPdfsAreRefusedWithAClearError) {
  const auto good = cairo_pdf(tmp_ / "good.pdf", 612, 792, {[](cairo_t* cr) { text_at(cr, 72, 72, 12, "x"); }});
  struct Bad {
    const char* name;
    // Runs only when the case's turn comes. An empty path means the input could not be made here
    // and the case is passed over.
    std::function<fs::path()> make;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {"garbage_after_header", [&] { return write_page(tmp_ / "g.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'}); },
       "not a readable PDF"},
      {"truncated", [&] {
         std::ifstream in(good, std::ios::binary);
         std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // Cuts off the end of the file, where cairo puts the cross-reference table and the
         // trailer.
         all.resize(all.size() / 3);
         write_file(tmp_ / "t.pdf", all);
         return tmp_ / "t.pdf";
       },
       "PDF"},
      {"no_pages", [&] {
         const std::string pdf =
             "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
         write_file(tmp_ / "empty.pdf", pdf);
         return tmp_ / "empty.pdf";
       },
       "no page"},
      {"encrypted", [&] {
         if (tool_output("command -v qpdf").empty()) return fs::path();
         // The first password is the one needed to open the file, so it cannot be read without it.
         tool_output("qpdf --encrypt secret owner 256 -- " + q(good) + " " + q(tmp_ / "enc.pdf"));
         return tmp_ / "enc.pdf";
       },
       "encrypted"},
      {"missing_file", [&] { return tmp_ / "absent.pdf"; }, "cannot be read"},
      {nullptr, nullptr, nullptr},
  };
  for (const auto& b : bad) {
    // The null name marks the end of the list; that entry's `make` is empty, and calling it would
    // throw.
    if (!b.name) break;
    SCOPED_TRACE(b.name);
    const fs::path in = b.make();
    if (in.empty()) continue;
    const auto out = tmp_ / (std::string(b.name) + ".out.pdf");
    const auto r = print({"--no-ui", "--output", out.string(), in.string()});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Over the corpus PDFs poppler reads: the characters pdftotext finds in our
// output against those it finds in the input (a multiset, blanks aside). A
// few small files keep the run short.
TEST_F(PdfPrintTest, CorpusTextIsKept) {
  QP_REQUIRE_CORPUS();
  if (!tools_present()) GTEST_SKIP() << "qpdf or poppler-utils missing";
  namespace ct = qp::test::corpus_text;
  long want = 0, found = 0;
  int files = 0;
  for (const auto& f : corpus_files("pdf", {".pdf"})) {
    if (files >= 6) break;
    std::error_code ec;
    if (fs::file_size(f, ec) > 400000 || ec) continue;
    const std::string info = tool_output("pdfinfo " + q(f) + " 2>/dev/null");
    const auto at = info.find("Pages:");
    // pdfinfo prints no page count for a file it cannot read, so such files are left out.
    if (at == std::string::npos) continue;
    const int pages = std::atoi(info.c_str() + at + 6);
    if (pages < 1 || pages > 4 || info.find("Encrypted:      yes") != std::string::npos) continue;
    // Counts by character, not by position, as the output may hold the same text in another order.
    std::map<char32_t, long> in;
    for (char32_t c : ct::decode_utf8(tool_output("pdftotext -q " + q(f) + " -")))
      if (!ct::blank(c)) ++in[c];
    if (in.empty()) continue;
    // The number goes up only after a successful print, so a failed file's name is used again by
    // the next.
    const auto out = tmp_ / ("c" + std::to_string(files) + ".pdf");
    const auto r = print({"--no-ui", "--output", out.string(), f.string()});
    if (r.code != 0) {
      ADD_FAILURE() << f.filename() << ": " << r.err;
      continue;
    }
    ++files;
    int status = -1;
    tool_output("qpdf --check " + q(out) + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << f.filename() << ": qpdf --check";
    std::map<char32_t, long> got;
    for (char32_t c : ct::decode_utf8(tool_output("pdftotext -q " + q(out) + " -")))
      if (!ct::blank(c)) ++got[c];
    // Each character scores at most its count in the input: 5 wanted and 4 found gives 4, 5 wanted
    // and 7 found gives 5. Extra characters in the output neither help nor hurt.
    long file_want = 0, file_found = 0;
    for (const auto& [c, n] : in) {
      file_want += n;
      const auto it = got.find(c);
      file_found += std::min(n, it == got.end() ? 0L : it->second);
    }
    want += file_want;
    found += file_found;
    std::cout << "[ corpus  ] " << f.filename().string() << ": " << file_found << "/" << file_want << "\n";
  }
  // Also keeps the division below from 0/0: each file counted had at least one character.
  if (files == 0) GTEST_SKIP() << "no small corpus PDF with text";
  // Pooled over all files, so long texts weigh more: 900 of 900 and 50 of 100 together still give
  // 0.95.
  const double recall = static_cast<double>(found) / static_cast<double>(want);
  std::cout << "[ corpus  ] " << files << " files, character recall " << recall * 100 << "%\n";
  EXPECT_GE(recall, 0.95);
}

}  // namespace

// Picture files through `quillpress print`: pictures of each kind made
// with ImageMagick, printed to PDF through the driver's entry points and
// read back with poppler-utils; pictures that must be refused; a job that
// mixes a PDF, a metafile and a picture; and the job input's own calls.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "printer/picture_pages.hpp"
#include "tests/cli/print_support.hpp"
#include "tests/decomposer/recording_sink.hpp"

namespace {

using namespace qp::test;

bool tools_present() {
  for (const char* tool : {"convert", "pdfinfo", "pdfimages", "pdftoppm", "pdftotext"})
    if (tool_output(std::string("command -v ") + tool + " 2>/dev/null").empty()) return false;
  return true;
}

// Runs ImageMagick's convert with the arguments (the output file last).
void convert(const std::string& args) {
  int status = -1;
  const std::string out = tool_output("convert " + args + " 2>&1", &status);
  ASSERT_EQ(status, 0) << "convert " << args << ": " << out;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}
bool near(const Rgb& a, const Rgb& b, int tolerance = 40) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// One page of a PDF rendered by pdftoppm at `dpi`.
class Render {
 public:
  Render(const fs::path& pdf, int page, int dpi, const fs::path& dir) {
    const fs::path prefix = dir / ("render" + std::to_string(page));
    tool_output("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                std::to_string(page) + " -singlefile " + q(pdf) + " " + q(prefix));
    std::istringstream in(bytes_of(prefix.string() + ".ppm"));
    std::string magic;
    int max = 0;
    in >> magic >> width_ >> height_ >> max;
    in.get();
    if (magic != "P6" || max != 255) width_ = height_ = 0;
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool ok() const { return width_ > 0 && data_.size() >= std::size_t(width_) * height_ * 3; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(double x, double y) const {
    const int ix = std::clamp(static_cast<int>(x), 0, width_ - 1),
              iy = std::clamp(static_cast<int>(y), 0, height_ - 1);
    const auto* p =
        reinterpret_cast<const unsigned char*>(data_.data()) + (std::size_t(iy) * width_ + ix) * 3;
    return {p[0], p[1], p[2]};
  }

 private:
  int width_ = 0, height_ = 0;
  std::string data_;
};

// pdfinfo's page size in points.
std::pair<double, double> page_points(const fs::path& pdf) {
  const std::string info = tool_output("pdfinfo " + q(pdf) + " 2>/dev/null");
  const auto at = info.find("Page size:");
  if (at == std::string::npos) return {0, 0};
  std::istringstream in(info.substr(at + 10));
  double w = 0, h = 0;
  std::string x;
  in >> w >> x >> h;
  return {w, h};
}

// pdfimages -list: width, height and x-ppi, y-ppi of each picture, by page.
struct ListedImage {
  int page = 0, width = 0, height = 0;
  double x_ppi = 0, y_ppi = 0;
};
std::vector<ListedImage> images_of(const fs::path& pdf) {
  std::istringstream in(tool_output("pdfimages -list " + q(pdf) + " 2>/dev/null"));
  std::vector<ListedImage> out;
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i < 2 || line.empty()) continue;
    std::istringstream f(line);
    ListedImage img;
    std::string num, type, color, comp, bpc, enc, interp, object, id;
    f >> img.page >> num >> type >> img.width >> img.height >> color >> comp >> bpc >> enc >>
        interp >> object >> id >> img.x_ppi >> img.y_ppi;
    out.push_back(img);
  }
  return out;
}

// A colour the picture has at (x, y), in its own pixels.
struct Probe {
  double x, y;
  Rgb color;
};

struct PictureCase {
  const char* name;
  std::string convert_args;  // the picture made into "<name>.img"
  int width, height;         // its pixels
  double dpi;                // its resolution (96 when it gives none)
  int pages;
  std::pair<double, double> paper;         // the page pdfinfo reports, in points
  std::vector<std::vector<Probe>> probes;  // per page
};

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kGreen{0, 128, 0},
    kYellow{255, 255, 0}, kMagenta{255, 0, 255};
constexpr std::pair<double, double> kLetterWide{792, 612};

// Two blocks (top left `a`, bottom right `b`) on a background.
std::string blocks(int w, int h, const std::string& background, const std::string& a,
                   const std::string& b) {
  return "-size " + std::to_string(w) + "x" + std::to_string(h) + " " + background + " -fill '" +
         a + "' -draw 'rectangle 0,0 " + std::to_string(w / 2 - 1) + "," +
         std::to_string(h / 2 - 1) + "' -fill '" + b + "' -draw 'rectangle " +
         std::to_string(w / 2) + "," + std::to_string(h / 2) + " " + std::to_string(w - 1) + "," +
         std::to_string(h - 1) + "'";
}
std::vector<Probe> quadrants(int w, int h, Rgb a, Rgb b) {
  return {{w / 4.0, h / 4.0, a}, {w * 0.75, h * 0.75, b}};
}

std::vector<PictureCase> picture_cases() {
  return {
      {"png_rgb",
       blocks(160, 120, "xc:white", "blue", "red") + " PNG24:",
       160,
       120,
       96,
       1,
       kLetterWide,
       {quadrants(160, 120, kBlue, kRed)}},
      // Transparent parts are white; a half-transparent red block is pink.
      {"png_alpha",
       blocks(100, 80, "xc:none", "blue", "rgba(255,0,0,0.5)") +
           " -density 50 -units PixelsPerInch PNG32:",
       100,
       80,
       50,
       1,
       kLetterWide,
       {{{25, 20, kBlue}, {75, 60, Rgb{255, 128, 128}}, {75, 20, kWhite}}}},
      // A5 at 50 dpi: the page is A5.
      {"png_palette",
       blocks(291, 413, "xc:white", "blue", "red") + " -density 50 -units PixelsPerInch PNG8:",
       291,
       413,
       50,
       1,
       {419.25, 595.5},
       {quadrants(291, 413, kBlue, kRed)}},
      {"jpeg",
       blocks(160, 120, "xc:white", "blue", "red") + " JPEG:",
       160,
       120,
       96,
       1,
       kLetterWide,
       {quadrants(160, 120, kBlue, kRed)}},
      {"jpeg_density",
       blocks(300, 200, "xc:white", "blue", "red") + " -density 200 -units PixelsPerInch JPEG:",
       300,
       200,
       200,
       1,
       kLetterWide,
       {quadrants(300, 200, kBlue, kRed)}},
      // Adobe's CMYK, with inverted values.
      {"jpeg_cmyk",
       blocks(160, 120, "xc:white", "blue", "red") + " -colorspace CMYK JPEG:",
       160,
       120,
       96,
       1,
       kLetterWide,
       {quadrants(160, 120, kBlue, kRed)}},
      {"bmp_24bit",
       blocks(100, 80, "xc:white", "blue", "red") +
           " -density 72 -units PixelsPerInch -type truecolor BMP3:",
       100,
       80,
       2834 * 0.0254,
       1,
       kLetterWide,
       {quadrants(100, 80, kBlue, kRed)}},
      // A gradient gives the 8-bit palette enough colours.
      {"bmp_8bit",
       blocks(100, 80, "gradient:white-gray", "blue", "red") + " -type palette BMP3:",
       100,
       80,
       96,
       1,
       kLetterWide,
       {quadrants(100, 80, kBlue, kRed)}},
      {"tiff_two_pages",
       "\\( " + blocks(120, 90, "xc:white", "blue", "red") + " \\) \\( " +
           blocks(120, 90, "xc:yellow", "green", "magenta") +
           " \\) -density 72 -units PixelsPerInch TIFF:",
       120,
       90,
       72,
       2,
       kLetterWide,
       {quadrants(120, 90, kBlue, kRed), quadrants(120, 90, kGreen, kMagenta)}},
      // Only the first frame of an animation is printed.
      {"gif_first_frame",
       "-delay 10 " + blocks(60, 40, "xc:white", "blue", "red") +
           " -size 60x40 xc:black -loop 0 GIF:",
       60,
       40,
       96,
       1,
       kLetterWide,
       {quadrants(60, 40, kBlue, kRed)}},
      // 20 by 10 inches on landscape letter: scaled down to 11 inches wide.
      {"larger_than_the_page",
       blocks(1000, 500, "xc:white", "blue", "red") + " -density 50 -units PixelsPerInch PNG24:",
       1000,
       500,
       50,
       1,
       kLetterWide,
       {quadrants(1000, 500, kBlue, kRed)}},
  };
}

using PicturePrintTest = PrintTest;

TEST_F(PicturePrintTest, PicturesFillThePaperTheirResolutionChooses) {
  if (!tools_present()) GTEST_SKIP() << "ImageMagick or poppler-utils missing";
  constexpr int kRenderDpi = 36;
  for (const auto& c : picture_cases()) {
    SCOPED_TRACE(c.name);
    // Named without an extension: the kind is known by the contents.
    const fs::path in = tmp_ / (std::string(c.name) + ".img");
    convert(c.convert_args + q(in));
    const fs::path out = tmp_ / (std::string(c.name) + ".pdf");
    const auto r = print({"--no-ui", "--output", out.string(), in.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(
        r.out.find("printed " + std::to_string(c.pages) + (c.pages == 1 ? " page" : " pages")),
        std::string::npos)
        << r.out;
    EXPECT_EQ(pdf_pages(out), c.pages);
    const auto [pw, ph] = page_points(out);
    EXPECT_NEAR(pw, c.paper.first, 1);
    EXPECT_NEAR(ph, c.paper.second, 1);

    // Each page holds one picture filling the paper as far as its shape
    // allows, centred; its resolution chose the paper.
    const double inch_w = c.width / c.dpi, inch_h = c.height / c.dpi;
    const double scale = std::min(pw / 72 / inch_w, ph / 72 / inch_h);
    const double shown_w = inch_w * scale, shown_h = inch_h * scale;
    const double left = (pw / 72 - shown_w) / 2, top = (ph / 72 - shown_h) / 2;  // inches
    const auto images = images_of(out);
    ASSERT_EQ(images.size(), static_cast<std::size_t>(c.pages));
    for (const auto& img : images) {
      ASSERT_GT(img.x_ppi, 0);
      EXPECT_NEAR(img.width / img.x_ppi, shown_w, 0.03) << "page " << img.page;
      EXPECT_NEAR(img.height / img.y_ppi, shown_h, 0.03) << "page " << img.page;
      // At 96 dpi and unscaled, the picture keeps its own pixels.
      if (c.dpi == 96 && std::abs(scale - 1) < 1e-9) {
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
      }
    }

    // Its colours where they belong; white around it.
    for (int page = 1; page <= c.pages; ++page) {
      const Render render(out, page, kRenderDpi, tmp_.path());
      ASSERT_TRUE(render.ok());
      const double k = kRenderDpi * scale / c.dpi;  // render pixels per picture pixel
      const double x0 = left * kRenderDpi, y0 = top * kRenderDpi;
      for (const auto& p : c.probes[static_cast<std::size_t>(page - 1)]) {
        const Rgb seen = render.at(x0 + p.x * k, y0 + p.y * k);
        EXPECT_TRUE(near(seen, p.color))
            << "page " << page << " at " << p.x << "," << p.y << ": " << seen << " not " << p.color;
      }
      const double mid_x = x0 + shown_w * kRenderDpi / 2, mid_y = y0 + shown_h * kRenderDpi / 2;
      if (x0 >= 4) {
        EXPECT_TRUE(near(render.at(x0 - 4, mid_y), kWhite, 8));
        EXPECT_TRUE(near(render.at(x0 + shown_w * kRenderDpi + 4, mid_y), kWhite, 8));
      }
      if (y0 >= 4) {
        EXPECT_TRUE(near(render.at(mid_x, y0 - 4), kWhite, 8));
        EXPECT_TRUE(near(render.at(mid_x, y0 + shown_h * kRenderDpi + 4), kWhite, 8));
      }
    }
  }
}

// Pictures that cannot be printed: a clear error naming the file, exit
// code 1 and nothing written.
TEST_F(PicturePrintTest, BadPicturesAreRefusedBeforeTheJob) {
  if (tool_output("command -v convert 2>/dev/null").empty()) GTEST_SKIP() << "ImageMagick missing";
  convert("-size 64x64 gradient:red-blue PNG24:" + q(tmp_ / "good.png"));
  convert("-size 64x64 plasma:fractal -seed 1 JPEG:" + q(tmp_ / "good.jpg"));
  convert("-size 20x10 xc:red BMP3:" + q(tmp_ / "good.bmp"));
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
  };
  struct Bad {
    const char* name;
    std::function<std::string()> bytes;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {"empty", [] { return std::string(); }, "the file is empty"},
      {"png_cut_in_half",
       [&] {
         std::string s = bytes_of(tmp_ / "good.png");
         return s.substr(0, s.size() / 2);
       },
       "PNG: the picture data is damaged or cut short"},
      {"jpeg_cut_in_half",
       [&] {
         std::string s = bytes_of(tmp_ / "good.jpg");
         return s.substr(0, s.size() / 2);
       },
       "JPEG: Premature end of JPEG file"},
      // An IHDR of 100000 x 100000 pixels and nothing after it.
      {"png_100000_a_side",
       [&] {
         return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(100000) +
                be32(100000) + std::string("\x08\x02\x00\x00\x00", 5) + be32(0) + be32(0) + "IEND" +
                be32(0);
       },
       "100000 x 100000 pixels, more than the 67108864 a picture may have"},
      {"bmp_bad_offset",
       [&] {
         std::string s = bytes_of(tmp_ / "good.bmp");
         s.replace(10, 4, std::string("\xF0\xFF\xFF\x0F", 4));
         return s;
       },
       "BMP: the pixel data offset 268435440 lies outside the file"},
      // A TIFF header whose first directory would start at the end of the file.
      {"tiff_without_directory", [] { return std::string("II\x2A\x00\x08\x00\x00\x00", 8); },
       "TIFF: no readable directory"},
      // A logical screen and the trailer: no frame.
      {"gif_without_frame",
       [] { return std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14); },
       "GIF: the file holds no frame"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    const fs::path in = tmp_ / (std::string(b.name) + ".img");
    write_file(in, b.bytes());
    const auto out = tmp_ / (std::string(b.name) + ".pdf");
    const auto r = print({"--no-ui", "--output", out.string(), in.string()});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find(in.string() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_TRUE(leftover_page_files().empty());
}

// A PDF, a metafile and a picture in one job: one PDF, a page of each.
TEST_F(PicturePrintTest, AMixedJobGivesOneDocument) {
  if (!tools_present()) GTEST_SKIP() << "ImageMagick or poppler-utils missing";
  const fs::path pdf = tmp_ / "words.pdf";
  {
    cairo_surface_t* s = cairo_pdf_surface_create(pdf.c_str(), 612, 792);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 72, 100);
    cairo_show_text(cr, "Words from a PDF");
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
  }
  const fs::path emf = write_page(tmp_ / "page.emf", text_page(u"Words from a metafile"));
  const fs::path png = tmp_ / "picture.png";
  convert(blocks(96, 96, "xc:white", "blue", "red") + " PNG24:" + q(png));
  const fs::path out = tmp_ / "mixed.pdf";
  const auto r =
      print({"--no-ui", "--output", out.string(), pdf.string(), png.string(), emf.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(pdf_pages(out), 3);
  // The first file's page decides the paper: letter, upright.
  const auto [w, h] = page_points(out);
  EXPECT_NEAR(w, 612, 1);
  EXPECT_NEAR(h, 792, 1);
  EXPECT_NE(tool_output("pdftotext -f 1 -l 1 " + q(out) + " -").find("Words from a PDF"),
            std::string::npos);
  EXPECT_NE(tool_output("pdftotext -f 3 -l 3 " + q(out) + " -").find("Words from a metafile"),
            std::string::npos);
  const auto images = images_of(out);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].page, 2);
  // The inch-square picture fills the letter page's width, centred from top
  // to bottom: 612 points square from 90 points down.
  const Render page2(out, 2, 72, tmp_.path());
  ASSERT_TRUE(page2.ok());
  EXPECT_TRUE(near(page2.at(153, 90 + 153), kBlue)) << page2.at(153, 90 + 153);
  EXPECT_TRUE(near(page2.at(459, 90 + 459), kRed)) << page2.at(459, 90 + 459);
  EXPECT_TRUE(near(page2.at(306, 80), kWhite, 8)) << page2.at(306, 80);
  EXPECT_TRUE(near(page2.at(306, 712), kWhite, 8)) << page2.at(306, 712);
}

// The calls a picture becomes: one 24-bit bitmap at its own pixel size,
// placed by its resolution (or the fit), transparent pixels on white.
class BitmapSink : public RecordingSink {
 public:
  void draw_bitmap(std::int32_t bit_count, std::int32_t width, std::int32_t height,
                   const std::vector<std::uint8_t>& bits, const std::vector<std::uint8_t>& palette,
                   std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
    RecordingSink::draw_bitmap(bit_count, width, height, bits, palette, l, t, r, b);
    last_bits = bits;
    last_bit_count = bit_count;
  }
  std::vector<std::uint8_t> last_bits;
  std::int32_t last_bit_count = 0;
};

TEST(PicturePages, APictureBecomesOneBitmap) {
  if (tool_output("command -v convert 2>/dev/null").empty()) GTEST_SKIP() << "ImageMagick missing";
  TempDir tmp;
  // An Exif block of 150 dots per inch in a JPEG that has no JFIF density.
  convert("-size 30x20 xc:blue JPEG:" + q(tmp / "plain.jpg"));
  std::string jpeg = bytes_of(tmp / "plain.jpg");
  const std::string tiff_ifd =
      std::string("II\x2A\x00\x08\x00\x00\x00", 8) + std::string("\x03\x00", 2) +  // three entries
      std::string("\x1A\x01\x05\x00\x01\x00\x00\x00\x32\x00\x00\x00", 12) +  // XResolution at 50
      std::string("\x1B\x01\x05\x00\x01\x00\x00\x00\x3A\x00\x00\x00", 12) +  // YResolution at 58
      std::string("\x28\x01\x03\x00\x01\x00\x00\x00\x02\x00\x00\x00", 12) +  // inches
      std::string("\x00\x00\x00\x00", 4) + std::string("\x96\x00\x00\x00\x01\x00\x00\x00", 8) +
      std::string("\x96\x00\x00\x00\x01\x00\x00\x00", 8);
  const std::string exif = std::string("Exif\0\0", 6) + tiff_ifd;
  const std::size_t app1 = exif.size() + 2;
  // Replaces the JFIF segment (APP0) after the start of image.
  const std::size_t app0_end =
      4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
  jpeg = jpeg.substr(0, 2) + std::string("\xFF\xE1", 2) + char(app1 >> 8) + char(app1 & 0xFF) +
         exif + jpeg.substr(app0_end);
  write_file(tmp / "exif.jpg", jpeg);
  convert("-size 40x20 xc:red -density 20 -units PixelsPerCentimeter TIFF:" + q(tmp / "cm.tif"));
  convert("-size 8x6 xc:none -fill 'rgba(0,0,255,0.5)' -draw 'point 0,0' PNG32:" +
          q(tmp / "clear.png"));
  convert("-size 6000x400 xc:green -density 100 -units PixelsPerInch PNG24:" + q(tmp / "wide.png"));

  struct Case {
    const char* name;
    fs::path file;
    double inches_w, inches_h;   // at the picture's resolution
    int width, height;           // pixels
    std::int32_t left, top, right, bottom;  // where it lands on a 300 dpi letter page
  };
  // Each fills the page's 2550 pixels of width, centred between top and
  // bottom (3300 pixels).
  const Case cases[] = {
      {"exif", tmp / "exif.jpg", 30 / 150.0, 20 / 150.0, 30, 20, 0, 800, 2550, 2500},
      {"tiff_centimetres", tmp / "cm.tif", 40 / 50.8, 20 / 50.8, 40, 20, 0, 1012, 2550, 2287},
      {"no_resolution", tmp / "clear.png", 8 / 96.0, 6 / 96.0, 8, 6, 0, 693, 2550, 2606},
      // 60 inches wide on 8.5: scaled down.
      {"fit", tmp / "wide.png", 60, 4, 6000, 400, 0, 1565, 2550, 1735},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = bytes_of(c.file);
    qp::printer::PictureJobInput input(c.file,
                                       std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(input.page_count(), 1u);
    EXPECT_NEAR(input.page_inches(0).width, c.inches_w, 0.005);
    EXPECT_NEAR(input.page_inches(0).height, c.inches_h, 0.005);
    BitmapSink sink;
    const auto played = input.play_page(0, qp::decomposer::PageSetup{}, sink);
    EXPECT_FALSE(played.error);
    const auto bitmaps = sink.of("bitmap");
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(sink.last_bit_count, 24);
    EXPECT_EQ(bitmaps[0].nums, (std::vector<double>{1.0 * c.width, 1.0 * c.height, 1.0 * c.left,
                                                    1.0 * c.top, 1.0 * c.right, 1.0 * c.bottom}));
    const std::size_t stride = (std::size_t(c.width) * 3 + 3) & ~std::size_t{3};
    EXPECT_EQ(sink.last_bits.size(), stride * c.height);
  }
  // The half-transparent blue pixel at the top left (the last row of the
  // bottom-up bits) lies on white; the clear ones are white.
  const auto bytes = bytes_of(tmp / "clear.png");
  qp::printer::PictureJobInput clear(tmp / "clear.png",
                                     std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  BitmapSink sink;
  clear.play_page(0, qp::decomposer::PageSetup{}, sink);
  const std::size_t top = 5 * 24;  // stride 24, the sixth row from the bottom
  ASSERT_GE(sink.last_bits.size(), top + 6);
  EXPECT_NEAR(sink.last_bits[top + 0], 255, 2);  // blue
  EXPECT_NEAR(sink.last_bits[top + 1], 128, 2);  // green
  EXPECT_NEAR(sink.last_bits[top + 2], 128, 2);  // red
  EXPECT_EQ(sink.last_bits[top + 3], 255);
  EXPECT_EQ(sink.last_bits[top + 4], 255);
  EXPECT_EQ(sink.last_bits[top + 5], 255);
}

}  // namespace

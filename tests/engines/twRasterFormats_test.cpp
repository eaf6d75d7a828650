// BMP pixel formats, JPEG options, GIF palettes, and the page's pixels in
// every picture format, read back by identify and ImageMagick's convert.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engines/twBMPEngine.hpp"
#include "engines/twGIFEngine.hpp"
#include "engines/twJPEGEngine.hpp"
#include "engines/twPNGEngine.hpp"
#include "engines/twTIFFEngine.hpp"
#include "tests/engines/picture_tools.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using test::quoted;
using test::run_tool;

// Checks what is inside the picture files: header fields, encoder options, colour counts and
// single pixels. A test sets options on an engine, runs a one-page job at a chosen scale and
// compares the file with values worked out from the page size and that scale. BMP headers are read
// byte by byte here, which catches layout errors a tolerant reader might accept, while the other
// formats are judged through ImageMagick's answers. Files are reused from case to case under one
// name, so the job's status is asserted before the file is read.
std::uint32_t U32(const std::string& b, std::size_t at) {
  // Bytes are joined lowest first, so 36 00 00 00 in hex gives 54. The inner cast to an unsigned
  // byte is needed because a signed char of 0x80 or more would otherwise spread its sign over the
  // higher bytes.
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

class RasterFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_tool("identify") || !test::have_tool("convert"))
      GTEST_SKIP() << "ImageMagick (identify, convert) is not installed";
  }
  // "r,g,b" of one pixel as ImageMagick reads it.
  static std::string Pixel(const std::filesystem::path& p, int x, int y) {
    // The [0] picks the first frame. ImageMagick gives channels from 0 to 1, so 255 × value + 0.5
    // cut to an integer is the nearest 8-bit level.
    return run_tool("convert " + quoted(p) + "[0] -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}.r+0.5)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                    "}.g+0.5)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b+0.5)]' info:")
        .out;
  }
  test::TempDir dir;
};

// Every pixel format gives a file of the layout it names (bits, compression,
// palette, sizes) that identify reads at its size.
TEST_F(RasterFormats, BMPPixelFormats) {
  struct Case {
    TPixelFormat format;
    // Monochrome outranks the pixel format: the first case asks for 24 bits and still expects 1
    // bit and two colours.
    bool mono;
    std::uint16_t bits;
    // The 15-bit and 16-bit formats both store 16 bits per pixel and differ in this field: 0 is
    // the plain layout, 3 the one with explicit channel masks.
    std::uint32_t compression, colors;
  } cases[] = {
      {TPixelFormat::pf24bit, true, 1, 0, 2},     {TPixelFormat::pf1bit, false, 1, 0, 2},
      {TPixelFormat::pf4bit, false, 4, 0, 16},    {TPixelFormat::pf8bit, false, 8, 0, 256},
      {TPixelFormat::pf15bit, false, 16, 0, 0},   {TPixelFormat::pf16bit, false, 16, 3, 0},
      {TPixelFormat::pf24bit, false, 24, 0, 0},   {TPixelFormat::pf32bit, false, 32, 0, 0},
  };
  for (const auto& c : cases) {
    TtwBMPEngine e;
    e.PixelFormat = c.format;
    e.Monochrome = c.mono;
    // 33 × 3.125 = 103.125 gives 103 and 21 × 3.125 = 65.625 gives 66, so one dimension rounds
    // down and the other up. The resolution becomes 96 × 3.125 = 300 dots per inch.
    e.ScaleX = 3.125;
    e.ScaleY = 3.125;
    test::prepare(e, dir / "b");
    test::run_job(e, {test::page_metafile(33, 21)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const std::string file = test::read_file(dir / "b1.bmp");
    // The 14-byte file header and the 40-byte info header make 54 bytes; the fixed offsets read
    // below need them to be present.
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(U32(file, 2), file.size());
    const std::uint32_t w = U32(file, 18), h = U32(file, 22);
    EXPECT_EQ(w, 103u);
    EXPECT_EQ(h, 66u);  // positive: rows from the bottom
    EXPECT_EQ(std::uint8_t(file[28]), c.bits);
    EXPECT_EQ(U32(file, 30), c.compression);
    EXPECT_EQ(U32(file, 46), c.colors);
    EXPECT_EQ(U32(file, 38), 11811u);  // 300 dots per inch in dots per metre
    // Rows are padded to a multiple of 4 bytes: 103 pixels of 24 bits take 309 bytes and are
    // stored as 312. Pixel offset plus all rows must equal the file size, so neither a gap nor a
    // tail goes unnoticed.
    const std::uint32_t stride = ((w * c.bits + 31) / 32) * 4;
    EXPECT_EQ(U32(file, 10) + stride * h, file.size());
    EXPECT_EQ(run_tool("identify -format '%wx%h' " + quoted(dir / "b1.bmp")).out, "103x66") << int(c.bits);
  }
}

TEST_F(RasterFormats, JPEGOptions) {
  struct Case {
    int quality;
    bool progressive, mono;
    const char* interlace;
    const char* colorspace;
  } cases[] = {{100, false, false, "None", "sRGB"}, {60, true, false, "JPEG", "sRGB"}, {85, false, true, "None", "Gray"}};
  for (const auto& c : cases) {
    TtwJPEGEngine e;
    e.SetQuality(c.quality);
    e.ProgressiveEncoding = c.progressive;
    e.Monochrome = c.mono;
    // Scale 2 doubles the 60x40 page to 120x80 and the resolution from 96 to 192, both part of the
    // expected string.
    e.ScaleX = e.ScaleY = 2;
    test::prepare(e, dir / "j");
    test::run_job(e, {test::page_metafile(60, 40)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const std::string id =
        run_tool("identify -format '%Q %[interlace] %[colorspace] %x %wx%h' " + quoted(dir / "j1.jpg")).out;
    EXPECT_EQ(id, std::to_string(c.quality) + " " + c.interlace + " " + c.colorspace + " 192 120x80") << id;
  }
  TtwJPEGEngine clamp;
  // Quality is held to 1 to 100, so 0 becomes 1 and 500 becomes 100.
  clamp.SetQuality(0);
  EXPECT_EQ(clamp.Quality(), 1);
  clamp.SetQuality(500);
  EXPECT_EQ(clamp.Quality(), 100);
}

TEST_F(RasterFormats, GIFPalettes) {
  struct Case {
    TPixelFormat format;
    bool mono;
    int most;  // distinct colours at most (the rectangle's edges may be blended)
  } cases[] = {{TPixelFormat::pf24bit, true, 2}, {TPixelFormat::pf4bit, false, 16}, {TPixelFormat::pf24bit, false, 256}};
  for (const auto& c : cases) {
    TtwGIFEngine e;
    e.PixelFormat = c.format;
    e.Monochrome = c.mono;
    test::prepare(e, dir / "g");
    test::run_job(e, {test::page_metafile(45, 45, 0x000000)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const std::string id = run_tool("identify -format '%m %k' " + quoted(dir / "g1.gif")).out;
    // Checked with ASSERT because std::stoi below would throw on output that holds no number.
    ASSERT_EQ(id.substr(0, 4), "GIF ") << id;
    // Rectangle and background need two colours, so a blank page fails here even though it would
    // pass the upper limit.
    EXPECT_GE(std::stoi(id.substr(4)), 2) << id;
    EXPECT_LE(std::stoi(id.substr(4)), c.most) << id;
  }
}

// The page handed over as one metafile keeps its picture: a red rectangle
// over the middle third of a white page, at every scale and in every format.
TEST_F(RasterFormats, PagePixelsReachEveryFormat) {
  struct Case {
    const char* ext;
    std::function<std::unique_ptr<TtwCustomGraphicsEngine>()> make;
    // Largest difference allowed per channel; only JPEG, being lossy, gets more than zero.
    int tolerance;
  } cases[] = {
      {"png", [] { return std::make_unique<TtwPNGEngine>(); }, 0},
      {"bmp", [] { return std::make_unique<TtwBMPEngine>(); }, 0},
      {"gif", [] { return std::make_unique<TtwGIFEngine>(); }, 0},
      {"jpg", [] { return std::make_unique<TtwJPEGEngine>(); }, 8},
      {"tif", [] { return std::make_unique<TtwTIFFEngine>(); }, 0},
  };
  for (const auto& c : cases) {
    auto e = c.make();
    e->ScaleX = e->ScaleY = 2;
    test::prepare(*e, dir / "px");
    // The colour has red in its low byte, so 0x0000FF is the 255,0,0 expected below.
    test::run_job(*e, {test::page_metafile(90, 60, 0x0000FF)});
    ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
    // The TIFF engine is used with its default settings here and writes one file without a page
    // number.
    const auto file = dir / (std::string(c.ext) == "tif" ? "px.tif" : std::string("px1.") + c.ext);
    const auto near = [&](const std::string& got, int r, int g, int b) {
      // If the tool printed no three numbers, the comparison is false and not a match with
      // leftover values.
      int gr = -1, gg = -1, gb = -1;
      if (std::sscanf(got.c_str(), "%d,%d,%d", &gr, &gg, &gb) != 3) return false;
      return std::abs(gr - r) <= c.tolerance && std::abs(gg - g) <= c.tolerance && std::abs(gb - b) <= c.tolerance;
    };
    // The 90x60 page becomes 180x120, which puts (90,60) in the middle of the rectangle and (5,5)
    // well outside it.
    const std::string centre = Pixel(file, 90, 60), corner = Pixel(file, 5, 5);
    EXPECT_TRUE(near(centre, 255, 0, 0)) << c.ext << " centre " << centre;
    EXPECT_TRUE(near(corner, 255, 255, 255)) << c.ext << " corner " << corner;
  }
}

}  // namespace
}  // namespace qp

// The CCITT fax encoder, checked by decoding its output with poppler.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "pdf/twCCITTEncoder.hpp"
#include "tests/pdf/twFilters_pdfkit.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using F = TtwOutputImageFormat;

// Black and white pictures that reach every code: noise, runs of every
// length up to beyond 2560, shapes that need the pass and vertical modes.
TBitmap Noise(int w, int h, unsigned seed) {
  TBitmap b(w, h);
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, gen() % 3 ? clWhite : clBlack);
  return b;
}

TBitmap Runs() {
  // Row r holds alternating runs of lengths r, r + 1, … so that every
  // length from 0 to 2700 appears in both colours.
  const int w = 5600;
  TBitmap b(w, 60);
  for (int y = 0; y < 60; ++y) {
    int x = 0, len = y * 45;
    bool black = y % 2;
    while (x < w) {
      for (int i = 0; i < len && x < w; ++i) b.SetPixel(x++, y, black ? clBlack : clWhite);
      black = !black;
      len = len + 1;
    }
  }
  return b;
}

TBitmap Shapes() {
  TBitmap b(203, 97);
  b.Fill(clWhite);
  for (int y = 0; y < 97; ++y)
    for (int x = 0; x < 203; ++x) {
      const int dx = x - 100, dy = y - 48;
      if (dx * dx + dy * dy < 40 * 40 && dx * dx + dy * dy > 30 * 30) b.SetPixel(x, y, clBlack);
      if ((x / 7 + y / 5) % 5 == 0 && x > 150) b.SetPixel(x, y, 0x404040);  // dark grey counts as black
      if (x == y || x == 202 - y) b.SetPixel(x, y, clBlack);
    }
  return b;
}

TBitmap Plain(int w, int h, TColor c) {
  TBitmap b(w, h);
  b.Fill(c);
  return b;
}

bool IsBlack(TColor c) {
  return ((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + ((c >> 16) & 0xFF) * 114) / 1000 < 128;
}

// The image decoded by pdfimages (a PBM file: 1 bits are black).
std::string DecodeWithPoppler(const TBitmap& b, F format, const TtwCCITTOptions& options, std::string* log) {
  const auto data = EncodeCCITT(b, format, options);
  test::MiniPdf pdf;
  pdf.Add("<</Type/Catalog/Pages 2 0 R>>");
  pdf.Add("<</Type/Pages/Kids[3 0 R]/Count 1>>");
  const std::string w = std::to_string(b.Width()), h = std::to_string(b.Height());
  pdf.Add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + w + " " + h +
          "]/Resources<</XObject<</Img1 5 0 R>>>>/Contents 4 0 R>>");
  pdf.AddStream("", "q " + w + " 0 0 " + h + " 0 0 cm /Img1 Do Q");
  pdf.AddStream("/Type/XObject/Subtype/Image/Width " + w + "/Height " + h +
                    "/BitsPerComponent 1/Filter[/CCITTFaxDecode]/ColorSpace/DeviceGray/DecodeParms [" +
                    CCITTDecodeParms(format, b.Width(), b.Height(), options) + "]",
                data->ToString());
  test::TempDir dir;
  test::write_file(dir / "c.pdf", pdf.Bytes());
  const auto r = test::RunTool("cd '" + dir.path().string() + "' && pdfimages c.pdf img 2>&1 && ls");
  *log = r.output;
  std::string pbm;
  try {
    pbm = test::read_file(dir / "img-000.pbm");
  } catch (const std::exception&) {
    return {};
  }
  // Header "P4\n<w> <h>\n".
  std::istringstream in(pbm);
  std::string magic;
  int pw = 0, ph = 0;
  in >> magic >> pw >> ph;
  in.get();
  if (magic != "P4" || pw != b.Width() || ph != b.Height()) return {};
  std::string bits;
  const std::size_t stride = static_cast<std::size_t>((pw + 7) / 8);
  const std::string raster = pbm.substr(static_cast<std::size_t>(in.tellg()));
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8);
      bits += i < raster.size() && ((static_cast<unsigned char>(raster[i]) >> (7 - x % 8)) & 1) ? '1' : '0';
    }
  return bits;
}

std::string Expected(const TBitmap& b) {
  std::string bits;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) bits += IsBlack(b.Pixel(x, y)) ? '1' : '0';
  return bits;
}

struct Picture {
  const char* name;
  TBitmap (*make)();
};

TBitmap NoiseA() { return Noise(100, 37, 1); }
TBitmap NoiseNarrow() { return Noise(1, 50, 2); }
TBitmap White() { return Plain(64, 3, clWhite); }
TBitmap Black() { return Plain(3000, 4, clBlack); }

class CCITTEncoder : public ::testing::TestWithParam<std::tuple<Picture, F, bool>> {};

TEST_P(CCITTEncoder, PopplerDecodesThePixels) {
  QP_REQUIRE_TOOL("pdfimages");
  const auto& [picture, format, align] = GetParam();
  const TBitmap b = picture.make();
  TtwCCITTOptions options;
  options.EncodedByteAlign = align;
  std::string log;
  const std::string got = DecodeWithPoppler(b, format, options, &log);
  ASSERT_EQ(got.size(), Expected(b).size()) << log;
  EXPECT_TRUE(got == Expected(b)) << picture.name << " differs";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CCITTEncoder,
    ::testing::Combine(::testing::Values(Picture{"noise", NoiseA}, Picture{"narrow", NoiseNarrow},
                                         Picture{"runs", Runs}, Picture{"shapes", Shapes},
                                         Picture{"white", White}, Picture{"black", Black}),
                       ::testing::Values(F::ifCCITT3, F::ifCCITT4), ::testing::Bool()),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).name) +
             (std::get<1>(param_info.param) == F::ifCCITT3 ? "_G3" : "_G4") +
             (std::get<2>(param_info.param) ? "_aligned" : "");
    });

TEST(CCITTEncoderCodes, KnownBitsAndParameters) {
  // One row of 8 white pixels, Group 3: white 8 = 10011, then RTC; without
  // the end code the byte is completed with zeros.
  TtwCCITTOptions bare;
  bare.EndOfBlock = false;
  EXPECT_EQ(EncodeCCITT(Plain(8, 1, clWhite), F::ifCCITT3, bare)->ToString(), std::string(1, '\x98'));
  // Group 4, all white: V0 per row (a1 = b1 = width).
  EXPECT_EQ(EncodeCCITT(Plain(8, 8, clWhite), F::ifCCITT4, bare)->ToString(), std::string(1, '\xFF'));
  // EOFB is two EOL codes: 24 bits after the row's single bit.
  EXPECT_EQ(EncodeCCITT(Plain(8, 1, clWhite), F::ifCCITT4)->Size(), 4);
  EXPECT_EQ(EncodeCCITT(TBitmap(), F::ifCCITT4, bare)->Size(), 0);
  EXPECT_THROW(EncodeCCITT(Plain(8, 1, clWhite), F::ifJPEG), TtwException);
  EXPECT_EQ(CCITTDecodeParms(F::ifCCITT4, 640, 480), "<</K -1 /Columns 640 /Rows 480 >>");
  EXPECT_EQ(CCITTDecodeParms(F::ifCCITT3, 8, 2), "<</K 0 /Columns 8 /Rows 2 >>");
  TtwCCITTOptions o;
  o.EncodedByteAlign = true;
  EXPECT_EQ(CCITTDecodeParms(F::ifCCITT3, 8, 2, o), "<</K 0 /Columns 8 /Rows 2 /EncodedByteAlign true >>");
}

}  // namespace
}  // namespace qp

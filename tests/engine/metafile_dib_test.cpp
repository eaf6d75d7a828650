/*
 * Decodes small hand-made DIBs, a header with palette or masks plus the pixel bytes, and compares
 * single pixels, sizes and refusals. One 2x2 picture is written in several depths, compressions
 * and row orders, so that a mistake in one decoder path stands out against the others. Further
 * tests feed headers that do not fit their data, and bitmaps that are read in part, cropped or
 * resized.
 */
#include "engine/metafile_dib.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/dib_builder.hpp"

namespace qp::mfp {
namespace {

using test::dib_header;

// Palette entries are stored blue, green, red and a zero byte, the reverse of the 0xRRGGBB values
// given.
void add_palette(std::vector<std::uint8_t>& info, std::vector<std::uint32_t> rgb) {
  for (auto c : rgb) {
    info.push_back(c & 0xFF);
    info.push_back((c >> 8) & 0xFF);
    info.push_back((c >> 16) & 0xFF);
    info.push_back(0);
  }
}

struct DibCase {
  const char* name;
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
  std::uint32_t top_left, bottom_right;  // 0xRRGGBB of a 2x2 picture
};

TEST(MfpDib, DepthsCompressionsAndOrientationsDecodeToTheSamePicture) {
  // The picture: top row red, green; bottom row blue, white.
  auto pal = [](std::vector<std::uint8_t> info) {
    add_palette(info, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    return info;
  };
  // Compression 3 is BI_BITFIELDS: three 32-bit masks follow the header, low byte first, here 5, 6
  // and 5 bits.
  std::vector<std::uint8_t> bf = dib_header(2, 2, 16, 3);
  for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
    for (int i = 0; i < 4; ++i) bf.push_back(static_cast<std::uint8_t>(m >> (8 * i)));
  // Rows are padded to four bytes, so two 24-bit pixels take 6 + 2. The one-bit rows are both
  // 0x40, indices 0 and 1, hence green at the bottom right. The RLE data is a run of two blues,
  // end of line, red, green, end of bitmap.
  const DibCase cases[] = {
      {"24 bottom-up", dib_header(2, 2, 24),
       {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, 0xFF0000, 0xFFFFFF},
      {"24 top-down", dib_header(2, -2, 24),
       {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}, 0xFF0000, 0xFFFFFF},
      {"8 palette", pal(dib_header(2, 2, 8)), {2, 3, 0, 0, 0, 1, 0, 0}, 0xFF0000, 0xFFFFFF},
      {"4 palette", pal(dib_header(2, 2, 4)), {0x23, 0, 0, 0, 0x01, 0, 0, 0}, 0xFF0000, 0xFFFFFF},
      {"1 palette", pal(dib_header(2, 2, 1)), {0x40, 0, 0, 0, 0x40, 0, 0, 0}, 0xFF0000, 0x00FF00},
      {"16 bitfields 565", bf, {0x1F, 0, 0xFF, 0xFF, 0, 0xF8, 0xE0, 0x07}, 0xFF0000, 0xFFFFFF},
      {"32 rgb", dib_header(2, 2, 32),
       {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0}, 0xFF0000, 0xFFFFFF},
      {"rle8", pal(dib_header(2, 2, 8, 1)), {2, 2, 0, 0, 1, 0, 1, 1, 0, 1}, 0xFF0000, 0x0000FF},
  };
  for (const auto& c : cases) {
    auto b = decode_dib(c.info, c.bits);
    ASSERT_TRUE(b) << c.name;
    ASSERT_EQ(b->width, 2) << c.name;
    ASSERT_EQ(b->height, 2) << c.name;
    EXPECT_EQ(b->at(0, 0), 0xFF000000 | c.top_left) << c.name;
    EXPECT_EQ(b->at(1, 1), 0xFF000000 | c.bottom_right) << c.name;
  }
}

TEST(MfpDib, HeaderAndDataThatDisagreeAreRefused) {
  // Two rows of 8 bytes need 16, so 15 is one too few.
  EXPECT_FALSE(decode_dib(dib_header(2, 2, 24), std::vector<std::uint8_t>(15)));
  EXPECT_FALSE(decode_dib(dib_header(2, 2, 7), std::vector<std::uint8_t>(64)));
  EXPECT_FALSE(decode_dib(dib_header(0, 2, 24), std::vector<std::uint8_t>(64)));
  EXPECT_FALSE(decode_dib(dib_header(100000, 100000, 1, 1), std::vector<std::uint8_t>(64)));
  EXPECT_FALSE(decode_dib(std::vector<std::uint8_t>(10), std::vector<std::uint8_t>(64)));
  EXPECT_FALSE(decode_dib(dib_header(2, 2, 8, 2), std::vector<std::uint8_t>(64)));  // RLE4 at 8 bits
}

TEST(MfpDib, BandOfRowsAndCropAndResize) {
  // The header claims ten rows, but the limit of two lets 8 bytes suffice.
  auto b = decode_dib(dib_header(1, 10, 24), std::vector<std::uint8_t>(8, 0x10), 2u);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->height, 2);
  // Only one pixel is left from (0, 1), so the crop is cut to it.
  MfpBitmap c = crop(*b, 0, 1, 5, 5);
  EXPECT_EQ(c.width, 1);
  EXPECT_EQ(c.height, 1);
  auto r = resize(*b, -3, 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 3);
  EXPECT_EQ(r->height, 4);
}

}  // namespace
}  // namespace qp::mfp

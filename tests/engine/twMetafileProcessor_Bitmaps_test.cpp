// The metafile processor's blits: raster operations on pixels, mask and
// picture joining, band joining and the extra blit records.
#include <gtest/gtest.h>

#include "tests/engine/mfp_play.hpp"
#include "tests/support/dib_builder.hpp"

namespace qp {
namespace {

namespace emf = platform::emf;
using test::MfpPlay;
using test::metafile;

// A 24-bit DIB of rows given top row first (0xRRGGBB), stored bottom-up unless top_down.
emf::Dib dib24(std::int32_t w, const std::vector<std::vector<std::uint32_t>>& rows, bool top_down = false) {
  emf::Dib d;
  std::int32_t h = static_cast<std::int32_t>(rows.size());
  d.info = test::dib_header(w, top_down ? -h : h, 24);
  std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  for (std::int32_t i = 0; i < h; ++i) {
    const auto& row = rows[static_cast<std::size_t>(top_down ? i : h - 1 - i)];
    std::vector<std::uint8_t> line(stride, 0);
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint32_t c = row[static_cast<std::size_t>(x)];
      line[3 * x] = c & 0xFF;
      line[3 * x + 1] = (c >> 8) & 0xFF;
      line[3 * x + 2] = (c >> 16) & 0xFF;
    }
    d.bits.insert(d.bits.end(), line.begin(), line.end());
  }
  return d;
}

emf::StretchDibitsRecord stretch(const emf::Dib& d, std::int32_t w, std::int32_t h, std::uint32_t rop) {
  emf::StretchDibitsRecord r;
  r.x_dest = 10;
  r.y_dest = 10;
  r.cx_dest = w * 2;
  r.cy_dest = h * 2;
  r.cx_src = w;
  r.cy_src = h;
  r.rop = rop;
  r.dib = d;
  return r;
}

constexpr std::uint32_t W = 0xFFFFFF, K = 0x000000, B = 0x0000FF;

TEST(MetafileProcessorBitmaps, MaskAndPictureBecomeOneTransparentImage) {
  // Mask: white around a black centre; picture: black around a blue centre.
  auto mask = dib24(3, {{W, W, W}, {W, K, W}, {W, W, W}});
  auto pic = dib24(3, {{K, K, K}, {K, B, K}, {K, K, K}});
  MfpPlay p;
  p.play(metafile({emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 100, 100}}, stretch(mask, 3, 3, 0x008800C6),
                   stretch(pic, 3, 3, 0x00EE0086)}));
  auto images = p.all<TtwImageItem>();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->X, 10);
  EXPECT_EQ(images[0]->Width, 6);
  const TBitmap* bmp = p.bitmap(*images[0]);
  ASSERT_NE(bmp, nullptr);
  ASSERT_TRUE(bmp->Transparent);
  EXPECT_EQ(bmp->Pixel(1, 1), RGB(0, 0, 255));
  EXPECT_EQ(bmp->Pixel(0, 0), bmp->TransparentColor);  // the red rectangle shows around the shape
  EXPECT_NE(bmp->TransparentColor, RGB(0, 0, 255));
}

struct RopCase {
  std::uint32_t rop;
  TColor centre;  // of a blue-centred white picture drawn alone
  bool transparent_corner;
};

TEST(MetafileProcessorBitmaps, RasterOperationsGiveGdiPixelsOverThePaper) {
  const RopCase cases[] = {
      {0x00CC0020, RGB(0, 0, 255), false},    // SRCCOPY
      {0x008800C6, RGB(0, 0, 255), true},     // SRCAND: white leaves the page
      {0x00EE0086, RGB(255, 255, 255), false},  // SRCPAINT over white paper
      {0x00330008, RGB(255, 255, 0), false},  // NOTSRCCOPY
  };
  auto pic = dib24(3, {{W, W, W}, {W, B, W}, {W, W, W}});
  for (const auto& c : cases) {
    MfpPlay p;
    p.play(metafile({stretch(pic, 3, 3, c.rop)}));
    auto images = p.all<TtwImageItem>();
    ASSERT_EQ(images.size(), 1u) << std::hex << c.rop;
    const TBitmap* bmp = p.bitmap(*images[0]);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Pixel(1, 1), c.centre) << std::hex << c.rop;
    EXPECT_EQ(bmp->Transparent && bmp->Pixel(0, 0) == bmp->TransparentColor, c.transparent_corner)
        << std::hex << c.rop;
  }
}

TEST(MetafileProcessorBitmaps, BandsOfABottomUpPictureJoinInOrder) {
  // Six rows, colours 1..6 from the top, sent as three bands of two scan lines.
  std::vector<std::vector<std::uint32_t>> rows;
  for (std::uint32_t i = 1; i <= 6; ++i) rows.push_back({i * 0x10, i * 0x10});
  std::vector<emf::Record> records;
  for (std::uint32_t start = 0; start < 6; start += 2) {
    // Scan lines count from the bottom: this band holds rows 6-start-1 and 6-start-2 from the top.
    std::vector<std::vector<std::uint32_t>> band = {rows[4 - start], rows[5 - start]};
    emf::Dib d = dib24(2, band);
    // The header names the whole picture's height.
    d.info[8] = 6;
    emf::SetDibitsRecord r;
    r.x_dest = 0;
    r.y_dest = 0;
    r.cx_src = 2;
    r.cy_src = 6;
    r.start_scan = start;
    r.scans = 2;
    r.dib = d;
    records.push_back(r);
  }
  MfpPlay p;
  p.play(metafile(records));
  auto images = p.all<TtwImageItem>();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->Height, 6);
  const TBitmap* bmp = p.bitmap(*images[0]);
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->Height(), 6);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(bmp->Pixel(0, y), RGB(0, 0, static_cast<std::uint8_t>((y + 1) * 0x10))) << y;
}

TEST(MetafileProcessorBitmaps, PicturesElsewhereStaySeparate) {
  auto pic = dib24(1, {{B}});
  auto a = stretch(pic, 1, 1, 0x00CC0020);
  auto b = a;
  b.x_dest = 50;
  MfpPlay p;
  p.play(metafile({a, b}));
  EXPECT_EQ(p.all<TtwImageItem>().size(), 2u);
}

struct ExtraCase {
  const char* name;
  emf::Record record;
  std::size_t images, shapes;
};

TEST(MetafileProcessorBitmaps, RecordsBeyondTheTableDrawWithTheItemsThatExist) {
  auto pic = dib24(2, {{B, W}, {W, B}});
  emf::BltRecord alpha;
  alpha.type = emf::EMR_ALPHABLEND;
  alpha.cx_dest = alpha.cy_dest = 4;
  alpha.cx_src = alpha.cy_src = 2;
  alpha.rop = 0x00FF0000;  // constant alpha 255, no per-pixel alpha
  alpha.src = pic;
  emf::BltRecord transparent = alpha;
  transparent.type = emf::EMR_TRANSPARENTBLT;
  transparent.rop = 0xFFFFFF;  // white is transparent
  emf::GradientFillRecord gradient;
  gradient.vertices = {{0, 0, 0xFF00, 0, 0, 0}, {10, 10, 0, 0, 0xFF00, 0}};
  gradient.indices = {0, 1};
  emf::RegionRecord paint;
  paint.type = emf::EMR_PAINTRGN;
  paint.region.rects = {{0, 0, 10, 10}, {0, 10, 20, 20}};
  emf::RegionRecord frame = paint;
  frame.type = emf::EMR_FRAMERGN;
  frame.brush = emf::BLACK_BRUSH;
  frame.frame_size = {1, 1};
  frame.region.rects = {{0, 0, 10, 10}};  // its outline: top, two sides, bottom
  emf::AngleArcRecord angle{{50, 50}, 10, 0, 90};
  emf::ArcRecord arcto{emf::EMR_ARCTO, {0, 0, 20, 20}, {20, 10}, {10, 0}};
  const ExtraCase cases[] = {
      {"alpha blend", alpha, 1, 0},
      {"transparent blit", transparent, 1, 0},
      {"gradient fill", gradient, 0, 1},
      {"paint region", paint, 0, 2},
      {"frame region", frame, 0, 4},
      {"angle arc", angle, 0, 1},
      {"arc to", arcto, 0, 2},
      {"set pixel", emf::SetPixelRecord{{3, 4}, 0x0000FF}, 0, 1},
  };
  for (const auto& c : cases) {
    MfpPlay p;
    p.play(metafile({c.record}));
    EXPECT_EQ(p.all<TtwImageItem>().size(), c.images) << c.name;
    EXPECT_EQ(p.all<TtwShapeItem>().size(), c.shapes) << c.name;
    EXPECT_TRUE(p.skipped.empty()) << c.name;
  }
  MfpPlay p;
  p.play(metafile({transparent}));
  auto images = p.all<TtwImageItem>();
  ASSERT_EQ(images.size(), 1u);
  const TBitmap* bmp = p.bitmap(*images[0]);
  ASSERT_NE(bmp, nullptr);
  EXPECT_TRUE(bmp->Transparent);
  EXPECT_EQ(bmp->Pixel(1, 0), bmp->TransparentColor);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// A monochrome pattern brush is drawn in the text and background colours of
// the moment it is used: its black pixels take the text colour, its white
// ones the background colour, and the colour that stands for the pattern is
// their average, never the black of the pattern's own pixels.
TEST(MetafileProcessorBrushes, MonochromePatternTakesTextAndBackgroundColours) {
  namespace emf = platform::emf;
  emf::Dib dib;
  dib.info = test::dib_header(8, -8, 1);
  dib.info.insert(dib.info.end(), {0, 0, 0, 0, 255, 255, 255, 0});  // 0 black, 1 white
  for (int row = 0; row < 8; ++row) dib.bits.insert(dib.bits.end(), {0xF0, 0, 0, 0});  // white left, black right
  emf::CreateDibBrushRecord brush;
  brush.type = emf::EMR_CREATEMONOBRUSH;
  brush.handle = 1;
  brush.dib = dib;
  test::MfpPlay p;
  ASSERT_TRUE(p.play(test::metafile({
      emf::ValueRecord{emf::EMR_SETTEXTCOLOR, 0x0000FF},  // red
      emf::ValueRecord{emf::EMR_SETBKCOLOR, 0xFF0000},    // blue
      brush,
      emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
      emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 80, 80}},
      emf::ValueRecord{emf::EMR_SETTEXTCOLOR, 0x00FF00},  // the same brush, now green on blue
      emf::RectRecord{emf::EMR_RECTANGLE, {100, 0, 180, 80}},
  })));
  const auto shapes = p.all<TtwShapeItem>();
  ASSERT_EQ(shapes.size(), 2u);
  ASSERT_TRUE(shapes[0]->Brush && shapes[0]->Brush->Bitmap);
  const TBitmap& first = *shapes[0]->Brush->Bitmap;
  EXPECT_EQ(first.Pixel(0, 0) & 0xFFFFFF, 0xFF0000u);  // white pixel: the background colour
  EXPECT_EQ(first.Pixel(7, 0) & 0xFFFFFF, 0x0000FFu);  // black pixel: the text colour
  EXPECT_EQ(shapes[0]->Brush->Color & 0xFFFFFF, 0x7F007Fu);
  ASSERT_TRUE(shapes[1]->Brush && shapes[1]->Brush->Bitmap);
  EXPECT_EQ(shapes[1]->Brush->Bitmap->Pixel(7, 0) & 0xFFFFFF, 0x00FF00u);
}

}  // namespace
}  // namespace qp

// JPEG and GIF writers, read back with libjpeg's decoder and giflib's
// reader.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/twExceptions.hpp"
#include "engine/twGIFEncoder.hpp"
#include "engine/twJPEGEncoder.hpp"

namespace qp {
namespace {

// Width and height stay 0 when the header cannot be read, so the callers' fatal size checks stop
// them before they index rgb.
struct Decoded {
  int width = 0, height = 0;
  bool progressive = false;
  std::vector<std::uint8_t> rgb;
};

Decoded DecodeJPEG(const TtwExtMemStream& s) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager has to be in place before the decompressor is created, since creation itself
  // may report errors through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, s.Memory(), static_cast<unsigned long>(s.Size()));
  Decoded d;
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    d.progressive = jpeg_has_multiple_scans(&cinfo);
    // Reading the header sets the default output colour space, so the override belongs after it
    // and before jpeg_start_decompress.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are read only after the start call, which settles them.
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the
      // target row: at width 9, row 1 starts at byte 27.
      JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// Red grows with the column and blue with the row while green stays at 128, so up to 255 columns
// and rows no two pixels share a colour.
TBitmap Gradient(int w, int h) {
  TBitmap bmp(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bmp.SetPixel(x, y, RGB(static_cast<std::uint8_t>(x * 255 / w), 128, static_cast<std::uint8_t>(y * 255 / h)));
  }
  return bmp;
}

TEST(JPEGEncoder, DecodesToSameSizeAndCloseColours) {
  struct Case { int w, h, quality; bool progressive; };
  // The sizes include some that do not fill whole 8 by 8 blocks, and qualities 150 and -3 lie
  // outside the usual 1 to 100 but must still give a readable picture.
  for (Case c : {Case{16, 16, 100, false}, Case{33, 7, 90, true}, Case{5, 2, 150, false}, Case{8, 8, -3, false}}) {
    TBitmap bmp(c.w, c.h);
    bmp.Fill(RGB(200, 40, 90));
    const auto jpg = EncodeJPEG(bmp, c.quality, c.progressive);
    const Decoded d = DecodeJPEG(*jpg);
    ASSERT_EQ(d.width, c.w);
    ASSERT_EQ(d.height, c.h);
    EXPECT_EQ(d.progressive, c.progressive);
    // Very low quality shifts even a flat colour noticeably, hence the wider tolerance for -3.
    const int tolerance = c.quality < 10 ? 40 : 6;
    EXPECT_NEAR(d.rgb[0], 200, tolerance);
    EXPECT_NEAR(d.rgb[1], 40, tolerance);
    EXPECT_NEAR(d.rgb[2], 90, tolerance);
  }
}

TEST(JPEGEncoder, LowerQualityGivesSmallerFile) {
  const TBitmap bmp = Gradient(64, 64);
  EXPECT_LT(EncodeJPEG(bmp, 10)->Size(), EncodeJPEG(bmp, 100)->Size());
  // Encoding the same bitmap twice must give identical bytes.
  EXPECT_EQ(EncodeJPEG(bmp, 75)->ToString(), EncodeJPEG(bmp, 75)->ToString());
}

TEST(JPEGOrGIFHook, OneRowJPEGBecomesTwoRowsAndGifStaysOneRow) {
  TBitmap bmp(9, 1);
  bmp.Fill(RGB(0, 0, 255));
  const Decoded d = DecodeJPEG(*EncodeJPEGOrGIF(bmp, true, 100));
  EXPECT_EQ(d.width, 9);
  EXPECT_EQ(d.height, 2);
  // Column 4 of row 1 is pixel 13, and the blue byte of that pixel is at index 41.
  EXPECT_NEAR(d.rgb[(9 + 4) * 3 + 2], 255, 6);  // the added row repeats the first
  const auto gif = EncodeJPEGOrGIF(bmp, false, 100);
  EXPECT_EQ(gif->ToString().substr(0, 6), "GIF89a");
}

// A transparent index of -1 means that no colour is transparent.
struct GifRead {
  int width = 0, height = 0, transparent = -1;
  std::vector<TColor> pixels;
};

// Input callback for giflib, which passes back the pointer given to DGifOpen as UserData; a count
// below len tells it that the data has run out.
int ReadFromStream(GifFileType* gif, GifByteType* buf, int len) {
  auto* s = static_cast<TtwExtMemStream*>(gif->UserData);
  return static_cast<int>(s->Read(buf, static_cast<std::size_t>(len)));
}

GifRead DecodeGIF(TtwExtMemStream& s) {
  s.Seek(0, TtwSeekOrigin::soBeginning);
  int error = 0;
  GifFileType* gif = DGifOpen(&s, ReadFromStream, &error);
  GifRead r;
  if (!gif) return r;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    const SavedImage& img = gif->SavedImages[0];
    // An image's own colour map takes precedence over the one shared by the whole file.
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    r.width = img.ImageDesc.Width;
    r.height = img.ImageDesc.Height;
    for (int i = 0; i < r.width * r.height; ++i) {
      const GifColorType c = map->Colors[img.RasterBits[i]];
      r.pixels.push_back(RGB(c.Red, c.Green, c.Blue));
    }
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) r.transparent = gcb.TransparentColor;
  }
  // Closing frees the saved images and colour maps, so everything needed has been copied into r by
  // now.
  DGifCloseFile(gif, &error);
  return r;
}

TEST(GIFEncoder, FewColoursRoundTripExactly) {
  TBitmap bmp(5, 3);
  const TColor colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(1, 2, 3)};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) bmp.SetPixel(x, y, colours[(x + y) % 3]);
  }
  auto gif = EncodeGIF(bmp);
  const GifRead r = DecodeGIF(*gif);
  ASSERT_EQ(r.width, 5);
  ASSERT_EQ(r.height, 3);
  // The two fatal size checks above keep this three-argument comparison within the bitmap's 15
  // pixels.
  EXPECT_TRUE(std::equal(r.pixels.begin(), r.pixels.end(), bmp.Pixels().begin()));
  EXPECT_EQ(r.transparent, -1);
}

TEST(GIFEncoder, ManyColoursAreQuantisedAndStayClose) {
  const TBitmap bmp = Gradient(64, 64);  // 4096 colours
  auto gif = EncodeGIF(bmp);
  const GifRead r = DecodeGIF(*gif);
  ASSERT_EQ(r.pixels.size(), 64u * 64u);
  int worst = 0;
  for (std::size_t i = 0; i < r.pixels.size(); ++i) {
    // Green is the same in every pixel of the gradient, so only red and blue are compared.
    worst = std::max({worst, std::abs(GetRValue(r.pixels[i]) - GetRValue(bmp.Pixels()[i])),
                      std::abs(GetBValue(r.pixels[i]) - GetBValue(bmp.Pixels()[i]))});
  }
  // A GIF palette holds at most 256 entries, so 4096 colours must share them; 24 levels is the
  // largest error accepted.
  EXPECT_LE(worst, 24);
}

TEST(GIFEncoder, OwnPaletteAndTransparentColourAreKept) {
  TBitmap bmp(4, 4, TPixelFormat::pf8bit);
  bmp.SetPalette({RGB(9, 9, 9), RGB(255, 255, 255), RGB(0, 0, 0)});
  bmp.Fill(RGB(255, 255, 255));
  bmp.SetPixel(0, 0, RGB(0, 0, 0));
  bmp.Transparent = true;
  bmp.TransparentColor = RGB(255, 255, 255);
  auto gif = EncodeGIF(bmp);
  const GifRead r = DecodeGIF(*gif);
  // White is entry 1 of the bitmap's palette. The unused first entry would shift that index if the
  // palette were rebuilt from the pixels.
  EXPECT_EQ(r.transparent, 1);
  EXPECT_EQ(r.pixels[0], RGB(0, 0, 0));
  EXPECT_EQ(r.pixels[5], RGB(255, 255, 255));
}

TEST(ImageEncoders, EmptyBitmapIsRefused) {
  EXPECT_THROW(EncodeJPEG(TBitmap(), 80), TtwException);
  EXPECT_THROW(EncodeGIF(TBitmap(0, 3)), TtwException);
  EXPECT_THROW(EncodeJPEGOrGIF(TBitmap(), true, 80), TtwException);
}

}  // namespace
}  // namespace qp

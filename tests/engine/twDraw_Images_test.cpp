// Image drawing operations, image placement and the image-item bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/twImageBitmap.hpp"
#include "tests/engine/twDraw_fixture.hpp"

namespace qp::test {
namespace {

using ImageOps = DrawTest;

// A graphic that is neither a bitmap nor a JPEG. Its Clone works, so a refusal can only come from
// the class check and not from a failed copy.
class OddGraphic final : public TGraphic {
 public:
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<OddGraphic>(); }
};

TEST_F(ImageOps, AddImageCopiesKnownClassesAndRefusesOthers) {
  TBitmap bmp(2, 3);
  EXPECT_EQ(e.AddImage(bmp), 0);
  // The JPEG is a temporary that is gone after this statement, so the lookup below works only
  // because the table holds its own copy.
  EXPECT_EQ(e.AddImage(TJPEGImage({1, 2}, 4, 5)), 1);
  ASSERT_NE(dynamic_cast<const TJPEGImage*>(e.GetImage(1)), nullptr);
  EXPECT_EQ(e.GetImage(0)->Height(), 3);
  try {
    e.AddImage(OddGraphic());
    FAIL() << "no error raised";
  } catch (const EUnsupportedGraphics& err) {
    EXPECT_STREQ(err.what(), "Unknown Graphics format");
  }
  std::string reported;
  // With a handler installed the error goes to it and AddImage returns -1 instead of throwing.
  e.OnErrorMessage = [&](TtwCustomDocumentEngine&, const std::exception& x) { reported = x.what(); };
  EXPECT_EQ(e.AddImage(OddGraphic()), -1);
  EXPECT_EQ(reported, "Unknown Graphics format");
  // The two refused graphics took no slot, so later indexes stay contiguous.
  EXPECT_EQ(e.ImageCount(), 2);
  e.EndDoc();
  EXPECT_EQ(e.AddImage(bmp), -1);
}

TEST_F(ImageOps, PlacementFollowsTheImageSettings) {
  // pw and ph are the picture's size, and the last four numbers are the expected placement on the
  // page. A 400 x 100 picture keeps the width 100 and gets the height 100 * 100 / 400 = 25. A
  // square one keeps the height 50 and gets the width 50, and centring moves it to 10 + (100 - 50)
  // / 2 = 35.
  struct Case {
    bool keep, stretch, center;
    int pw, ph;
    double x, y, w, h;
  };
  // Box (0,0)-(100,50) in the area, i.e. page (10,20)-(110,70).
  const Case cases[] = {
      {false, false, false, 400, 100, 10, 20, 100, 50},  // box size
      {true, true, false, 400, 100, 10, 20, 100, 25},    // landscape, width stays
      {true, true, false, 100, 100, 10, 20, 50, 50},     // square, height stays
      {true, true, true, 100, 100, 35, 20, 50, 50},      // centred
      {true, false, false, 20, 10, 10, 20, 100, 50},     // fits unstretched: box size kept
      {true, true, false, 20, 10, 10, 20, 100, 50},      // 2:1 stretched fills 100 x 50
      {true, false, false, 10, 200, 10, 20, 2.5, 50},    // portrait, too tall
      {true, true, false, 0, 0, 10, 20, 100, 50},        // no picture size: box
  };
  for (const Case& c : cases) {
    // Emptying the list leaves exactly one item to look at in each pass.
    e.CurrentItems().clear();
    e.ImageSettings.KeepAspectRatio = c.keep;
    e.ImageSettings.Stretch = c.stretch;
    e.ImageSettings.Center = c.center;
    e.DrawImageRect({0, 50, 100, 0}, TBitmap(c.pw, c.ph));  // corners in any order
    const auto items = Items<TtwImageItem>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->X, c.x) << c.pw << "x" << c.ph;
    EXPECT_EQ(items[0]->Y, c.y);
    // The width is stored rounded while the height is not: the 10 x 200 picture works out at 50 *
    // 10 / 200 = 2.5 and is stored as 3.
    EXPECT_EQ(items[0]->Width, std::round(c.w));
    EXPECT_EQ(items[0]->Height, c.h);
    // Box keeps the corners in the order the caller gave them, here with the bottom first, while X
    // and Y hold the sorted top left.
    EXPECT_EQ(items[0]->Box, (TtwRect{10, 70, 110, 20}));
  }
}

TEST_F(ImageOps, IndexOutsideTableOrAnchorOutsideAreaAddsNothing) {
  e.AddImage(TBitmap(1, 1));
  // The table has one image, so 0 is the only valid index; 1 and -1 are the nearest values on
  // either side.
  e.DrawImageIndex({0, 0, 5, 5}, 1);
  e.DrawImageIndex({0, 0, 5, 5}, -1);
  // The index is valid here, but the anchor at x = -5 lies left of the drawing area.
  e.DrawImageIndex({-5, 0, 5, 5}, 0);
  EXPECT_TRUE(Items<TtwImageItem>().empty());
  e.DrawImageIndex({0, 0, 5, 5}, 0);
  EXPECT_EQ(Items<TtwImageItem>().size(), 1u);
}

TEST_F(ImageOps, FrameOnlyWithTheFrameFlag) {
  e.Pen.Width = 4;
  // No size is passed, so the item takes the picture's own 7 x 9 pixels, and x = 1 moves to 11 by
  // the left margin of 10.
  e.DrawImageAt(TBitmap(7, 9), 1, 2);
  e.ImageSettings.DrawFrame = true;
  e.DrawImageAt(TBitmap(7, 9), 1, 2);
  const auto items = Items<TtwImageItem>();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->Width, 7);
  EXPECT_EQ(items[0]->Height, 9);
  EXPECT_EQ(items[0]->X, 11);
  EXPECT_FALSE(items[0]->Frame.DrawLeft);
  // Without the frame flag the engine's pen is not taken over and the item keeps the default width
  // 1. With the flag it gets the current width 4.
  EXPECT_EQ(items[0]->Pen.Width, 1);
  EXPECT_TRUE(items[1]->Frame.DrawLeft);
  EXPECT_EQ(items[1]->Pen.Width, 4);
  // Drawing a picture directly adds it to the image table every time, so the second call refers to
  // index 1.
  EXPECT_EQ(items[1]->ImageIndex, 1);
}

TEST_F(ImageOps, ImageStreamKeepsACopyFromTheStart) {
  TtwExtMemStream s(std::string("ENCODED"));
  // The stream is left in the middle to show that the copy still begins at byte 0 and that the
  // caller's position is put back to 3 afterwards.
  s.Seek(3, TtwSeekOrigin::soBeginning);
  e.DrawImageStream({0, 0, 30, 20}, 5, s, 9);
  const auto items = Items<TtwImageStream>();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Stream.ToString(), "ENCODED");
  EXPECT_EQ(items[0]->Kind, 5);
  EXPECT_EQ(items[0]->Parameter, 9);
  EXPECT_EQ(items[0]->Width, 30);
  // The item has its own copy of the bytes, but the table refers to the caller's stream object
  // itself, so that stream must outlive any use of this entry.
  EXPECT_EQ(e.GetImageStream(items[0]->ImageIndex), &s);
  EXPECT_EQ(s.Position(), 3);
}

TEST_F(ImageOps, GraphicRectFillsTheRectangleWhateverTheSettings) {
  // If these settings applied, the square picture would shrink to 20 x 20 in the middle of the 80
  // x 20 box. The operation sets them aside for the call and puts them back.
  e.ImageSettings.KeepAspectRatio = true;
  e.ImageSettings.Center = true;
  e.DrawGraphicRect({0, 0, 80, 20}, TBitmap(10, 10));
  const auto items = Items<TtwImageItem>();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->X, 10);
  EXPECT_EQ(items[0]->Width, 80);
  EXPECT_EQ(items[0]->Height, 20);
  EXPECT_TRUE(e.ImageSettings.KeepAspectRatio);  // settings restored
}

TEST(ImageBitmap, FillTransparencyAndScaling) {
  TBitmap pic(2, 2);
  // One red pixel in the last corner shows where the scaled picture ends up; the others stay
  // black.
  pic.SetPixel(1, 1, RGB(255, 0, 0));
  TtwImageItem item;
  item.Width = 4;
  item.Height = 6;
  item.Brush.Color = RGB(0, 0, 255);
  item.ImageSettings.Transparent = true;
  // The last argument asks for the picture's own size, so the 4 x 6 of the item is ignored. The
  // brush colour becomes the transparent colour.
  const TBitmap own = BuildImageBitmap(item, pic, true);
  EXPECT_EQ(own.Width(), 2);
  EXPECT_TRUE(own.Transparent);
  EXPECT_EQ(own.TransparentColor, RGB(0, 0, 255));
  EXPECT_EQ(own.Pixel(1, 1), RGB(255, 0, 0));
  const TBitmap scaled = BuildImageBitmap(item, pic, false);
  EXPECT_EQ(scaled.Width(), 4);
  EXPECT_EQ(scaled.Height(), 6);
  // Scaling from 2 x 2 to 4 x 6 maps (3, 5) back to (3 * 2 / 4, 5 * 2 / 6) = (1, 1), the red
  // pixel. At (0, 0) the black of the picture has covered the blue fill.
  EXPECT_EQ(scaled.Pixel(3, 5), RGB(255, 0, 0));
  EXPECT_EQ(scaled.Pixel(0, 0), 0u);
  // Not a bitmap: only the fill.
  const TBitmap filled = BuildImageBitmap(item, TJPEGImage({}, 3, 3), false);
  EXPECT_EQ(filled.Pixel(2, 2), RGB(0, 0, 255));
  // No area: empty.
  item.Width = 0;
  EXPECT_TRUE(BuildImageBitmap(item, pic, false).Empty());
  // At its own size the result is as empty as the source, whatever the item's width.
  EXPECT_TRUE(BuildImageBitmap(item, TBitmap(), true).Empty());
}

}  // namespace
}  // namespace qp::test

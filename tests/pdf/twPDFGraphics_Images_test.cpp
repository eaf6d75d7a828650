// Image items and image streams of the PDF engine: encodings as pdfimages
// reports them, reuse of placements, sizes at the edges, transparency,
// rotation, frames, and the page background.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/twJPEGEncoder.hpp"
#include "tests/pdf/twPDFGraphics_support.hpp"

namespace qp::test {
namespace {

// Fixture for tests that draw pictures, then judge the finished PDF from outside: ListImages gives
// the encoding and pixel size of the stored images, and RenderedPage gives the colour at a point
// on the page. Sample points are in points from the top left, so a rectangle passed to the engine
// can be compared with them directly.
class PdfImages : public PdfEngineTest {
 protected:
  // A skip in the base SetUp returns from that function alone, and it does so before the engine is
  // created. Without the IsSkipped test, the pen line below would use a null engine.
  void SetUp() override {
    PdfEngineTest::SetUp();
    if (IsSkipped()) return;
    if (!HasTool("pdftoppm") || !HasTool("pdfimages")) GTEST_SKIP() << "poppler-utils missing";
    // With no pen, shapes and images get no outline that could colour a sampled point; the frame
    // test sets a pen of its own.
    engine->Pen.Style = TPenStyle::psClear;
  }
  static TBitmap Solid(int w, int h, TColor c) {
    TBitmap b(w, h);
    b.Fill(c);
    return b;
  }
  // Gives the distinct object numbers behind the listed images. Comparing its size with the row
  // count of ListImages tells shared image objects from repeated ones.
  std::set<int> Objects() const {
    std::set<int> out;
    for (const auto& r : ListImages(Pdf())) out.insert(r.object);
    return out;
  }
};

TEST_F(PdfImages, EncodingsAsPdfimagesSeesThem) {
  struct Case {
    TtwOutputImageFormat format;
    const char* encoding;
    int bpc;
  };
  for (const Case c : {Case{TtwOutputImageFormat::ifBMP, "image", 8},
                       Case{TtwOutputImageFormat::ifJPEG, "jpeg", 8},
                       Case{TtwOutputImageFormat::ifCCITT3, "ccitt", 1},
                       Case{TtwOutputImageFormat::ifCCITT4, "ccitt", 1}}) {
    SCOPED_TRACE(c.encoding);
    engine->SetOutputImageFormat(c.format);
    engine->BeginDoc();
    TBitmap b = Solid(40, 30, clBlack);
    // A white run in row 5 keeps the picture from being one plain colour. The point sampled below,
    // (90, 90), is 18 points or 24 pixels into the picture, well clear of that row.
    for (int x = 0; x < 20; ++x) b.SetPixel(x, 5, clWhite);
    engine->DrawImageRect({72, 72, 102, 94.5}, b);  // 40 x 30 screen pixels
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    const auto rows = ListImages(Pdf());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].encoding, c.encoding);
    EXPECT_EQ(rows[0].bpc, c.bpc);
    EXPECT_EQ(rows[0].width, 40);
    EXPECT_EQ(rows[0].height, 30);
    const RenderedPage page(Pdf());
    // A limit rather than exact black, since the JPEG case is lossy.
    EXPECT_LT(page.at(90, 90).r, 60);  // black picture where it was placed
  }
}

// The same picture is placed four times in two sizes: 30 points square three times, across two
// pages, and 60 points square once. That must give four uses of two objects, so a variant is
// shared by size, not by position or page.
TEST_F(PdfImages, SamePlacementIsWrittenOnceOtherSizesGetVariants) {
  engine->BeginDoc();
  const int index = engine->AddImage(Solid(8, 8, RGB(255, 0, 0)));
  engine->DrawImageIndex({10, 10, 40, 40}, index);
  engine->DrawImageIndex({100, 10, 130, 40}, index);   // same size elsewhere
  engine->NewPage();
  engine->DrawImageIndex({10, 10, 40, 40}, index);     // same size on page 2
  engine->DrawImageIndex({10, 100, 70, 160}, index);   // another size
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_EQ(ListImages(Pdf()).size(), 4u);
  EXPECT_EQ(Objects().size(), 2u);
  const std::string pdf = Bytes();
  EXPECT_NE(pdf.find("/Img0_0 "), std::string::npos);
  EXPECT_NE(pdf.find("/Img0_1 "), std::string::npos);
  // (40, 130) lies in the 60-point box alone, so red here shows that the second variant is the one
  // drawn there.
  const RenderedPage p2(Pdf(), 2);
  EXPECT_EQ(p2.at(40, 130), kRed);
}

// Rectangles that round to no pixels must be left out without an error, and extreme ones must
// still give a valid image. At 96 pixels to 72 points, 0.2 points is about a quarter of a pixel
// and is dropped, while 0.75 points is one pixel, which the JPEG case stores as two rows. 75000
// points would be 100000 pixels; the width must stay within 65535, and the 3-pixel height comes
// down to 1.
TEST_F(PdfImages, SizesAtTheEdges) {
  struct Case {
    const char* name;
    TtwRect rect;
    TtwOutputImageFormat format;
    std::size_t images;
    int maxWidth, height;
  };
  const Case cases[] = {
      {"no width", {50, 50, 50, 80}, TtwOutputImageFormat::ifBMP, 0, 0, 0},
      {"no height", {50, 50, 80, 50}, TtwOutputImageFormat::ifJPEG, 0, 0, 0},
      {"below a pixel", {50, 50, 50.2, 80}, TtwOutputImageFormat::ifBMP, 0, 0, 0},
      {"one pixel high JPEG", {50, 50, 80, 50.75}, TtwOutputImageFormat::ifJPEG, 1, 40, 2},
      {"100000 pixels wide", {0, 50, 75000, 52.25}, TtwOutputImageFormat::ifBMP, 1, 65535, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->SetOutputImageFormat(c.format);
    engine->BeginDoc();
    engine->DrawImageRect(c.rect, Solid(3, 3, RGB(0, 0, 255)));
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    EXPECT_EQ(engine->RenderErrorMessage(), "");
    const auto rows = ListImages(Pdf());
    ASSERT_EQ(rows.size(), c.images);
    // The cases that expect no image end here, as there is no first row to look at.
    if (rows.empty()) continue;
    EXPECT_LE(rows[0].width, c.maxWidth);
    EXPECT_GT(rows[0].width, 0);
    EXPECT_EQ(rows[0].height, c.height);
  }
}

// A picture finer than the screen keeps its pixels up to the images'
// resolution (a 1200 pixel photo placed one inch wide at 300 dpi keeps 300,
// at 1200 dpi all of them); one coarser than the screen is drawn at the
// screen's, as before.
TEST_F(PdfImages, PicturesKeepTheirPixelsUpToTheImageResolution) {
  // The expected widths follow min(dpi, max(96, picture)) for a placement of one inch. For
  // example, 200 pixels at 300 dpi stay 200, 8 pixels are raised to 96, and 1200 pixels at 48 dpi
  // come down to 48, below the screen's own resolution.
  struct Case {
    const char* name;
    int dpi;
    int picture;  // pixels square
    int width;    // pixels written
  } cases[] = {
      {"finer than the resolution", 300, 1200, 300},
      {"all its pixels", 1200, 1200, 1200},
      {"between screen and resolution", 300, 200, 200},
      {"coarser than the screen", 300, 8, 96},
      {"screen resolution", 96, 1200, 96},
      {"below the screen", 48, 1200, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine->ImageSettings.SourceDPI = c.dpi;
    engine->SetOutputImageFormat(TtwOutputImageFormat::ifBMP);
    engine->BeginDoc();
    engine->DrawImageRect({72, 72, 144, 144}, Solid(c.picture, c.picture, RGB(0, 0, 255)));  // an inch, in points
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    const auto rows = ListImages(Pdf());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].width, c.width);
    EXPECT_EQ(rows[0].height, c.width);
    EXPECT_TRUE(Near(RenderedPage(Pdf()).at(108, 108), kBlue));
  }
}

// 3000 points are 4000 pixels a side. The stored image may hold at most 1048576 pixels, as many as
// a 1024 by 1024 square, and is stretched over the same rectangle. The sampled point has to lie on
// the page, which is much smaller than the placement.
TEST_F(PdfImages, HugePlacementIsDrawnAtBoundedResolution) {
  engine->BeginDoc();
  engine->DrawImageRect({0, 0, 3000, 3000}, Solid(4, 4, RGB(0, 0, 255)));  // 16M pixels asked
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const auto rows = ListImages(Pdf());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_LE(double(rows[0].width) * rows[0].height, double(1 << 20));
  EXPECT_EQ(RenderedPage(Pdf()).at(300, 400), kBlue);
}

// The brush colour serves twice: it fills the rectangle, then names the colour to hide in the
// image. It must therefore be blue for the rectangle and become green before the image is drawn.
TEST_F(PdfImages, TransparentPixelsShowWhatIsBelow) {
  engine->BeginDoc();
  engine->Brush = TBrush{RGB(0, 0, 255), TBrushStyle::bsSolid, nullptr};
  engine->Rectangle(true, 50, 50, 250, 250);
  TBitmap b = Solid(20, 20, RGB(0, 255, 0));
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) b.SetPixel(x, y, RGB(255, 0, 0));
  engine->ImageSettings.Transparent = true;
  engine->Brush.Color = RGB(0, 255, 0);  // the transparent colour
  // Each of the 20 pixels covers 5 points, so the red middle spans 125 to 175. The points at 105
  // and 195 fall on green pixels and must show the blue rectangle.
  engine->DrawImageRect({100, 100, 200, 200}, b);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  EXPECT_EQ(page.at(150, 150), kRed);
  EXPECT_EQ(page.at(105, 105), kBlue);
  EXPECT_EQ(page.at(195, 150), kBlue);
}

// A quarter turn about (200, 300) moves the 100 by 50 box to x 200 to 250 and y 200 to 300, so it
// stands above its corner. The two points are the centres of the turned and the unturned box.
TEST_F(PdfImages, RotatedImageTurnsAboutItsTopLeftCorner) {
  engine->ImageSettings.Angle = 90;
  engine->BeginDoc();
  engine->DrawImageRect({200, 300, 300, 350}, Solid(10, 5, RGB(255, 0, 0)));
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  EXPECT_EQ(page.at(225, 250), kRed);    // turned up
  EXPECT_EQ(page.at(250, 325), kWhite);  // where it would lie unturned
}

TEST_F(PdfImages, FrameAroundTheImage) {
  engine->ImageSettings.DrawFrame = true;
  engine->Pen = TPen{RGB(0, 0, 255), 8, TPenStyle::psSolid};
  // DrawRight is left as it is, and the blue check below relies on it being on.
  engine->Frame.DrawLeft = engine->Frame.DrawTop = engine->Frame.DrawBottom = false;
  engine->BeginDoc();
  engine->DrawImageRect({100, 100, 200, 200}, Solid(4, 4, RGB(255, 0, 0)));
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  // x = 202 is outside the image, whose right edge is at 200, so blue there can come from the
  // frame alone.
  EXPECT_EQ(page.at(202, 150), kBlue);   // right side drawn
  EXPECT_EQ(page.at(97, 150), kWhite);   // left side not
}

// A JPEG stream keeps its 33 by 17 pixels although it is placed at 66 by 34 points, and its bytes
// appear in the file unaltered, which rules out decoding and encoding it again. Data with a PNG
// signature is refused, and the reason is read from RenderErrorMessage after EndDoc.
TEST_F(PdfImages, JPEGStreamsPassThroughOthersAreRefused) {
  const std::string jpeg = EncodeJPEG(Solid(33, 17, RGB(255, 0, 0)), 90)->ToString();
  TtwExtMemStream good(jpeg);
  engine->BeginDoc();
  engine->DrawImageStream({100, 100, 166, 134}, 0, good, 0);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const auto rows = ListImages(Pdf());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].encoding, "jpeg");
  EXPECT_EQ(rows[0].width, 33);
  EXPECT_EQ(rows[0].height, 17);
  EXPECT_NE(Bytes().find(jpeg), std::string::npos);  // unchanged bytes

  TtwExtMemStream png(std::string("\x89PNG\r\n\x1A\n...."));
  engine->OnErrorMessage = [](TtwCustomDocumentEngine&, const std::exception&) {};
  engine->BeginDoc();
  engine->DrawImageStream({100, 100, 166, 134}, 0, png, 0);
  engine->EndDoc();
  EXPECT_EQ(engine->RenderErrorMessage(), "Unknown Graphics format");
}

// The picture is 72 points square on a page of about 595 by 842. Centred, it covers roughly x 261
// to 333, so (297, 421) is blue and (20, 20) shows the red background colour. The explicit NewPage
// checks that a page without items gets the background too.
TEST_F(PdfImages, BackgroundColourAndPictureByDisplayType) {
  using DT = TtwBackgroundDisplayType;
  struct Case {
    DT type;
    int blueX, blueY, redX, redY;  // points from the top-left of an A4 page
  };
  const Case cases[] = {
      {DT::dtCenter, 297, 421, 20, 20},      {DT::dtTopLeft, 20, 20, 297, 421},
      {DT::dtBottomRight, 580, 830, 20, 20}, {DT::dtCenterLeft, 20, 421, 297, 421},
      {DT::dtTopCenter, 297, 20, 297, 421},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    engine->BackgroundColor = RGB(255, 0, 0);
    engine->BackgroundImage = std::make_unique<TBitmap>(Solid(96, 96, RGB(0, 0, 255)));  // 72 pt
    engine->BackgroundImageDisplayType = c.type;
    engine->BeginDoc();
    engine->NewPage();
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    // One image object for two pages: the background must be shared, not stored per page. The QDF
    // form is searched because its dictionaries are readable text.
    EXPECT_EQ(Count(QdfText(Pdf()), "/Subtype /Image"), 1u);
    for (const int n : {1, 2}) {
      const RenderedPage page(Pdf(), n);
      EXPECT_EQ(page.at(c.blueX, c.blueY), kBlue) << "page " << n;
      EXPECT_EQ(page.at(c.redX, c.redY), kRed) << "page " << n;
    }
  }
}

// Tiles of 40 pixels are 30 points, so it takes about 20 by 29 of them to cover the page. The
// points near two opposite corners and in the middle would be white if the tiling stopped early.
// The document has no items, yet its one page must still be written.
TEST_F(PdfImages, TiledBackgroundCoversThePage) {
  engine->BackgroundImage = std::make_unique<TBitmap>(Solid(40, 40, RGB(0, 255, 0)));
  engine->BackgroundImageDisplayType = TtwBackgroundDisplayType::dtTile;
  engine->BeginDoc();
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  for (const auto& [x, y] : {std::pair{5, 5}, {300, 400}, {590, 835}}) EXPECT_EQ(page.at(x, y), kGreen);
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// Assigning the field directly skips the check that SetOutputImageFormat makes, so the PNG setting
// reaches the writer, which must fall back to a lossless image. The second half goes through the
// setter and expects the error handler to be called at once, with no document open.
TEST_F(PdfImages, ItemsWithAFormatThePdfCannotWriteAreWrittenLosslessly) {
  engine->ImageSettings.OutputImageFormat = TtwOutputImageFormat::ifPNG;  // around the check
  engine->BeginDoc();
  engine->DrawImageRect({100, 100, 130, 130}, Solid(4, 4, RGB(255, 0, 0)));
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const auto rows = ListImages(Pdf());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].encoding, "image");
  std::string message;
  engine->OnErrorMessage = [&](TtwCustomDocumentEngine&, const std::exception& e) { message = e.what(); };
  engine->SetOutputImageFormat(TtwOutputImageFormat::ifGIF);
  EXPECT_EQ(message, "The PDF Engine does not support image format");
}

// The empty user password lets the tools open the file without being given one. Picture and mask
// must both survive encryption: pixels are 10 points wide here, so red spans 120 to 180 and (105,
// 105) falls on a hidden pixel.
TEST_F(PdfImages, EncryptedImagesDecrypt) {
  for (const auto format : {TtwOutputImageFormat::ifBMP, TtwOutputImageFormat::ifJPEG}) {
    engine->SetOutputImageFormat(format);
    engine->Encryption.SetEnabled(true);
    engine->Encryption.SetUserPassword("");
    engine->Encryption.SetOwnerPassword("owner");
    engine->ImageSettings.Transparent = true;
    engine->Brush.Color = RGB(0, 255, 0);
    TBitmap b = Solid(10, 10, RGB(0, 255, 0));
    for (int y = 2; y < 8; ++y)
      for (int x = 2; x < 8; ++x) b.SetPixel(x, y, RGB(255, 0, 0));
    engine->BeginDoc();
    engine->DrawImageRect({100, 100, 200, 200}, b);
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    const RenderedPage page(Pdf());
    // Red is compared loosely because of JPEG loss, but the masked point must be exactly white, so
    // the mask may not depend on the lossy colours.
    EXPECT_TRUE(Near(page.at(150, 150), kRed)) << page.at(150, 150);
    EXPECT_EQ(page.at(105, 105), kWhite);  // masked: the page shows
  }
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// JPEG pictures in the image table are written as they are, whatever the
// output format (drawing them into a bitmap would give only the fill).
TEST_F(PdfImages, JPEGPicturesAreWrittenAsTheyAre) {
  // CCITT4 is chosen because a redrawn picture would then be listed as ccitt. The width of 21 also
  // shows that the picture was not resampled to its placement, which is about 133 pixels wide at
  // screen resolution.
  const auto jpeg = EncodeJPEG(Solid(21, 13, RGB(255, 0, 0)), 95)->ToString();
  engine->SetOutputImageFormat(TtwOutputImageFormat::ifCCITT4);
  engine->BeginDoc();
  engine->DrawImageRect({100, 100, 200, 160}, TJPEGImage({jpeg.begin(), jpeg.end()}, 21, 13));
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const auto rows = ListImages(Pdf());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].encoding, "jpeg");
  EXPECT_EQ(rows[0].width, 21);
  EXPECT_TRUE(Near(RenderedPage(Pdf()).at(150, 130), kRed));
}

}  // namespace
}  // namespace qp::test

// The page background of the PDF engine: the background colour over the
// whole page, then the background picture through the "PI" pattern. The
// picture is written once, as the XObject /Img0, when the first page
// begins; its cell is the picture's size at screen resolution, placed by
// the display type (tiled over the page for dtTile).
#include <algorithm>
#include <cmath>

#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twPDFImageXObject.hpp"

namespace qp {

namespace {

using DT = TtwBackgroundDisplayType;

// The left column and the bottom row need no test: like dtTile, they end at offset 0 when the
// placement is chosen.
bool CentreRow(DT t) { return t == DT::dtCenterLeft || t == DT::dtCenter || t == DT::dtCenterRight; }
bool TopRow(DT t) { return t == DT::dtTopLeft || t == DT::dtTopCenter || t == DT::dtTopRight; }
bool CentreColumn(DT t) { return t == DT::dtTopCenter || t == DT::dtCenter || t == DT::dtBottomCenter; }
bool RightColumn(DT t) { return t == DT::dtTopRight || t == DT::dtCenterRight || t == DT::dtBottomRight; }

constexpr double kMaxBackgroundPixels = double(16 << 20);

}  // namespace

// Needs the open page and the content prologue already in place. If the picture gives no data,
// background_object_ stays -1: this page gets the colour alone and the next page tries again.
void TtwCustomPDFEngine::DrawPageBackground() {
  if (!page_info_) return;
  // Content units are default-space points scaled by the prologue's cm.
  const double kx = double(InputXRes) / kScreenPPI, ky = double(InputYRes) / kScreenPPI;
  // With InputXRes at twice kScreenPPI the prologue scales by 0.5 and kx is 2, so a page 600
  // points wide is written as 1200 and lands at 600 again.
  const double pw = page_info_->Width, ph = page_info_->Height;
  std::string d = "\r\nq\r\n" + FillColor(BackgroundColor) + " 0.0000 0.0000 " + F(pw * kx) + " " +
                  F(ph * ky) + " re f \r\n";
  const TGraphic* picture = BackgroundImage.get();
  if (picture && !picture->Empty()) {
    if (background_object_ < 0) {
      TtwPDFEncodedImage image;
      if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture)) {
        image = PassThroughJPEG(std::string(jpeg->Data().begin(), jpeg->Data().end()));
      } else if (const auto* source = dynamic_cast<const TBitmap*>(picture)) {
        int w = source->Width(), h = source->Height();
        const double pixels = double(w) * double(h);
        // Both sides shrink by the same factor: 8192 x 4096 is twice the limit, so scale is 0.7071
        // and the bitmap becomes 5792 x 2896. The lower bound of 1 keeps a very thin picture from
        // losing a side.
        if (pixels > kMaxBackgroundPixels) {
          const double scale = std::sqrt(kMaxBackgroundPixels / pixels);
          w = std::max(1, static_cast<int>(w * scale));
          h = std::max(1, static_cast<int>(h * scale));
        }
        TBitmap bmp(w, h);
        bmp.StretchDraw(*source, 0, 0, w, h);
        TtwImageSettings settings = ImageSettings;
        if (settings.OutputImageFormat != TtwOutputImageFormat::ifJPEG)
          settings.OutputImageFormat = TtwOutputImageFormat::ifBMP;
        image = EncodePDFImage(bmp, settings, Compression.Enabled, Compression.Level);
      }
      if (!image.Data.empty()) {
        // The number is taken only once there is data, because a number handed out must also be
        // written. The object waits in the page buffer until FinishPage writes it and records its
        // offset.
        const int object = AllocateObject();
        AppendPageObject(object, PDFImageXObject(object, "0", std::move(image),
                                                 [this](std::string& bytes, int n) {
                                                   TtwExtMemStream s(bytes);
                                                   EncryptStream(s, n);
                                                   bytes = s.ToString();
                                                 }));
        background_object_ = object;
        const DT type = BackgroundImageDisplayType;
        // The size comes from the picture, not from the reduced bitmap, so the pixel limit leaves
        // the placement alone. As y runs up, a 200-point picture on an 800-point page gets y 600
        // in the top row, 300 in the centre and 0 at the bottom.
        background_w_ = picture->Width() * PointFactor();
        background_h_ = picture->Height() * PointFactor();
        background_x_ = CentreColumn(type) ? pw / 2 - background_w_ / 2
                        : RightColumn(type) ? pw - background_w_
                                            : 0;
        background_y_ = CentreRow(type) ? ph / 2 - background_h_ / 2
                        : TopRow(type) ? ph - background_h_
                                       : 0;
      }
    }
    if (background_object_ >= 0) {
      // Without tiling the rectangle is exactly one cell, so the pattern shows once. PI is named
      // here before DoEndDoc registers it, which works because the resources are written after the
      // pages.
      const bool tile = BackgroundImageDisplayType == DT::dtTile;
      const double x = tile ? 0 : background_x_, y = tile ? 0 : background_y_;
      const double w = tile ? pw : background_w_, h = tile ? ph : background_h_;
      d += "/CSP cs /PI scn " + F(x * kx) + " " + F(y * ky) + " " + F(w * kx) + " " + F(h * ky) +
           " re f";
    }
  }
  AppendContent(d + "\r\nQ");
}

}  // namespace qp

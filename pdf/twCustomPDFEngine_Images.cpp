// Images of the PDF engine: image items become image XObjects written into
// the page object buffer, once per distinct placement variant, and are
// placed on the page with a transformation; image streams (JPEG data) are
// written as they are. An image with a frame gets its background and
// frame first.
//
// Sizes: an item with less than one pixel of display width or height is
// skipped. A bitmap drawn at a display size beyond its pixel budget (or
// with a side beyond the bitmap limit) is drawn at a reduced resolution
// that fits and placed at its full display size, so huge placements cost
// bounded memory.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "engine/twImageBitmap.hpp"
#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twPDFImageSettings.hpp"
#include "pdf/twPDFImageXObject.hpp"

namespace qp {

namespace {

// Pixels of a bitmap drawn at the display size: at most four times the
// picture's own (stretching adds no detail) and never below a floor that
// keeps small pictures crisp, nor above the hard limit.
constexpr double kMinPixelBudget = double(std::size_t{1} << 20);
constexpr double kMaxImagePixels = double(std::size_t{16} << 20);

double PixelBudget(const TGraphic& picture) {
  return std::clamp(4.0 * picture.Width() * picture.Height(), kMinPixelBudget, kMaxImagePixels);
}

bool ClearPen(const TPen& pen) { return pen.Style == TPenStyle::psClear; }

// Pixel size of a display size: false when below one pixel or not finite.
bool PixelSize(double w, double h, int& pw, int& ph, double budget = kMaxImagePixels) {
  const double rw = std::round(w), rh = std::round(h);
  if (!(rw >= 1 && rh >= 1) || !std::isfinite(rw) || !std::isfinite(rh)) return false;
  double scale = 1;
  scale = std::min(scale, TBitmap::kMaxSide / rw);
  scale = std::min(scale, TBitmap::kMaxSide / rh);
  if (rw * rh > budget) scale = std::min(scale, std::sqrt(budget / (rw * rh)));
  if (!std::isfinite(scale)) return false;
  pw = std::max(1, static_cast<int>(std::floor(rw * scale)));
  ph = std::max(1, static_cast<int>(std::floor(rh * scale)));
  return true;
}

// The pixels a bitmap placed at a display size (screen pixels) keeps: its
// own where they are finer than the screen, down to the images' resolution
// (`dpi`); a picture coarser than the screen is drawn at the screen's.
std::pair<double, double> PlacedPixels(double w, double h, const TGraphic& picture, int dpi) {
  const double k = dpi > 0 ? static_cast<double>(dpi) / kScreenPPI : 1.0;
  const auto axis = [k](double display, int own) { return std::min(display * k, std::max<double>(own, display)); };
  return {axis(w, picture.Width()), axis(h, picture.Height())};
}

// The bitmap written for a picture: its pixels stretched to (w, h) on the
// item's brush colour; pictures that are not bitmaps leave the fill only.
TBitmap DrawPicture(const TGraphic& picture, int w, int h, const TtwImageSettings& settings,
                    TColor brushColor) {
  TPixelFormat format = settings.ImagePixelFormat;
  const auto out = settings.OutputImageFormat;
  if (out == TtwOutputImageFormat::ifCCITT3 || out == TtwOutputImageFormat::ifCCITT4)
    format = TPixelFormat::pf1bit;
  const TColor fill = brushColor & 0xFFFFFF;
  TBitmap bmp(w, h, format);
  bmp.Fill(fill);
  if (const auto* source = dynamic_cast<const TBitmap*>(&picture)) {
    if (source->Width() == w && source->Height() == h)
      bmp.Draw(*source, 0, 0);
    else
      bmp.StretchDraw(*source, 0, 0, w, h);
  }
  return bmp;
}

std::string ImageName(int index, std::size_t variant) {
  // The separator keeps image 1 variant 12 apart from image 11 variant 2.
  return std::to_string(index) + "_" + std::to_string(variant);
}

}  // namespace

bool TtwCustomPDFEngine::SupportsImageFormat(TtwOutputImageFormat format, std::string& message) {
  switch (format) {
    case TtwOutputImageFormat::ifBMP:
    case TtwOutputImageFormat::ifJPEG:
    case TtwOutputImageFormat::ifCCITT3:
    case TtwOutputImageFormat::ifCCITT4:
      return true;
    default:
      message = "The PDF Engine does not support image format";
      return false;
  }
}

std::string TtwCustomPDFEngine::ImageXObjectName(TtwImageItem& item) {
  const int k = item.ImageIndex;
  if (k < 0 || k >= ImageCount()) return {};
  const TGraphic* picture = GetImage(k);
  if (!picture || picture->Empty()) return {};
  TtwImagePlacement placement;
  placement.Settings = item.ImageSettings;
  // An item that carries a format this engine cannot write (set around
  // SetOutputImageFormat) is written losslessly instead of being lost.
  std::string unused;
  if (!SupportsImageFormat(placement.Settings.OutputImageFormat, unused))
    placement.Settings.OutputImageFormat = TtwOutputImageFormat::ifBMP;
  placement.SourceWidth = picture->Width();
  placement.SourceHeight = picture->Height();
  placement.DisplayWidth = item.Width;
  placement.DisplayHeight = item.Height;
  const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture);
  // JPEG pictures are written as they are; bitmaps at the display size
  // unless the format places pictures at their own size, or the picture's
  // own resolution sets its display size (use source DPI): then its pixels
  // are kept, so a picture made at 300 dpi stays 300 dpi on the page.
  placement.SizeMatters =
      !jpeg && !HasCapability(capScalesPictures) && !item.ImageSettings.UseSourceDPI;
  if (image_table_.size() <= static_cast<std::size_t>(k)) image_table_.resize(static_cast<std::size_t>(k) + 1);
  auto& variants = image_table_[static_cast<std::size_t>(k)];
  const int found = FindImageVariant(variants, placement);
  if (found >= 0) return ImageName(k, static_cast<std::size_t>(found));

  const TtwPDFStreamEncryptor encrypt = [this](std::string& bytes, int object) {
    TtwExtMemStream s(bytes);
    EncryptStream(s, object);
    bytes = s.ToString();
  };
  TtwPDFEncodedImage image;
  TtwPDFEncodedImage mask;
  if (jpeg) {
    image = PassThroughJPEG(std::string(jpeg->Data().begin(), jpeg->Data().end()));
  } else {
    int w = 0, h = 0;
    if (placement.SizeMatters) {
      const auto [dw, dh] = PlacedPixels(item.Width, item.Height, *picture, item.ImageSettings.SourceDPI);
      if (!PixelSize(dw, dh, w, h, PixelBudget(*picture))) return {};
    } else if (!PixelSize(picture->Width(), picture->Height(), w, h)) {
      return {};
    }
    TBitmap bmp = DrawPicture(*picture, w, h, placement.Settings, item.Brush.Color);
    if (item.ImageSettings.Transparent) {
      mask = ColorKeyMask(bmp, item.Brush.Color, Compression.Enabled, Compression.Level);
      if (!mask.Data.empty()) FillUnderColorKey(bmp, item.Brush.Color);
    }
    image = EncodePDFImage(bmp, placement.Settings, Compression.Enabled, Compression.Level,
                           [this](const TBitmap& b, TtwOutputImageFormat f) { return EncodeCCITT(b, f); });
  }
  const std::string name = ImageName(k, variants.size());
  const int object = AllocateObject();
  int maskObject = 0;
  if (!mask.Data.empty()) {
    maskObject = AllocateObject();
    image.Extra = "/Mask " + Ref(maskObject);
  }
  AppendPageObject(object, PDFImageXObject(object, name, std::move(image), encrypt));
  if (maskObject) AppendPageObject(maskObject, PDFImageMaskXObject(maskObject, std::move(mask), encrypt));
  variants.push_back(MakeImageVariant(placement, object));
  return name;
}

void TtwCustomPDFEngine::PlaceImage(const TtwImageItem& item, const std::string& name) {
  const double w = W(item.Width), h = H(item.Height);
  const int angle = item.ImageSettings.Angle % 360;
  if (angle == 0) {
    AppendContent("\r\nq\r\n" + F(w) + " 0 0 " + F(h) + " " + F(X(item.X)) + " " +
                  F(Y(item.Y + item.Height)) + " cm\r\n/Img" + name + " Do\r\nQ");
    return;
  }
  // Rotated counter-clockwise about the top-left corner.
  const double a = angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  AppendContent("\r\nq 1 0 0 1 " + F(X(item.X)) + " " + F(Y(item.Y)) + " cm\r\n" + F(c) + " " +
                F(s) + " " + F(-s) + " " + F(c) + " 0 0 cm\r\n" + F(w) + " 0 0 " + F(h) + " 0 " +
                F(-h) + " cm\r\n/Img" + name + " Do\r\nQ");
}

void TtwCustomPDFEngine::DrawImageFrame(const TtwImageItem& item) {
  const double a = (item.ImageSettings.Angle % 360) * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const auto corner = [&](double dx, double dy) {
    return P(item.X + dx * c + dy * s, item.Y - dx * s + dy * c);
  };
  const std::string tl = corner(0, 0), tr = corner(item.Width, 0),
                    br = corner(item.Width, item.Height), bl = corner(0, item.Height);
  const std::string rect = tl + " m " + tr + " l " + br + " l " + bl + " l h";
  // The background shows through transparent pixels, so it is only drawn
  // under opaque images (a transparent image's brush is its key colour).
  if (item.Brush.Style != TBrushStyle::bsClear && !item.ImageSettings.Transparent)
    AppendContent("\r\nq\r\n" + BrushFill(&item.Brush) + "\r\n" + rect + "\r\nf\r\nQ");
  if (ClearPen(item.Pen)) return;
  const TtwFrame& f = item.Frame;
  if (!(f.DrawLeft || f.DrawTop || f.DrawRight || f.DrawBottom)) return;
  std::string d = "\r\nq\r\n" + PenSettings(item.Pen);
  if (f.DrawLeft && f.DrawTop && f.DrawRight && f.DrawBottom) {
    d += "\r\n" + rect + "\r\nS\r\nQ";
  } else {
    if (f.DrawTop) d += "\r\n" + tl + " m " + tr + " l";
    if (f.DrawRight) d += "\r\n" + tr + " m " + br + " l";
    if (f.DrawBottom) d += "\r\n" + br + " m " + bl + " l";
    if (f.DrawLeft) d += "\r\n" + bl + " m " + tl + " l";
    d += "\r\nS\r\nQ";
  }
  AppendContent(d);
}

void TtwCustomPDFEngine::RenderImage(TtwImageItem& item) {
  if (!(ItemsToRender & irImage)) return;
  int w = 0, h = 0;
  if (!PixelSize(item.Width, item.Height, w, h)) return;
  const std::string name = ImageXObjectName(item);
  if (name.empty()) return;
  if (item.ImageSettings.DrawFrame) DrawImageFrame(item);
  PlaceImage(item, name);
}

void TtwCustomPDFEngine::RenderImageStream(TtwImageStream& item) {
  if (!(ItemsToRender & irImage)) return;
  int w = 0, h = 0;
  if (!PixelSize(item.Width, item.Height, w, h)) return;
  const int k = item.ImageIndex;
  if (k < 0) return;
  TtwPDFEncodedImage image = PassThroughJPEG(item.Stream.ToString());
  TtwImagePlacement placement;
  placement.Settings = item.ImageSettings;
  placement.SourceWidth = image.Width;
  placement.SourceHeight = image.Height;
  placement.DisplayWidth = item.Width;
  placement.DisplayHeight = item.Height;
  placement.SizeMatters = false;
  if (image_table_.size() <= static_cast<std::size_t>(k)) image_table_.resize(static_cast<std::size_t>(k) + 1);
  auto& variants = image_table_[static_cast<std::size_t>(k)];
  int found = FindImageVariant(variants, placement);
  if (found < 0) {
    const TtwPDFStreamEncryptor encrypt = [this](std::string& bytes, int object) {
      TtwExtMemStream s(bytes);
      EncryptStream(s, object);
      bytes = s.ToString();
    };
    found = static_cast<int>(variants.size());
    const int object = AllocateObject();
    AppendPageObject(object, PDFImageXObject(object, ImageName(k, variants.size()), std::move(image), encrypt));
    variants.push_back(MakeImageVariant(placement, object));
  }
  const std::string name = ImageName(k, static_cast<std::size_t>(found));
  if (item.ImageSettings.DrawFrame) DrawImageFrame(item);
  PlaceImage(item, name);
}

std::string TtwCustomPDFEngine::XObjectResourceEntries() const {
  std::string out;
  for (std::size_t k = 0; k < image_table_.size(); ++k)
    for (std::size_t v = 0; v < image_table_[k].size(); ++v)
      out += "/Img" + ImageName(static_cast<int>(k), v) + " " + Ref(image_table_[k][v].ObjectNumber);
  return out;
}

}  // namespace qp

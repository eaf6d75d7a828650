// Pictures of the SVG engine: image items become `image` elements that
// refer to JPEG or PNG files written beside the page, once per picture and
// variant (format, quality, pixel format, transparency, pixel size), so a
// picture drawn on several pages is one file. JPEG pictures and image
// streams are written as they are. A transparent picture is always a PNG
// whose transparent colour is the item's brush colour; an opaque PNG gets a
// transparent colour the picture does not use.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "engine/twImageBitmap.hpp"
#include "engine/twJPEGEncoder.hpp"
#include "engine/twPNGEncoder.hpp"
#include "engines/twSVGEngine.hpp"
#include "platform/log/logger.hpp"

namespace qp {

namespace {

std::string_view Bytes(const TtwExtMemStream& s) {
  return {reinterpret_cast<const char*>(s.Memory()), s.Bytes().size()};
}

// A colour the bitmap does not use (white when every candidate is used).
TColor UnusedColor(const TBitmap& bmp) {
  static constexpr TColor kCandidates[] = {0xFEFFFE, 0x01FE01, 0xFE01FE, 0x010203, 0x7F7E7D};
  const auto pixels = bmp.Pixels();
  for (const TColor c : kCandidates)
    if (std::find(pixels.begin(), pixels.end(), c) == pixels.end()) return c;
  return clWhite;
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

std::string TtwSVGEngine::WritePicture(std::string_view suffix, std::string_view bytes) {
  std::filesystem::path name;
  for (;;) {
    name = FileName();
    name += "_" + std::to_string(picture_counter_++);
    name += suffix;
    std::error_code ec;
    if (!KeepExistingFiles || !std::filesystem::exists(std::filesystem::symlink_status(name, ec))) break;
  }
  TtwStream& file = CreateOutputFile(name);
  file.WriteBuffer(bytes.data(), bytes.size());
  return name.filename().string();
}

void TtwSVGEngine::PlacePicture(const TtwImageItem& item, const std::string& file) {
  const int angle = ((item.ImageSettings.Angle % 360) + 360) % 360;
  std::string s = "<image x=\"" + Number(item.X) + "\" y=\"" + Number(item.Y) + "\" width=\"" +
                  Number(item.Width) + "\" height=\"" + Number(item.Height) +
                  "\" preserveAspectRatio=\"none\"";
  // Turned counter-clockwise about the top-left corner.
  if (angle != 0)
    s += " transform=\"rotate(" + Number(-angle) + " " + Number(item.X) + " " + Number(item.Y) + ")\"";
  Append(s + " xlink:href=\"" + EscapeXML(EscapeURI(file, true)) + "\"/>\r\n");
}

void TtwSVGEngine::DrawImageFrame(const TtwImageItem& item) {
  const double a = (item.ImageSettings.Angle % 360) * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const auto corner = [&](double dx, double dy) {
    return TtwPoint{item.X + dx * c + dy * s, item.Y - dx * s + dy * c};
  };
  const TtwPoint tl = corner(0, 0), tr = corner(item.Width, 0), br = corner(item.Width, item.Height),
                 bl = corner(0, item.Height);
  const TPen clear{clBlack, 0, TPenStyle::psClear};
  // The background shows through transparent pixels, so it is only drawn
  // under opaque pictures (a transparent picture's brush is its key colour).
  if (item.Brush.Style != TBrushStyle::bsClear && !item.ImageSettings.Transparent)
    RenderPolygon({tl, tr, br, bl}, 4, true, clear, &item.Brush);
  const TtwFrame& f = item.Frame;
  if (f.DrawTop) RenderLine(item.Pen, tl.X, tl.Y, tr.X, tr.Y);
  if (f.DrawRight) RenderLine(item.Pen, tr.X, tr.Y, br.X, br.Y);
  if (f.DrawBottom) RenderLine(item.Pen, br.X, br.Y, bl.X, bl.Y);
  if (f.DrawLeft) RenderLine(item.Pen, bl.X, bl.Y, tl.X, tl.Y);
}

void TtwSVGEngine::RenderImage(TtwImageItem& item) {
  if (!(ItemsToRender & irImage) || !out_) return;
  if (!Finite(item.X) || !Finite(item.Y) || !(item.Width > 0) || !(item.Height > 0) ||
      !Finite(item.Width) || !Finite(item.Height))
    return;
  const int k = item.ImageIndex;
  const TGraphic* picture = GetImage(k);
  if (!picture || picture->Empty()) return;

  TtwImageSettings settings = item.ImageSettings;
  std::string unused;
  // A format this engine cannot write (set around SetOutputImageFormat)
  // becomes the lossless one.
  if (!SupportsImageFormat(settings.OutputImageFormat, unused))
    settings.OutputImageFormat = TtwOutputImageFormat::ifPNG;
  if (settings.Transparent) settings.OutputImageFormat = TtwOutputImageFormat::ifPNG;
  const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture);
  const bool own_size = HasCapability(capScalesPictures) && !settings.UseSourceDPI;
  const int pw = jpeg || own_size ? picture->Width() : static_cast<int>(std::lround(std::min(item.Width, 1e9)));
  const int ph = jpeg || own_size ? picture->Height() : static_cast<int>(std::lround(std::min(item.Height, 1e9)));
  if (pw < 1 || ph < 1 || pw > TBitmap::kMaxSide || ph > TBitmap::kMaxSide ||
      static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) > TBitmap::kMaxPixels) {
    log::warning("SVG: a picture of " + std::to_string(pw) + " x " + std::to_string(ph) +
                 " pixels is beyond the bitmap limits and left out");
    return;
  }

  if (static_cast<std::size_t>(k) >= variants_.size()) variants_.resize(static_cast<std::size_t>(k) + 1);
  auto& variants = variants_[static_cast<std::size_t>(k)];
  const TColor brush = item.Brush.Color & 0xFFFFFF;
  const TtwSVGImageSettings* found = nullptr;
  for (const auto& v : variants) {
    if (jpeg) {
      found = &v;
      break;
    }
    if (v.OutputImageFormat != settings.OutputImageFormat) continue;
    if (v.OutputImageFormat == TtwOutputImageFormat::ifJPEG && v.JPEGQuality != settings.JPEGQuality) continue;
    if (v.ImagePixelFormat != settings.ImagePixelFormat || v.Transparent != settings.Transparent) continue;
    if (v.Transparent && v.KeyColor != brush) continue;
    if (v.PixelWidth != pw || v.PixelHeight != ph) continue;
    found = &v;
    break;
  }

  if (!found) {
    TtwSVGImageSettings v;
    static_cast<TtwImageSettings&>(v) = settings;
    v.DispWidth = item.Box.Right - item.Box.Left;
    v.DispHeight = item.Box.Bottom - item.Box.Top;
    v.ImageWidth = item.Width;
    v.ImageHeight = item.Height;
    v.PixelWidth = pw;
    v.PixelHeight = ph;
    if (jpeg) {
      v.FileName = WritePicture("_I.jpg", std::string_view(reinterpret_cast<const char*>(jpeg->Data().data()),
                                                            jpeg->Data().size()));
    } else {
      TtwImageItem sized = item;
      sized.ImageSettings = settings;
      const TBitmap bmp = BuildImageBitmap(sized, *picture, HasCapability(capScalesPictures));
      if (bmp.Empty()) return;
      if (settings.OutputImageFormat == TtwOutputImageFormat::ifPNG) {
        v.KeyColor = bmp.Transparent ? (bmp.TransparentColor & 0xFFFFFF) : UnusedColor(bmp);
        v.FileName = WritePicture("_I.png", Bytes(*EncodePNG(bmp, v.KeyColor)));
      } else {
        v.FileName = WritePicture("_I.jpg", Bytes(*EncodeJPEG(bmp, settings.JPEGQuality)));
      }
    }
    variants.push_back(std::move(v));
    found = &variants.back();
  }
  if (item.ImageSettings.DrawFrame) DrawImageFrame(item);
  PlacePicture(item, found->FileName);
}

void TtwSVGEngine::RenderImageStream(TtwImageStream& item) {
  if (!(ItemsToRender & irImage) || !out_) return;
  if (!Finite(item.X) || !Finite(item.Y) || !(item.Width > 0) || !(item.Height > 0)) return;
  if (item.Stream.Size() <= 0) return;
  // The caller's data is already a JPEG picture: written as it is.
  const std::string file = WritePicture("_I.jpg", Bytes(item.Stream));
  if (item.ImageSettings.DrawFrame) DrawImageFrame(item);
  PlacePicture(item, file);
}

void TtwSVGEngine::RenderBitmap(const TBitmap& bitmap, double x, double y) {
  if (!out_ || bitmap.Empty() || !Finite(x) || !Finite(y)) return;
  std::string file;
  if (bitmap.Transparent)
    file = WritePicture("_S.png", Bytes(*EncodePNG(bitmap, bitmap.TransparentColor & 0xFFFFFF)));
  else
    file = WritePicture("_S.jpg", Bytes(*EncodeJPEG(bitmap, 100)));
  Append("<image x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(bitmap.Width()) +
         "\" height=\"" + Number(bitmap.Height()) + "\" preserveAspectRatio=\"none\" xlink:href=\"" +
         EscapeXML(EscapeURI(file, true)) + "\"/>\r\n");
}

}  // namespace qp

// Image encodings by picture kind.
#include "cli/convert_images.hpp"

#include "engine/twBitmap.hpp"
#include "engine/twCustomDocumentEngine.hpp"

namespace qp::cli {

namespace {

// Chooses how each bitmap on the engine's current page is encoded, judging by its pixels. The
// page's items and its text list go through the same steps: find the bitmap of an image item,
// classify it, then write encoding, JPEG quality and pixel format into the item's ImageSettings.
// One pixel with unequal channels settles on colour at once; a bitmap of pure black and white, or
// with no pixels, counts as mono.
PictureKind kind_of(const TBitmap& bitmap) {
  bool gray = true;
  for (TColor c : bitmap.Pixels()) {
    const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (r != g || g != b) return PictureKind::Color;
    if (r != 0 && r != 255) gray = false;
  }
  return gray ? PictureKind::Mono : PictureKind::Gray;
}

TtwOutputImageFormat format_of(ImageEncoding e) {
  switch (e) {
    case ImageEncoding::Jpeg: return TtwOutputImageFormat::ifJPEG;
    case ImageEncoding::Ccitt3: return TtwOutputImageFormat::ifCCITT3;
    case ImageEncoding::Ccitt4: return TtwOutputImageFormat::ifCCITT4;
    case ImageEncoding::Flate: break;
  }
  return TtwOutputImageFormat::ifBMP;
}

void apply(TtwCustomDocumentEngine& engine, TtwItemList& items, const ConvertOptions& o) {
  for (auto& item : items) {
    auto* image = dynamic_cast<TtwImageItem*>(item.get());
    // Items that are also a TtwImageStream keep the settings they have.
    if (!image || dynamic_cast<TtwImageStream*>(item.get())) continue;
    const auto* bitmap = dynamic_cast<const TBitmap*>(engine.GetImage(image->ImageIndex));
    if (!bitmap) continue;
    ImageEncoding e = o.color_images;
    TPixelFormat pixels = TPixelFormat::pf24bit;
    switch (kind_of(*bitmap)) {
      case PictureKind::Color: break;
      case PictureKind::Gray:
        e = o.gray_images;
        pixels = TPixelFormat::pf8bit;
        break;
      case PictureKind::Mono:
        e = o.mono_images;
        pixels = TPixelFormat::pf1bit;
        break;
    }
    image->ImageSettings.OutputImageFormat = format_of(e);
    image->ImageSettings.JPEGQuality = o.jpeg_quality;
    // CCITT needs one bit per pixel; the other encodings keep full colour.
    image->ImageSettings.ImagePixelFormat =
        (e == ImageEncoding::Ccitt3 || e == ImageEncoding::Ccitt4) ? pixels : TPixelFormat::pf24bit;
  }
}

}  // namespace

void apply_image_encodings(TtwCustomDocumentEngine& engine, const ConvertOptions& options) {
  apply(engine, engine.CurrentItems(), options);
  apply(engine, engine.CurrentTextList(), options);
}

}  // namespace qp::cli

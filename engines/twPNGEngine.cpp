/*
 * Writes each page as a PNG, row by row as the bands are rendered. The header, with colour kind,
 * pixel density and transparent colour, is fixed before the writer is made. Each pixel is then
 * spread into the samples of that kind, and the document's properties follow as text entries when
 * the writer finishes.
 */
#include "engines/twPNGEngine.hpp"

#include <algorithm>
#include <vector>

#include "engine/twPNGEncoder.hpp"

namespace qp {

namespace {

// The rights notice every file carries.
constexpr char16_t kRightsNotice[] = u"Rights reserved by the document's author";

// Plain average, rounded down, without brightness weights: pure red (255, 0, 0) becomes 85.
std::uint8_t Grey(TColor c) {
  return static_cast<std::uint8_t>((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
}

// ctRGB leaves the switch and shares the final return, which also catches values outside the
// enumeration.
TtwPNGColorKind KindOf(TtwPNGColorType t) {
  switch (t) {
    case TtwPNGColorType::ctGrayscale: return TtwPNGColorKind::Gray;
    case TtwPNGColorType::ctRGBA: return TtwPNGColorKind::RGBA;
    case TtwPNGColorType::ctGrayAlpha: return TtwPNGColorKind::GrayAlpha;
    case TtwPNGColorType::ctRGB: break;
  }
  return TtwPNGColorKind::RGB;
}

}  // namespace

// 50 percent is stored as 127 and reads back as 49, since both conversions round down. 1 percent
// gives 2, so only 0 percent yields the byte that PixelAlpha takes as not set.
void TtwPNGTransparency::SetImageAlpha(int percent) {
  alpha_ = static_cast<std::uint8_t>(std::clamp(percent, 0, 100) * 255 / 100);
}

TtwPNGEngine::TtwPNGEngine() {
  FileExtension = "png";
  FileDescription = "Portable Network Graphics";
}

std::uint8_t TtwPNGEngine::PixelAlpha(TColor c) const {
  if (!Transparency.Enabled()) return 255;
  // Only the low 24 bits are compared, so a flag in the high byte of either colour does not
  // prevent a match.
  if ((c & 0xFFFFFF) == (Transparency.TransColor & 0xFFFFFF)) return 0;
  return Transparency.AlphaByte() == 0 ? 255 : Transparency.AlphaByte();
}

void TtwPNGEngine::DoEndPage() {
  TtwCustomGraphicsEngine::DoEndPage();
  const mfp::RenderOptions picture = PictureOptions();
  TtwPNGHeader header;
  header.Width = picture.width;
  header.Height = picture.height;
  header.Kind = KindOf(ColorType);
  header.Physical = PixelDimensions.Enabled;
  header.XPixelsPerUnit = PixelDimensions.XPixelsPerUnit;
  header.YPixelsPerUnit = PixelDimensions.YPixelsPerUnit;
  // PNG knows two units for the density: 1 is the metre, 0 leaves it unknown so that only the
  // ratio of the two values counts.
  header.Unit = PixelDimensions.UnitSpecifier == TtwPNGUnitSpecifier::usMeter ? 1 : 0;
  header.Transparent = Transparency.Enabled();
  const TColor t = Transparency.TransColor;
  // The transparent colour passes through the same averaging as the pixels; otherwise its sample
  // would not match theirs.
  if (header.Kind == TtwPNGColorKind::Gray) {
    header.TransparentSamples[0] = Grey(t);
  } else {
    header.TransparentSamples[0] = GetRValue(t);
    header.TransparentSamples[1] = GetGValue(t);
    header.TransparentSamples[2] = GetBValue(t);
  }

  TtwStream& out = OpenPageStream(CurrentPage());
  TtwPNGWriter png(out, header);
  // Sized for exactly one row of the chosen kind; the loop below must write the same number of
  // samples per pixel or it would run past the end.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) *
                                static_cast<std::size_t>(PNGSamplesPerPixel(header.Kind)));
  RenderPictureRows([&](int, const TBitmap& band) {
    for (int y = 0; y < band.Height(); ++y) {
      std::size_t i = 0;
      for (TColor c : band.Row(y)) {
        switch (header.Kind) {
          case TtwPNGColorKind::Gray: row[i++] = Grey(c); break;
          case TtwPNGColorKind::GrayAlpha:
            row[i++] = Grey(c);
            row[i++] = PixelAlpha(c);
            break;
          case TtwPNGColorKind::RGB:
          case TtwPNGColorKind::RGBA:
            row[i++] = GetRValue(c);
            row[i++] = GetGValue(c);
            row[i++] = GetBValue(c);
            if (header.Kind == TtwPNGColorKind::RGBA) row[i++] = PixelAlpha(c);
            break;
        }
      }
      png.WriteRow(row);
    }
  });
  // Must follow the last row, as it completes the file.
  png.Finish({{"Title", DocInfo.Title},
              {"Author", DocInfo.Author},
              {"Software", DocInfo.Creator},
              {"Copyright", kRightsNotice},
              {"Description", DocInfo.Subject},
              {"Comment", DocInfo.Keywords}});
}

}  // namespace qp

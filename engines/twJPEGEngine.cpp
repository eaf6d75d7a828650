/*
 * Encodes each page as a JPEG while it is being rendered. The writer gets the picture's size and
 * options first, then one reduced row at a time from the bands, top to bottom, and Finish after
 * the last row. One row buffer is reused throughout.
 */
#include "engines/twJPEGEngine.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/twJPEGEncoder.hpp"
#include "engines/twPixelReducer.hpp"

namespace qp {

TtwJPEGEngine::TtwJPEGEngine() {
  FileExtension = "jpg";
  FileDescription = "JPEG File Interchange Format";
}

void TtwJPEGEngine::SetQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

void TtwJPEGEngine::DoEndPage() {
  TtwCustomGraphicsEngine::DoEndPage();
  const mfp::RenderOptions picture = PictureOptions();
  TtwPixelReducer reducer(PixelFormat, Monochrome);
  // One-bit colours are pure black or white with equal channels, so a single sample, taken from
  // red below, is enough.
  const bool grey = reducer.Format() == TPixelFormat::pf1bit;
  TtwJPEGWriter::Options o;
  o.Width = picture.width;
  o.Height = picture.height;
  o.Grey = grey;
  o.Quality = quality_;
  o.Progressive = ProgressiveEncoding;
  // The density grows with the scale, so ScaleX = 2 gives twice the pixels at twice the density
  // and the same physical width.
  o.XDensity = static_cast<int>(std::lround(kScreenPPI * ScaleX));
  o.YDensity = static_cast<int>(std::lround(kScreenPPI * ScaleY));
  TtwStream& out = OpenPageStream(CurrentPage());
  TtwJPEGWriter jpeg(out, o);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * (grey ? 1 : 3));
  RenderPictureRows([&](int, const TBitmap& band) {
    for (int y = 0; y < band.Height(); ++y) {
      std::size_t i = 0;
      for (TColor c : band.Row(y)) {
        c = reducer.Reduce(c);
        if (grey) {
          row[i++] = GetRValue(c);
        } else {
          row[i++] = GetRValue(c);
          row[i++] = GetGValue(c);
          row[i++] = GetBValue(c);
        }
      }
      jpeg.WriteRow(row);
    }
  });
  jpeg.Finish();
}

}  // namespace qp

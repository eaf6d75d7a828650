/*
 * Turns each finished page into a GIF built whole in memory. The rendered bands are joined in one
 * bitmap, one-bit and 4-bit formats are mapped to their palette, and the result is encoded and
 * written at once. The stream is opened only after encoding, so a failure before that writes
 * nothing for the page.
 */
#include "engines/twGIFEngine.hpp"

#include <string>

#include "engine/twGIFEncoder.hpp"
#include "engines/twPixelReducer.hpp"
#include "platform/error.hpp"

namespace qp {

TtwGIFEngine::TtwGIFEngine() {
  FileExtension = "gif";
  FileDescription = "Graphics Interchange Format";
}

void TtwGIFEngine::DoEndPage() {
  TtwCustomGraphicsEngine::DoEndPage();
  // The picture is put together from its bands: the colour reduction
  // needs all of it, but the renderer need not hold it twice.
  const mfp::RenderOptions o = PictureOptions();
  // Widened before multiplying: two sides of 65535 give 4294836225, too much for an int.
  if (static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.height) > TBitmap::kMaxPixels)
    throw OverLimit("a GIF picture of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                    " pixels is more than a picture may hold");
  TBitmap picture(o.width, o.height);
  RenderPictureRows([&picture](int first, const TBitmap& band) { picture.Draw(band, 0, first); });
  TtwPixelReducer reducer(PixelFormat, Monochrome);
  if (reducer.Format() == TPixelFormat::pf1bit || reducer.Format() == TPixelFormat::pf4bit) {
    // Mapping comes first, so each pixel already equals a palette entry when the format and
    // palette are set.
    for (int y = 0; y < picture.Height(); ++y)
      for (TColor& c : picture.Row(y)) c = reducer.Reduce(c);
    picture.SetPixelFormat(reducer.Format());
    picture.SetPalette(reducer.Palette());
  }
  const auto gif = EncodeGIF(picture);
  TtwStream& out = OpenPageStream(CurrentPage());
  const auto bytes = gif->Bytes();
  out.WriteBuffer(bytes.data(), bytes.size());
}

}  // namespace qp

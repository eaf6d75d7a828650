#include "engines/twGIFEngine.hpp"

#include "engine/twGIFEncoder.hpp"
#include "engines/twPixelReducer.hpp"

namespace qp {

TtwGIFEngine::TtwGIFEngine() {
  FileExtension = "gif";
  FileDescription = "Graphics Interchange Format";
}

void TtwGIFEngine::DoEndPage() {
  TtwCustomGraphicsEngine::DoEndPage();
  TBitmap picture = RenderPicture();
  TtwPixelReducer reducer(PixelFormat, Monochrome);
  if (reducer.Format() == TPixelFormat::pf1bit || reducer.Format() == TPixelFormat::pf4bit) {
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

#pragma once
// GIF writer over giflib: one image of at most 256 colours.
//
// Palette: a bitmap with its own palette whose pixels all appear in it is
// written with that palette; otherwise, when the picture has at most 256
// distinct colours they become the palette exactly (in order of first
// appearance); a picture with more colours is reduced to 256 by giflib's
// median-cut quantiser. A transparent bitmap whose transparent colour is in
// the palette gets that entry as the GIF's transparent index.
#include <memory>

#include "engine/twBitmap.hpp"
#include "engine/twExtMemStream.hpp"

namespace qp {

// Throws TtwException for an empty bitmap or when giflib fails.
std::unique_ptr<TtwExtMemStream> EncodeGIF(const TBitmap& bitmap);

// The JPEG/GIF hook of the raster formats: a JPEG at `quality` when jpeg
// is true, a GIF otherwise. A JPEG of a bitmap one row high is written two
// rows high (the row repeated).
std::unique_ptr<TtwExtMemStream> EncodeJPEGOrGIF(const TBitmap& bitmap, bool jpeg, int quality);

}  // namespace qp

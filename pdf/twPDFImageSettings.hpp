#pragma once
// Reuse of image XObjects: whether a new placement of a picture can use a
// variant already written (TtwPDFImageSettings, declared with the writer).
#include <vector>

#include "engine/twSettings.hpp"

namespace qp {

struct TtwPDFImageSettings;

// What a placement of a picture asks for.
struct TtwImagePlacement {
  TtwImageSettings Settings;
  int SourceWidth = 0, SourceHeight = 0;       // the picture's pixel size
  double DisplayWidth = 0, DisplayHeight = 0;  // engine units
  // Whether the picture is drawn at the display size (the bitmap then
  // depends on it); otherwise it keeps its own size.
  bool SizeMatters = true;
};

// Whether a placement can use a variant's XObject: same output format,
// JPEG quality (for JPEG), pixel format, source resolution, placement
// flags and source size; and, when the picture is drawn at the display
// size, the same display size in whole pixels. The rotation angle and the
// frame are applied when the XObject is placed and make no new variant.
bool SameImageVariant(const TtwPDFImageSettings& variant, const TtwImagePlacement& placement);

// Index of the first matching variant, or -1.
int FindImageVariant(const std::vector<TtwPDFImageSettings>& variants,
                     const TtwImagePlacement& placement);

// The variant record of a placement written as object `objectNumber`.
TtwPDFImageSettings MakeImageVariant(const TtwImagePlacement& placement, int objectNumber);

}  // namespace qp

/*
 * Lets a new placement of a picture share an image object already written: FindImageVariant
 * searches the recorded variants, and after a -1 MakeImageVariant builds the record that later
 * searches compare with.
 */
#include "pdf/twPDFImageSettings.hpp"

#include <cmath>
#include <cstddef>

#include "pdf/twCustomPDFEngine.hpp"

namespace qp {

namespace {

// Sizes are rounded to whole pixels before drawing; NaN never matches.
bool SamePixels(double a, double b) { return std::round(a) == std::round(b); }

}  // namespace

bool SameImageVariant(const TtwPDFImageSettings& v, const TtwImagePlacement& p) {
  const TtwImageSettings& s = p.Settings;
  if (s.OutputImageFormat != v.OutputImageFormat) return false;
  // Quality counts only for JPEG output; for other formats two placements with qualities 60 and 80
  // still match.
  if (s.OutputImageFormat == TtwOutputImageFormat::ifJPEG && s.JPEGQuality != v.JPEGQuality)
    return false;
  if (s.ImagePixelFormat != v.ImagePixelFormat || s.SourceDPI != v.SourceDPI) return false;
  if (s.Center != v.Center || s.UseSourceDPI != v.UseSourceDPI || s.Stretch != v.Stretch ||
      s.Transparent != v.Transparent || s.KeepAspectRatio != v.KeepAspectRatio)
    return false;
  if (p.SourceWidth != v.SourceWidth || p.SourceHeight != v.SourceHeight) return false;
  // Widths of 100.2 and 100.4 both round to 100 and match, while 100.4 and 100.6 do not.
  if (p.SizeMatters && !(SamePixels(p.DisplayWidth, v.DisplayWidth) &&
                         SamePixels(p.DisplayHeight, v.DisplayHeight)))
    return false;
  return true;
}

int FindImageVariant(const std::vector<TtwPDFImageSettings>& variants,
                     const TtwImagePlacement& placement) {
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (SameImageVariant(variants[i], placement)) return static_cast<int>(i);
  return -1;
}

TtwPDFImageSettings MakeImageVariant(const TtwImagePlacement& placement, int objectNumber) {
  TtwPDFImageSettings v;
  // Assigning through the base reference copies just the settings part; the object number and the
  // sizes are filled in separately below.
  static_cast<TtwImageSettings&>(v) = placement.Settings;
  v.ObjectNumber = objectNumber;
  v.SourceWidth = placement.SourceWidth;
  v.SourceHeight = placement.SourceHeight;
  v.DisplayWidth = placement.DisplayWidth;
  v.DisplayHeight = placement.DisplayHeight;
  return v;
}

}  // namespace qp

#pragma once
// TtwPNGEngine: one PNG file per page ("png", "Portable Network Graphics").
#include <cstdint>

#include "engines/twCustomGraphicsEngine.hpp"

namespace qp {

// Written as PNG colour types 0, 2, 6 and 4.
enum class TtwPNGColorType : std::uint8_t { ctGrayscale, ctRGB, ctRGBA, ctGrayAlpha };

enum class TtwPNGUnitSpecifier : std::uint8_t { usNone, usMeter };

// Transparency of the picture. ImageAlpha is a percentage stored as a byte
// (value × 255 / 100, rounded down) and read back as byte × 100 / 255. A
// creation mode other than 0 or 1 keeps Enabled on.
class TtwPNGTransparency {
 public:
  explicit TtwPNGTransparency(int mode = 1) : mode_(mode), enabled_(mode != 0 && mode != 1) {}
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on || (mode_ != 0 && mode_ != 1); }
  int ImageAlpha() const { return alpha_ * 100 / 255; }
  void SetImageAlpha(int percent);
  std::uint8_t AlphaByte() const { return alpha_; }
  TColor TransColor = clWhite;

 private:
  int mode_;
  bool enabled_;
  std::uint8_t alpha_ = 0;
};

struct TtwPNGPixelDimensions {
  bool Enabled = false;
  std::uint32_t XPixelsPerUnit = 1, YPixelsPerUnit = 1;
  TtwPNGUnitSpecifier UnitSpecifier = TtwPNGUnitSpecifier::usNone;
};

class TtwPNGEngine : public TtwCustomGraphicsEngine {
 public:
  TtwPNGEngine();

  TtwPNGColorType ColorType = TtwPNGColorType::ctRGB;
  TtwPNGTransparency Transparency{1};
  TtwPNGPixelDimensions PixelDimensions;

  // The alpha of a pixel of colour c in the colour types with alpha: 255
  // unless transparency is on; with it, 0 for the transparent colour and
  // the ImageAlpha opacity for the others (0 meaning not set: 255).
  std::uint8_t PixelAlpha(TColor c) const;

 protected:
  void DoEndPage() override;
};

}  // namespace qp

#pragma once
// The colours a pixel format keeps: one-bit pictures black and white (by
// brightness), 4-bit pictures the 16 standard colours, 8-bit pictures a
// 6 × 6 × 6 colour cube and 40 greys, 15- and 16-bit pictures 5 (or 6) bits
// a channel. The picture formats reduce their rows through it, row by row,
// so the whole picture is never needed.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/twGraphic.hpp"
#include "engine/twTypes.hpp"

namespace qp {

class TtwPixelReducer {
 public:
  // Monochrome means one bit whatever the format.
  TtwPixelReducer(TPixelFormat format, bool monochrome);

  TPixelFormat Format() const { return format_; }
  bool Indexed() const { return !palette_.empty(); }
  // The palette of the indexed formats (2, 16 or 256 colours).
  const std::vector<TColor>& Palette() const { return palette_; }
  // The palette index of the colour nearest to c (indexed formats).
  std::uint8_t Index(TColor c);
  // The colour as the format keeps it.
  TColor Reduce(TColor c);

 private:
  TPixelFormat format_;
  std::vector<TColor> palette_;
  std::unordered_map<TColor, std::uint8_t> cache_;
};

}  // namespace qp

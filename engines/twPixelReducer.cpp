/*
 * Maps colours to those a pixel format can hold. The constructor builds a palette for the 1-, 4-
 * and 8-bit formats and leaves it empty for the others, which is how Reduce tells the two groups
 * apart. Index finds the palette entry, by arithmetic where the palette is regular and by a cached
 * search for the 16 colours.
 */
#include "engines/twPixelReducer.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace qp {

namespace {

constexpr std::array<TColor, 16> kSixteen = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

constexpr std::size_t kCacheLimit = 1 << 16;

// The weights add up to 1000, so white stays 255.
int Brightness(TColor c) { return (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000; }

int Distance(TColor a, TColor b) {
  const int r = GetRValue(a) - GetRValue(b), g = GetGValue(a) - GetGValue(b), bl = GetBValue(a) - GetBValue(b);
  return r * r + g * g + bl * bl;
}

// Nearest of evenly spaced levels: with 6 steps, 128 gives (640 + 127) / 255 = 3, which stands for
// 153.
std::uint8_t Level(std::uint8_t v, int steps) { return static_cast<std::uint8_t>((v * (steps - 1) + 127) / 255); }

}  // namespace

TtwPixelReducer::TtwPixelReducer(TPixelFormat format, bool monochrome)
    : format_(monochrome ? TPixelFormat::pf1bit : format) {
  switch (format_) {
    case TPixelFormat::pf1bit: palette_ = {clBlack, clWhite}; break;
    case TPixelFormat::pf4bit: palette_.assign(kSixteen.begin(), kSixteen.end()); break;
    case TPixelFormat::pf8bit:
      // Red varies slowest and blue fastest; Index relies on this order when it computes r × 36 +
      // g × 6 + b.
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            palette_.push_back(RGB(static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                   static_cast<std::uint8_t>(b * 51)));
      // Entries 216 to 255 are greys from 6 to 248; black and white are already in the cube.
      for (int k = 0; k < 40; ++k) {
        const auto v = static_cast<std::uint8_t>((k + 1) * 255 / 41);
        palette_.push_back(RGB(v, v, v));
      }
      break;
    default: break;
  }
}

std::uint8_t TtwPixelReducer::Index(TColor c) {
  c &= 0xFFFFFF;
  switch (format_) {
    case TPixelFormat::pf1bit: return Brightness(c) >= 128 ? 1 : 0;
    case TPixelFormat::pf8bit: {
      const std::uint8_t r = Level(GetRValue(c), 6), g = Level(GetGValue(c), 6), b = Level(GetBValue(c), 6);
      const auto cube = static_cast<std::uint8_t>(r * 36 + g * 6 + b);
      const int grey = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
      // Inverts the grey formula of the constructor. The clamp is needed at the ends, where black
      // gives -1 and white 40.
      const int k = std::clamp((grey * 41 + 127) / 255 - 1, 0, 39);
      const auto greyIndex = static_cast<std::uint8_t>(216 + k);
      // For (100, 100, 100) the cube offers 102 at distance 12 and the ramp 99 at distance 3, so
      // the grey wins. A tie goes to the cube.
      return Distance(c, palette_[greyIndex]) < Distance(c, palette_[cube]) ? greyIndex : cube;
    }
    case TPixelFormat::pf4bit: {
      if (const auto it = cache_.find(c); it != cache_.end()) return it->second;
      std::uint8_t best = 0;
      int bestDistance = std::numeric_limits<int>::max();
      for (std::size_t i = 0; i < palette_.size(); ++i) {
        const int d = Distance(c, palette_[i]);
        // The strict comparison keeps the lower index on a tie.
        if (d < bestDistance) bestDistance = d, best = static_cast<std::uint8_t>(i);
      }
      // Bounds the memory for pictures with very many colours; the entries are simply searched for
      // again.
      if (cache_.size() >= kCacheLimit) cache_.clear();
      cache_.emplace(c, best);
      return best;
    }
    default: return 0;
  }
}

TColor TtwPixelReducer::Reduce(TColor c) {
  c &= 0xFFFFFF;
  if (Indexed()) return palette_[Index(c)];
  // Keeps the top n bits and repeats the highest of them below, so full intensity stays 255
  // instead of 248. With 5 bits, 200 becomes 25, then 200 | 6 = 206.
  auto bits = [](std::uint8_t v, int n) {
    const int q = v >> (8 - n);
    return static_cast<std::uint8_t>((q << (8 - n)) | (q >> (2 * n - 8)));
  };
  if (format_ == TPixelFormat::pf15bit)
    return RGB(bits(GetRValue(c), 5), bits(GetGValue(c), 5), bits(GetBValue(c), 5));
  if (format_ == TPixelFormat::pf16bit)
    return RGB(bits(GetRValue(c), 5), bits(GetGValue(c), 6), bits(GetBValue(c), 5));
  return c;
}

}  // namespace qp

#pragma once
// An owned picture of pixels: the engine's bitmap, kept in the image table,
// filled by the metafile processor's blits, handed to the image encoders and
// to a format's bitmap placement.
//
// Every pixel is held as a Windows colour value (red in the low byte, then
// green, then blue; the top byte 0), rows top-down, whatever the pixel
// format says. The pixel format and the palette describe how the picture
// should be written: a 1-, 4- or 8-bit bitmap is written with its palette
// (or a palette built from its colours) by encoders that write indexed
// images.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/twGraphic.hpp"
#include "engine/twTypes.hpp"

namespace qp {

// Bits per pixel of a pixel format (1, 4, 8, 15, 16, 24 or 32).
int BitsPerPixel(TPixelFormat format);

class TBitmap final : public TGraphic {
 public:
  // Largest side and largest pixel count a bitmap may have.
  static constexpr int kMaxSide = 65535;
  static constexpr std::size_t kMaxPixels = std::size_t{64} << 20;

  TBitmap() = default;  // 0 x 0, 24 bits
  // Throws TtwException for a negative size or one beyond the limits.
  // Pixels start black (0).
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBitmap>(*this); }

  TPixelFormat PixelFormat() const { return format_; }
  void SetPixelFormat(TPixelFormat format) { format_ = format; }
  // Palette for indexed formats; empty means "build one from the colours".
  const std::vector<TColor>& Palette() const { return palette_; }
  void SetPalette(std::vector<TColor> colors) { palette_ = std::move(colors); }

  // A row of Width() colours.
  std::span<const TColor> Row(int y) const;
  std::span<TColor> Row(int y);
  std::span<const TColor> Pixels() const { return pixels_; }

  // Colour of a pixel; coordinates outside give 0.
  TColor Pixel(int x, int y) const;
  // Coordinates outside are ignored.
  void SetPixel(int x, int y, TColor color);

  void Fill(TColor color);
  // New size; old pixels keep their place, new ones are `fill`. Same
  // limits as the constructor.
  void SetSize(int width, int height, TColor fill = 0);
  // Copies src with its top-left at (x, y), clipped to this bitmap.
  void Draw(const TBitmap& src, int x, int y);
  // Stretches src into the rectangle (x, y, w, h) by nearest pixel, clipped.
  // Nothing happens for an empty source or a non-positive w or h.
  void StretchDraw(const TBitmap& src, int x, int y, int w, int h);

  // Transparency as a picture property: pixels of TransparentColor are not
  // drawn by formats that honour it.
  bool Transparent = false;
  TColor TransparentColor = 0;

 private:
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pf24bit;
  std::vector<TColor> pixels_;
  std::vector<TColor> palette_;
};

}  // namespace qp

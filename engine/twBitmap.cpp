/*
 * Stores a picture as one vector of colours, with pixel (x, y) at y * width + x, and offers
 * clipped access and copying on top of it. The pixel format does not affect this layout. Both ways
 * of giving a size pass CheckSize before any memory is taken. SetPixel, Fill and SetSize clear the
 * top byte of a colour, but the writable Row exposes the storage directly, so its callers must
 * keep that byte 0 themselves.
 */
#include "engine/twBitmap.hpp"

#include <algorithm>
#include <string>

#include "engine/twExceptions.hpp"

namespace qp {

int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit: return 15;
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
  }
  // Reached only for a value outside the listed formats.
  return 24;
}

namespace {

void CheckSize(int width, int height) {
  // Negative sides are tested first, so the casts see none, and the product is formed in size_t
  // because it can exceed int. Both sides may be legal and still fail: 65535 x 1025 is 67173375
  // pixels, above the limit of 67108864. Zero sides pass.
  if (width < 0 || height < 0 || width > TBitmap::kMaxSide || height > TBitmap::kMaxSide ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > TBitmap::kMaxPixels) {
    throw TtwException("Invalid bitmap size " + std::to_string(width) + " x " +
                           std::to_string(height),
                       width < 0 || height < 0 ? ErrorKind::damaged : ErrorKind::limit);
  }
}

}  // namespace

TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format) {
  CheckSize(width, height);
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

std::span<const TColor> TBitmap::Row(int y) const {
  // An empty span marks a row outside the picture, so callers must check its size before indexing.
  if (y < 0 || y >= height_) return {};
  return std::span<const TColor>(pixels_).subspan(static_cast<std::size_t>(y) * width_, width_);
}

std::span<TColor> TBitmap::Row(int y) {
  if (y < 0 || y >= height_) return {};
  return std::span<TColor>(pixels_).subspan(static_cast<std::size_t>(y) * width_, width_);
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = color & 0xFFFFFF;
}

void TBitmap::Fill(TColor color) { std::fill(pixels_.begin(), pixels_.end(), color & 0xFFFFFF); }

void TBitmap::SetSize(int width, int height, TColor fill) {
  CheckSize(width, height);
  // A new buffer is needed because the row stride changes: going from width 3 to 5 moves pixel (0,
  // 1) from index 3 to 5. Row still reads with the old width_, so the members are updated last.
  std::vector<TColor> next(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                           fill & 0xFFFFFF);
  const int w = std::min(width, width_);
  const int h = std::min(height, height_);
  for (int y = 0; y < h; ++y) {
    auto row = Row(y);
    std::copy_n(row.begin(), w, next.begin() + static_cast<std::ptrdiff_t>(y) * width);
  }
  pixels_ = std::move(next);
  width_ = width;
  height_ = height;
}

void TBitmap::Draw(const TBitmap& src, int x, int y) {
  for (int sy = 0; sy < src.height_; ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= height_) continue;
    for (int sx = 0; sx < src.width_; ++sx) {
      const int dx = x + sx;
      if (dx >= 0 && dx < width_) pixels_[static_cast<std::size_t>(dy) * width_ + dx] = src.Pixel(sx, sy);
    }
  }
}

void TBitmap::StretchDraw(const TBitmap& src, int x, int y, int w, int h) {
  if (src.Empty() || w <= 0 || h <= 0) return;
  // The sums are made in long long so that a large offset plus size cannot overflow. A rectangle
  // wholly outside leaves an empty range.
  const int y0 = std::max(0, y), y1 = static_cast<int>(std::min<long long>(height_, 0LL + y + h));
  const int x0 = std::max(0, x), x1 = static_cast<int>(std::min<long long>(width_, 0LL + x + w));
  for (int dy = y0; dy < y1; ++dy) {
    // Rounds down, and dy - y stays below h, so sy stays inside the source. Two source rows
    // stretched to h = 5 are read as 0, 0, 0, 1, 1.
    const int sy = static_cast<int>((static_cast<long long>(dy - y) * src.height_) / h);
    for (int dx = x0; dx < x1; ++dx) {
      const int sx = static_cast<int>((static_cast<long long>(dx - x) * src.width_) / w);
      pixels_[static_cast<std::size_t>(dy) * width_ + dx] = src.Pixel(sx, sy);
    }
  }
}

}  // namespace qp

#pragma once
// Pictures the engine keeps in its image table: a common base and the
// encoded kinds (metafile, JPEG, GIF, icon). Bitmaps are in twBitmap.hpp.
#include <cstdint>
#include <memory>
#include <vector>

namespace qp {

enum class TPixelFormat : std::uint8_t { pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;   // pixels
  virtual int Height() const = 0;  // pixels
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
  bool Empty() const { return Width() <= 0 || Height() <= 0; }

 protected:
  TGraphic() = default;
  TGraphic(const TGraphic&) = default;
  TGraphic& operator=(const TGraphic&) = default;
};

// A picture held in its encoded form with its pixel size.
class TEncodedGraphic : public TGraphic {
 public:
  TEncodedGraphic(std::vector<std::uint8_t> data, int width, int height)
      : data_(std::move(data)), width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  int width_ = 0, height_ = 0;
};

// An enhanced metafile (the bytes of an EMF file); Width and Height are the
// picture's size in screen pixels.
class TMetafile final : public TEncodedGraphic {
 public:
  using TEncodedGraphic::TEncodedGraphic;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }
};

class TJPEGImage final : public TEncodedGraphic {
 public:
  using TEncodedGraphic::TEncodedGraphic;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TJPEGImage>(*this); }
};

class TGIFImage final : public TEncodedGraphic {
 public:
  using TEncodedGraphic::TEncodedGraphic;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TGIFImage>(*this); }
};

class TIcon final : public TEncodedGraphic {
 public:
  using TEncodedGraphic::TEncodedGraphic;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TIcon>(*this); }
};

}  // namespace qp

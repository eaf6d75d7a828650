#pragma once
// JPEG writer over libjpeg: baseline or progressive, quality 1..100.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/twBitmap.hpp"
#include "engine/twExtMemStream.hpp"

namespace qp {

// The bitmap as a JFIF file in 8-bit RGB (YCbCr inside). Quality outside
// 1..100 is clamped. Throws TtwException for an empty bitmap or when the
// library reports an error.
std::unique_ptr<TtwExtMemStream> EncodeJPEG(const TBitmap& bitmap, int quality, bool progressive = false);

// Writes a JPEG file to a stream as its rows arrive (8-bit RGB or grey
// samples, Width × components bytes a row). The density, when given, is
// written as dots per inch in the JFIF header. Baseline output holds only
// a few rows at a time; progressive output keeps the picture's coefficients
// until Finish, as the format needs. Throws TtwException for a size outside
// 1..65500, a row of the wrong length or a library error.
class TtwJPEGWriter {
 public:
  struct Options {
    int Width = 0, Height = 0;
    bool Grey = false;
    int Quality = 100;  // clamped to 1..100
    bool Progressive = false;
    int XDensity = 0, YDensity = 0;  // dots per inch; 0: none written
  };
  TtwJPEGWriter(TtwStream& out, const Options& options);
  ~TtwJPEGWriter();
  TtwJPEGWriter(const TtwJPEGWriter&) = delete;
  TtwJPEGWriter& operator=(const TtwJPEGWriter&) = delete;

  void WriteRow(std::span<const std::uint8_t> samples);
  void Finish();

 private:
  struct Impl;
  void Drain();
  TtwStream& out_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qp

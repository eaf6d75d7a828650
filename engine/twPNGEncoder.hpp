#pragma once
// The engine's own PNG writer. EncodePNG writes a whole bitmap as 8-bit RGB
// (colour type 2) with one tRNS chunk for the transparent colour;
// TtwPNGWriter writes a picture row by row in any 8-bit colour type, with
// pHYs, tRNS and text chunks. Image data is deflated as it comes and cut
// into IDAT chunks of a fixed size. Output depends only on the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/twBitmap.hpp"
#include "engine/twExtMemStream.hpp"

namespace qp {

inline constexpr std::size_t kPNGIDATChunkSize = 10240;

// The whole PNG file for the bitmap. Throws TtwException for an empty
// bitmap (PNG has no 0-pixel images) or when deflate fails.
std::unique_ptr<TtwExtMemStream> EncodePNG(const TBitmap& bitmap, TColor transparentColor);

// Pieces of the file, for the writer and its tests.
// CRC-32 as PNG defines it (polynomial 0xEDB88320, initial all ones,
// complemented at the end) over the given bytes.
std::uint32_t PNGCrc32(std::span<const std::uint8_t> bytes);
// Length, four-letter type, data, CRC over type and data.
void WritePNGChunk(TtwStream& out, std::string_view type, std::span<const std::uint8_t> data);
// The compressed image data as size / kPNGIDATChunkSize full chunks and
// one last chunk with the remainder (possibly empty).
void WritePNGImageData(TtwStream& out, std::span<const std::uint8_t> compressed);

// PNG colour types with 8 bits per sample.
enum class TtwPNGColorKind : std::uint8_t { Gray = 0, RGB = 2, GrayAlpha = 4, RGBA = 6 };
int PNGSamplesPerPixel(TtwPNGColorKind kind);

struct TtwPNGHeader {
  int Width = 0, Height = 0;
  TtwPNGColorKind Kind = TtwPNGColorKind::RGB;
  // pHYs: pixels per unit and the unit (0 unknown, 1 metre).
  bool Physical = false;
  std::uint32_t XPixelsPerUnit = 1, YPixelsPerUnit = 1;
  std::uint8_t Unit = 0;
  // tRNS for the colour types without alpha: the grey level, or red,
  // green, blue.
  bool Transparent = false;
  std::uint16_t TransparentSamples[3] = {0, 0, 0};
};

// A text chunk: the keyword (1..79 Latin-1 letters) and the text.
// Texts that Latin-1 can hold go into zTXt, others into a compressed iTXt
// in UTF-8.
struct TtwPNGText {
  std::string Keyword;
  std::u16string Text;
};

// Writes a PNG file to a stream as its rows arrive: the signature and the
// header chunks at construction, the image data as rows are given (one
// filter byte 0 and the samples, Width × samples-per-pixel bytes a row), the
// text chunks and IEND at Finish. Memory is one IDAT chunk and zlib's
// state, whatever the picture size. Throws TtwException for a size outside
// 1..2^31-1, a row of the wrong length, too many or too few rows, or a
// deflate failure.
class TtwPNGWriter {
 public:
  TtwPNGWriter(TtwStream& out, const TtwPNGHeader& header);
  ~TtwPNGWriter();
  TtwPNGWriter(const TtwPNGWriter&) = delete;
  TtwPNGWriter& operator=(const TtwPNGWriter&) = delete;

  void WriteRow(std::span<const std::uint8_t> samples);
  void Finish(const std::vector<TtwPNGText>& texts = {});

 private:
  struct Deflater;
  void Flush(bool finish);
  TtwStream& out_;
  TtwPNGHeader header_;
  int rows_ = 0;
  std::unique_ptr<Deflater> z_;
  std::vector<std::uint8_t> row_, pending_;
  bool finished_ = false;
};

}  // namespace qp

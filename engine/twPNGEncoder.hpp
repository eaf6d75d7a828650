#pragma once
// The engine's own PNG writer: 8-bit RGB (colour type 2), one tRNS chunk
// with the transparent colour, image data deflated and cut into IDAT chunks
// of a fixed size. Output depends only on the pixels and the colour.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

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
void WritePNGChunk(TtwExtMemStream& out, std::string_view type, std::span<const std::uint8_t> data);
// The compressed image data as size / kPNGIDATChunkSize full chunks and
// one last chunk with the remainder (possibly empty).
void WritePNGImageData(TtwExtMemStream& out, std::span<const std::uint8_t> compressed);

}  // namespace qp

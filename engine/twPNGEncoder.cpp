#include "engine/twPNGEncoder.hpp"

#include <zlib.h>

#include <array>
#include <vector>

#include "engine/twExceptions.hpp"

namespace qp {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t CrcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const auto& table = CrcTable();
  for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFFU] ^ (crc >> 8);
  return crc;
}

void PutUInt32BE(std::vector<std::uint8_t>& v, std::uint32_t value) {
  v.push_back(static_cast<std::uint8_t>(value >> 24));
  v.push_back(static_cast<std::uint8_t>(value >> 16));
  v.push_back(static_cast<std::uint8_t>(value >> 8));
  v.push_back(static_cast<std::uint8_t>(value));
}

// Deflates the filtered rows (filter byte 0, then R G B per pixel) one row
// at a time, so the raw image never exists as a whole.
std::vector<std::uint8_t> DeflateRows(const TBitmap& bitmap) {
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw TtwException("PNG: deflate cannot start", ErrorKind::unavailable);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row(1 + static_cast<std::size_t>(bitmap.Width()) * 3);
  std::array<std::uint8_t, 16384> buffer{};
  int status = Z_OK;
  for (int y = 0; y < bitmap.Height() && status == Z_OK; ++y) {
    const bool last = y + 1 == bitmap.Height();
    std::size_t i = 0;
    row[i++] = 0;
    for (TColor c : bitmap.Row(y)) {
      row[i++] = GetRValue(c);
      row[i++] = GetGValue(c);
      row[i++] = GetBValue(c);
    }
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (status == Z_OK && (z.avail_out == 0 || (last && status != Z_STREAM_END)));
    if (status == Z_BUF_ERROR) status = Z_OK;  // no progress possible: more input needed
  }
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw TtwException("PNG: deflate failed");
  return out;
}

}  // namespace

std::uint32_t PNGCrc32(std::span<const std::uint8_t> bytes) {
  return CrcUpdate(0xFFFFFFFFU, bytes) ^ 0xFFFFFFFFU;
}

void WritePNGChunk(TtwExtMemStream& out, std::string_view type, std::span<const std::uint8_t> data) {
  if (type.size() != 4) throw TtwException("PNG: a chunk type has four letters");
  const auto typeBytes = std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(type.data()), type.size());
  out.WriteUInt32BE(static_cast<std::uint32_t>(data.size()));
  out.WriteBytes(typeBytes);
  out.WriteBytes(data);
  out.WriteUInt32BE(CrcUpdate(CrcUpdate(0xFFFFFFFFU, typeBytes), data) ^ 0xFFFFFFFFU);
}

void WritePNGImageData(TtwExtMemStream& out, std::span<const std::uint8_t> compressed) {
  const std::size_t full = compressed.size() / kPNGIDATChunkSize;
  for (std::size_t i = 0; i < full; ++i) {
    WritePNGChunk(out, "IDAT", compressed.subspan(i * kPNGIDATChunkSize, kPNGIDATChunkSize));
  }
  WritePNGChunk(out, "IDAT", compressed.subspan(full * kPNGIDATChunkSize));
}

std::unique_ptr<TtwExtMemStream> EncodePNG(const TBitmap& bitmap, TColor transparentColor) {
  if (bitmap.Empty()) throw TtwException("PNG: the bitmap is empty");
  auto out = std::make_unique<TtwExtMemStream>();
  out->WriteBytes(kSignature);

  std::vector<std::uint8_t> header;
  PutUInt32BE(header, static_cast<std::uint32_t>(bitmap.Width()));
  PutUInt32BE(header, static_cast<std::uint32_t>(bitmap.Height()));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // depth, RGB, deflate, filter, no interlace
  WritePNGChunk(*out, "IHDR", header);

  const std::array<std::uint8_t, 6> trns = {0, GetRValue(transparentColor), 0,
                                            GetGValue(transparentColor), 0,
                                            GetBValue(transparentColor)};
  WritePNGChunk(*out, "tRNS", trns);

  WritePNGImageData(*out, DeflateRows(bitmap));
  WritePNGChunk(*out, "IEND", {});
  return out;
}

}  // namespace qp

/*
 * Builds PNG files by pushing filtered rows through one zlib stream and cutting its output into
 * chunks, each framed with a length and a CRC. EncodePNG is a thin client of TtwPNGWriter: it
 * unpacks each bitmap row to RGB bytes and hands it over. The writer must be given exactly Height
 * rows through WriteRow and then Finish, which drains zlib and writes the closing chunks; the
 * destructor frees zlib's state but completes nothing. Compressed bytes wait in pending_ between
 * calls until they fill a chunk.
 */
#include "engine/twPNGEncoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/twExceptions.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// Built on first use; initialization of a function-local static is thread-safe. Each entry is the
// effect of eight single-bit steps on one byte value: 128 shifts down to 1 in seven steps, and the
// eighth turns it into 0xEDB88320.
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

// Works on the raw register, with neither the initial value nor the final complement applied, so
// that calls can be chained over separate pieces of data.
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

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes) {
  // compressBound gives the worst-case size, so one call to compress2 has enough room. size then
  // comes back as the real length, to which the vector is cut.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw TtwException("PNG: deflate failed");
  out.resize(size);
  return out;
}

}  // namespace

std::uint32_t PNGCrc32(std::span<const std::uint8_t> bytes) {
  return CrcUpdate(0xFFFFFFFFU, bytes) ^ 0xFFFFFFFFU;
}

void WritePNGChunk(TtwStream& out, std::string_view type, std::span<const std::uint8_t> data) {
  if (type.size() != 4) throw TtwException("PNG: a chunk type has four letters");
  const auto typeBytes = std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(type.data()), type.size());
  std::vector<std::uint8_t> head;
  // The length counts the data alone, not the type or the CRC.
  PutUInt32BE(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), typeBytes.begin(), typeBytes.end());
  out.WriteBuffer(head.data(), head.size());
  if (!data.empty()) out.WriteBuffer(data.data(), data.size());
  std::vector<std::uint8_t> crc;
  // Chaining the register over type and data gives the CRC of both without copying them into one
  // buffer.
  PutUInt32BE(crc, CrcUpdate(CrcUpdate(0xFFFFFFFFU, typeBytes), data) ^ 0xFFFFFFFFU);
  out.WriteBuffer(crc.data(), crc.size());
}

void WritePNGImageData(TtwStream& out, std::span<const std::uint8_t> compressed) {
  const std::size_t full = compressed.size() / kPNGIDATChunkSize;
  for (std::size_t i = 0; i < full; ++i) {
    WritePNGChunk(out, "IDAT", compressed.subspan(i * kPNGIDATChunkSize, kPNGIDATChunkSize));
  }
  // 25000 bytes give two chunks of 10240 and a last one of 4520; 20480 bytes give two full chunks
  // and an empty one. TtwPNGWriter cuts its output the same way.
  WritePNGChunk(out, "IDAT", compressed.subspan(full * kPNGIDATChunkSize));
}

std::unique_ptr<TtwExtMemStream> EncodePNG(const TBitmap& bitmap, TColor transparentColor) {
  if (bitmap.Empty()) throw TtwException("PNG: the bitmap is empty");
  auto out = std::make_unique<TtwExtMemStream>();
  TtwPNGHeader header;
  header.Width = bitmap.Width();
  header.Height = bitmap.Height();
  header.Transparent = true;
  header.TransparentSamples[0] = GetRValue(transparentColor);
  header.TransparentSamples[1] = GetGValue(transparentColor);
  header.TransparentSamples[2] = GetBValue(transparentColor);
  TtwPNGWriter png(*out, header);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::size_t i = 0;
    for (TColor c : bitmap.Row(y)) {
      row[i++] = GetRValue(c);
      row[i++] = GetGValue(c);
      row[i++] = GetBValue(c);
    }
    png.WriteRow(row);
  }
  png.Finish();
  return out;
}

int PNGSamplesPerPixel(TtwPNGColorKind kind) {
  switch (kind) {
    case TtwPNGColorKind::Gray: return 1;
    case TtwPNGColorKind::GrayAlpha: return 2;
    case TtwPNGColorKind::RGB: return 3;
    case TtwPNGColorKind::RGBA: return 4;
  }
  return 3;
}

// ---- the row writer -----------------------------------------------------------------

struct TtwPNGWriter::Deflater {
  z_stream z{};
  // Set only after deflateInit succeeds, so deflateEnd never runs on a state that was not
  // initialized. If the writer's constructor throws later, destroying z_ still releases zlib's
  // memory.
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
};

TtwPNGWriter::TtwPNGWriter(TtwStream& out, const TtwPNGHeader& header)
    : out_(out), header_(header), z_(std::make_unique<Deflater>()) {
  // Checked before anything is written, so a refused size leaves the stream untouched.
  if (header.Width < 1 || header.Height < 1)
    throw TtwException("PNG: a picture of " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
                       " pixels has no pixels", ErrorKind::limit);
  const std::size_t samples = static_cast<std::size_t>(PNGSamplesPerPixel(header.Kind));
  // One extra byte in front holds the filter type: an RGB picture 10 pixels wide needs 31 bytes a
  // row.
  row_.resize(1 + static_cast<std::size_t>(header.Width) * samples);
  if (deflateInit(&z_->z, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw TtwException("PNG: deflate cannot start", ErrorKind::unavailable);
  z_->open = true;

  out_.WriteBuffer(kSignature.data(), kSignature.size());
  std::vector<std::uint8_t> ihdr;
  PutUInt32BE(ihdr, static_cast<std::uint32_t>(header.Width));
  PutUInt32BE(ihdr, static_cast<std::uint32_t>(header.Height));
  // Bit depth 8, the colour type taken straight from the enum's value, then compression, filter
  // and interlace methods, all 0. The enum's numbers are therefore part of the file format.
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(header.Kind), 0, 0, 0});
  WritePNGChunk(out_, "IHDR", ihdr);
  if (header.Physical) {
    std::vector<std::uint8_t> phys;
    PutUInt32BE(phys, header.XPixelsPerUnit);
    PutUInt32BE(phys, header.YPixelsPerUnit);
    phys.push_back(header.Unit);
    WritePNGChunk(out_, "pHYs", phys);
  }
  // PNG forbids tRNS for colour types that carry alpha, so the request is ignored for them. Like
  // pHYs, the chunk has to precede the image data, which is why both are written here.
  if (header.Transparent &&
      (header.Kind == TtwPNGColorKind::Gray || header.Kind == TtwPNGColorKind::RGB)) {
    std::vector<std::uint8_t> trns;
    const int n = header.Kind == TtwPNGColorKind::Gray ? 1 : 3;
    for (int i = 0; i < n; ++i) {
      // Samples take two bytes in tRNS even at 8-bit depth, high byte first: 255 becomes 0, 255.
      trns.push_back(static_cast<std::uint8_t>(header.TransparentSamples[i] >> 8));
      trns.push_back(static_cast<std::uint8_t>(header.TransparentSamples[i]));
    }
    WritePNGChunk(out_, "tRNS", trns);
  }
}

// Defined here because the unique_ptr needs the complete Deflater type to delete it.
TtwPNGWriter::~TtwPNGWriter() = default;

void TtwPNGWriter::Flush(bool finish) {
  std::array<std::uint8_t, 16384> buffer{};
  auto& z = z_->z;
  int status = Z_OK;
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw TtwException("PNG: deflate failed");
    // A completely filled buffer may mean more output is waiting, so the loop goes round again.
    // Without finish it ends once space is left over, which also means zlib has consumed the whole
    // row and row_ can be reused. With finish it runs until the stream end is reported.
    // Z_BUF_ERROR, which a further call with nothing to do returns, is harmless and not treated as
    // failure.
    pending_.insert(pending_.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
  } while (z.avail_out == 0 || (finish && status != Z_STREAM_END));
  // Full chunks go out as soon as they are complete.
  std::size_t sent = 0;
  while (pending_.size() - sent >= kPNGIDATChunkSize) {
    WritePNGChunk(out_, "IDAT", std::span<const std::uint8_t>(pending_).subspan(sent, kPNGIDATChunkSize));
    sent += kPNGIDATChunkSize;
  }
  // The sent bytes are erased once, after the loop, leaving less than one chunk in pending_.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void TtwPNGWriter::WriteRow(std::span<const std::uint8_t> samples) {
  if (finished_) throw TtwException("PNG: the picture is already finished", ErrorKind::internal);
  if (samples.size() + 1 != row_.size()) throw TtwException("PNG: a row of the wrong length", ErrorKind::internal);
  if (rows_ >= header_.Height) throw TtwException("PNG: more rows than the picture has", ErrorKind::internal);
  // Filter type 0 means the samples are stored unfiltered.
  row_[0] = 0;
  std::copy(samples.begin(), samples.end(), row_.begin() + 1);
  auto& z = z_->z;
  z.next_in = row_.data();
  z.avail_in = static_cast<uInt>(row_.size());
  Flush(false);
  ++rows_;
}

void TtwPNGWriter::Finish(const std::vector<TtwPNGText>& texts) {
  if (finished_) return;
  if (rows_ != header_.Height) throw TtwException("PNG: fewer rows than the picture has", ErrorKind::internal);
  // All rows are already consumed; this call only drains what zlib still holds and ends its
  // stream.
  z_->z.avail_in = 0;
  Flush(true);
  WritePNGChunk(out_, "IDAT", pending_);  // the remainder, possibly empty
  pending_.clear();
  finished_ = true;
  for (const auto& t : texts) {
    if (t.Keyword.empty() || t.Keyword.size() > 79) throw TtwException("PNG: a keyword has 1 to 79 letters");
    std::vector<std::uint8_t> data(t.Keyword.begin(), t.Keyword.end());
    data.push_back(0);
    // "é" (U+00E9) fits in one byte and keeps the text in zTXt, while "€" (U+20AC) moves the whole
    // text to iTXt. An empty text counts as Latin-1.
    const bool latin1 = std::all_of(t.Text.begin(), t.Text.end(), [](char16_t c) { return c <= 0xFF; });
    std::string bytes;
    if (latin1) {
      for (char16_t c : t.Text) bytes.push_back(static_cast<char>(c));
      data.push_back(0);  // compression method
    } else {
      bytes = platform::codepage::utf16_to_utf8(t.Text);
      data.insert(data.end(), {1, 0, 0, 0});  // compressed, method 0, no language, no translated keyword
    }
    const auto packed = Compress({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    data.insert(data.end(), packed.begin(), packed.end());
    WritePNGChunk(out_, latin1 ? "zTXt" : "iTXt", data);
  }
  // IEND carries no data and must be the last chunk, so it follows the texts.
  WritePNGChunk(out_, "IEND", {});
}

}  // namespace qp

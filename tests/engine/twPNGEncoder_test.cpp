// The PNG writer, read back by an independent reader (Python's zlib and
// struct), which checks every chunk's CRC and inflates the image data.
#include "engine/twPNGEncoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/twExceptions.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

// Prints "TYPE:length" per chunk (with "!crc" on a CRC mismatch), then
// "raw:" and the inflated image data in hex.
constexpr const char* kReader = R"PY(
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == bytes([137, 80, 78, 71, 13, 10, 26, 10]), 'signature'
p, idat, out = 8, b'', []
while p < len(d):
    n, = struct.unpack('>I', d[p:p+4]); t = d[p+4:p+8]; body = d[p+8:p+8+n]
    crc, = struct.unpack('>I', d[p+8+n:p+12+n])
    out.append('%s:%d%s' % (t.decode(), n, '' if zlib.crc32(t + body) == crc else '!crc'))
    if t == b'IHDR': out.append('ihdr:%d,%d,%d,%d,%d,%d,%d' % struct.unpack('>IIBBBBB', body))
    if t == b'tRNS': out.append('trns:%d,%d,%d' % struct.unpack('>HHH', body))
    if t == b'IDAT': idat += body
    p += 12 + n
out.append('raw:' + zlib.decompress(idat).hex())
print(' '.join(out))
)PY";

// Writes the image and the reader script to a temporary folder, runs python3 on them and returns
// what it printed. Error output is merged in, so a failed assertion or a zlib error of the script
// appears in the text that the tests compare.
std::string ReadBack(const TtwExtMemStream& png) {
  test::TempDir dir;
  test::write_file(dir / "a.png", png.ToString());
  test::write_file(dir / "r.py", kReader);
  const std::string cmd = "python3 '" + (dir / "r.py").string() + "' '" + (dir / "a.png").string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string text;
  // The reader prints one line that can be far longer than this buffer; fgets then returns it in
  // pieces, which are joined again.
  char buf[4096];
  while (pipe && fgets(buf, sizeof buf, pipe.get())) text += buf;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(PNGEncoder, OnePixelGivesEveryChunkOnceAndFourRawBytes) {
  TBitmap bmp(1, 1);
  bmp.SetPixel(0, 0, RGB(0x12, 0x34, 0x56));
  const auto png = EncodePNG(bmp, RGB(200, 100, 50));
  const std::string r = ReadBack(*png);
  // Comparing everything before the first IDAT also fixes the order: header first, transparency
  // next, then data. The header fields are width, height, 8 bits per channel, colour type 2 for
  // RGB, and zero for compression, filter and interlace.
  EXPECT_EQ(r.substr(0, r.find(" IDAT")),
            "IHDR:13 ihdr:1,1,8,2,0,0,0 tRNS:6 trns:200,100,50");
  EXPECT_NE(r.find(" IDAT:"), std::string::npos);
  // The inner search finds the first IDAT and the outer one starts just behind it, so npos means
  // there is no second.
  EXPECT_EQ(r.find(" IDAT:", r.find(" IDAT:") + 1), std::string::npos) << r;
  EXPECT_EQ(r.substr(r.find(" IEND")), " IEND:0 raw:00123456");
}

TEST(PNGEncoder, RowsTopDownEachWithFilterByteZero) {
  struct Case { int w, h; };
  for (Case c : {Case{2, 3}, Case{3, 1}, Case{1, 4}}) {
    TBitmap bmp(c.w, c.h);
    std::string expect = "raw:";
    char hex[8];
    for (int y = 0; y < c.h; ++y) {
      expect += "00";
      for (int x = 0; x < c.w; ++x) {
        // The channels depend on the position, so swapped axes, rows or colours change the bytes.
        // For the 2 by 3 image the first row is 00, then 0000ff for x = 0 and 0a01ff for x = 1.
        const auto r = static_cast<std::uint8_t>(10 * x + y);
        const auto g = static_cast<std::uint8_t>(x);
        const std::uint8_t b = 0xFF;
        bmp.SetPixel(x, y, RGB(r, g, b));
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
        expect += hex;
      }
    }
    const std::string r = ReadBack(*EncodePNG(bmp, 0));
    EXPECT_EQ(r.substr(r.find("raw:")), expect) << c.w << "x" << c.h;
    EXPECT_EQ(r.find("!crc"), std::string::npos) << r;
  }
}

TEST(PNGEncoder, LargeNoisyImageSplitsIntoFullChunksAndRemainder) {
  TBitmap bmp(200, 120);
  std::uint32_t s = 12345;
  for (int y = 0; y < bmp.Height(); ++y) {
    // Dropping the low 8 bits leaves a 24-bit colour and discards the least random part of this
    // generator. The fixed start value keeps the image the same on every run.
    for (int x = 0; x < bmp.Width(); ++x) bmp.SetPixel(x, y, (s = s * 1103515245U + 12345U) >> 8);
  }
  const std::string r = ReadBack(*EncodePNG(bmp, 0));
  EXPECT_EQ(r.find("!crc"), std::string::npos);
  // Every IDAT but the last is exactly 10240 bytes.
  std::size_t pos = 0, count = 0, lastLen = 0;
  while ((pos = r.find("IDAT:", pos)) != std::string::npos) {
    const std::size_t len = std::stoul(r.substr(pos + 5));
    if (count > 0) {
      // Checks the previous chunk once another one has followed it, which exempts the last chunk.
      EXPECT_EQ(lastLen, kPNGIDATChunkSize);
    }
    lastLen = len;
    ++count;
    pos += 5;
  }
  EXPECT_GE(count, 7u);  // 72000 raw bytes of noise barely compress
  EXPECT_LT(lastLen, kPNGIDATChunkSize);
  // After "raw:" come two hex digits per byte: 120 rows of one filter byte and 600 colour bytes
  // make 72120 bytes, or 144240 digits. ReadBack strips the final newline, so the sizes match
  // exactly.
  EXPECT_EQ(r.find("raw:") + 4 + 2 * (120 * (1 + 200 * 3)), r.size());
}

TEST(PNGEncoder, ImageDataSplitAtChunkSizeBoundaries) {
  struct Case { std::size_t size; std::size_t chunks; std::size_t last; };
  // A size that is a multiple of 10240 ends with an empty chunk: 10240 bytes give one full chunk
  // and one of length 0. Empty input still gives one chunk.
  for (Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{10239, 1, 10239}, Case{10240, 2, 0},
                 Case{10241, 2, 1}, Case{20480, 3, 0}}) {
    TtwExtMemStream out;
    std::vector<std::uint8_t> data(c.size, 0xAB);
    WritePNGImageData(out, data);
    // Each chunk adds 12 bytes to its data: four each for length, type and CRC.
    EXPECT_EQ(static_cast<std::size_t>(out.Size()), c.size + 12 * c.chunks) << c.size;
    // Moves to the length field of the last chunk. For 10241 bytes the total is 10265, and 10265 -
    // 12 - 1 = 10252 is just past the first chunk of 10240 + 12 bytes.
    out.Seek(out.Size() - 12 - static_cast<std::int64_t>(c.last), TtwSeekOrigin::soBeginning);
    EXPECT_EQ(out.ReadUInt32BE(), c.last) << c.size;
    EXPECT_EQ(out.ReadString(4), "IDAT");
  }
}

TEST(PNGEncoder, CrcOfKnownInput) {
  const std::string iend = "IEND";
  EXPECT_EQ(PNGCrc32({reinterpret_cast<const std::uint8_t*>(iend.data()), 4}), 0xAE426082U);
  const std::string check = "123456789";
  EXPECT_EQ(PNGCrc32({reinterpret_cast<const std::uint8_t*>(check.data()), 9}), 0xCBF43926U);
}

TEST(PNGEncoder, EmptyBitmapIsRefusedAndOutputIsDeterministic) {
  // Both ways of having no pixels are refused: a bitmap without any size and one with a width but
  // no rows.
  EXPECT_THROW(EncodePNG(TBitmap(), 0), TtwException);
  EXPECT_THROW(EncodePNG(TBitmap(5, 0), 0), TtwException);
  TBitmap bmp(7, 5);
  bmp.Fill(RGB(1, 2, 3));
  EXPECT_EQ(EncodePNG(bmp, 0)->ToString(), EncodePNG(bmp, 0)->ToString());
}

}  // namespace
}  // namespace qp

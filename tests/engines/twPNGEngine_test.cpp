// The PNG engine and its row writer: colour types, alpha and transparency,
// pixel dimensions, text chunks and the cutting of the image data, read
// back by Python's zlib and by identify.
#include "engines/twPNGEngine.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/twExtMemStream.hpp"
#include "engine/twPNGEncoder.hpp"
#include "tests/engines/picture_tools.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using test::quoted;
using test::run_tool;

// Prints one word per chunk: "TYPE:length" (with "!crc" on a mismatch);
// IHDR adds its colour type, pHYs and tRNS their values, zTXt and iTXt
// their keyword and text; then the sizes of the inflated image data and of
// the alpha samples' minimum and maximum when the type has alpha.
constexpr const char* kReader = R"PY(
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == bytes([137, 80, 78, 71, 13, 10, 26, 10]), 'signature'
p, idat, out, ct, w = 8, b'', [], 0, 0
while p < len(d):
    n, = struct.unpack('>I', d[p:p+4]); t = d[p+4:p+8]; body = d[p+8:p+8+n]
    crc, = struct.unpack('>I', d[p+8+n:p+12+n])
    word = '%s:%d%s' % (t.decode(), n, '' if zlib.crc32(t + body) == crc else '!crc')
    if t == b'IHDR':
        w, h, depth, ct = struct.unpack('>IIBB', body[:10]); word += ',ct=%d' % ct
    if t == b'pHYs': word += ',%d,%d,%d' % struct.unpack('>IIB', body)
    if t == b'tRNS': word += ',' + ','.join(str(v) for v in struct.unpack('>%dH' % (n // 2), body))
    if t == b'zTXt':
        k, rest = body.split(b'\0', 1); word += ',%s=%s' % (k.decode(), zlib.decompress(rest[1:]).decode('latin-1'))
    if t == b'iTXt':
        k, rest = body.split(b'\0', 1); lang, tk, txt = rest[2:].split(b'\0', 2)
        word += ',%s=%s' % (k.decode(), zlib.decompress(txt).decode('utf-8'))
    if t == b'IDAT': idat += body
    out.append(word.replace(' ', '_'))
    p += 12 + n
raw = zlib.decompress(idat)
out.append('raw=%d' % len(raw))
spp = {0: 1, 2: 3, 4: 2, 6: 4}[ct]
if ct in (4, 6):
    stride = 1 + w * spp
    alphas = [raw[r * stride + 1 + i * spp + spp - 1] for r in range(len(raw) // stride) for i in range(w)]
    out.append('alpha=%d..%d' % (min(alphas), max(alphas)))
print(' '.join(out))
)PY";

std::string Chunks(const test::TempDir& dir, const std::filesystem::path& png) {
  test::write_file(dir / "reader.py", kReader);
  return run_tool("python3 " + quoted(dir / "reader.py") + " " + quoted(png)).out;
}

class PNGEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_tool("python3") || !test::have_tool("identify"))
      GTEST_SKIP() << "python3 or identify is not installed";
  }
  std::string Run(TtwPNGEngine& e, int w = 40, int h = 20) {
    test::prepare(e, dir / "p");
    test::run_job(e, {test::page_metafile(w, h)});
    EXPECT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    return Chunks(dir, dir / "p1.png");
  }
  test::TempDir dir;
};

// Colour types; alpha is opaque unless transparency is on, and then the
// transparent colour (the white page) is clear.
TEST_F(PNGEngine, ColourTypesAndAlpha) {
  using T = TtwPNGColorType;
  struct Case {
    T type;
    bool transparency;
    int alpha_percent;
    TColor trans;
    const char* ihdr;
    const char* alpha;    // "" for types without alpha
    const char* opaque;   // identify's %[opaque]
  } cases[] = {
      {T::ctGrayscale, false, 0, clWhite, "IHDR:13,ct=0", "", "true"},
      {T::ctRGB, false, 0, clWhite, "IHDR:13,ct=2", "", "true"},
      {T::ctRGBA, false, 0, clWhite, "IHDR:13,ct=6", "alpha=255..255", "true"},
      {T::ctGrayAlpha, false, 0, clWhite, "IHDR:13,ct=4", "alpha=255..255", "true"},
      // the built-in profile's values: transparency on, alpha 0, colour not on the page
      {T::ctRGBA, true, 0, RGB(1, 2, 3), "IHDR:13,ct=6", "alpha=255..255", "true"},
      // the white page clear, the red rectangle opaque (blank pictures say 0..0)
      {T::ctRGBA, true, 0, clWhite, "IHDR:13,ct=6", "alpha=0..255", "false"},
      {T::ctGrayAlpha, true, 50, RGB(1, 2, 3), "IHDR:13,ct=4", "alpha=127..127", "false"},
  };
  for (const auto& c : cases) {
    TtwPNGEngine e;
    e.ColorType = c.type;
    e.Transparency.SetEnabled(c.transparency);
    e.Transparency.SetImageAlpha(c.alpha_percent);
    e.Transparency.TransColor = c.trans;
    const std::string chunks = Run(e);
    EXPECT_NE(chunks.find(c.ihdr), std::string::npos) << chunks;
    EXPECT_NE(chunks.find(c.alpha), std::string::npos) << c.alpha << " in " << chunks;
    EXPECT_EQ(chunks.find("!crc"), std::string::npos) << chunks;
    EXPECT_EQ(run_tool("identify -format '%[opaque]' " + quoted(dir / "p1.png")).out, c.opaque) << chunks;
  }
}

// pHYs and tRNS come after IHDR, then the image data, the six text chunks
// in their order (Latin-1 texts in zTXt, others in iTXt) and IEND.
TEST_F(PNGEngine, ChunkOrderWithDimensionsTransparencyAndTexts) {
  TtwPNGEngine e;
  e.PixelDimensions.Enabled = true;
  e.PixelDimensions.XPixelsPerUnit = 3780;
  e.PixelDimensions.YPixelsPerUnit = 2835;
  e.PixelDimensions.UnitSpecifier = TtwPNGUnitSpecifier::usMeter;
  e.Transparency.SetEnabled(true);
  e.Transparency.TransColor = RGB(10, 20, 30);
  e.DocInfo.Title = u"Report";
  e.DocInfo.Author = u"Zo\u00EB";
  e.DocInfo.Subject = u"\u65E5\u672C";
  const std::string chunks = Run(e);
  const std::string expected_start = "IHDR:13,ct=2 pHYs:9,3780,2835,1 tRNS:6,10,20,30 IDAT:";
  EXPECT_EQ(chunks.substr(0, expected_start.size()), expected_start) << chunks;
  for (const char* text : {" zTXt:", ",Title=Report ", ",Author=Zo\u00EB ", ",Software= ", ",Copyright=",
                           " iTXt:", ",Description=\u65E5\u672C ", ",Comment= IEND:0 "}) {
    EXPECT_NE(chunks.find(text), std::string::npos) << text << " in " << chunks;
  }
  const auto at = [&](const char* s) { return chunks.find(s); };
  EXPECT_LT(at("Title="), at("Author="));
  EXPECT_LT(at("Author="), at("Software="));
  EXPECT_LT(at("Software="), at("Copyright="));
  EXPECT_LT(at("Copyright="), at("Description="));
  EXPECT_LT(at("Description="), at("Comment="));
  EXPECT_EQ(run_tool("identify " + quoted(dir / "p1.png")).status, 0);
}

TEST_F(PNGEngine, ImageAlphaIsStoredAsAByte) {
  TtwPNGTransparency t;
  EXPECT_FALSE(t.Enabled());
  t.SetImageAlpha(50);
  EXPECT_EQ(t.AlphaByte(), 127);
  EXPECT_EQ(t.ImageAlpha(), 49);
  t.SetImageAlpha(100);
  EXPECT_EQ(t.AlphaByte(), 255);
  EXPECT_EQ(t.ImageAlpha(), 100);
  TtwPNGTransparency forced(2);
  forced.SetEnabled(false);
  EXPECT_TRUE(forced.Enabled());
}

// The row writer cuts the image data into chunks of 10240 bytes and one
// last chunk with the rest, possibly empty; the data inflates to the rows.
TEST_F(PNGEngine, WriterCutsImageDataIntoFixedChunks) {
  std::mt19937 noise(7);
  TtwExtMemStream out;
  TtwPNGHeader h;
  h.Width = 300;
  h.Height = 120;
  h.Kind = TtwPNGColorKind::RGBA;
  TtwPNGWriter png(out, h);
  std::vector<std::uint8_t> row(300 * 4);
  for (int y = 0; y < h.Height; ++y) {
    for (auto& b : row) b = static_cast<std::uint8_t>(noise());
    png.WriteRow(row);
  }
  EXPECT_THROW(png.WriteRow(row), TtwException);
  png.Finish();
  test::write_file(dir / "n.png", out.ToString());
  const std::string chunks = Chunks(dir, dir / "n.png");
  std::size_t full = 0, last = 0, count = 0, pos = 0;
  while ((pos = chunks.find("IDAT:", pos)) != std::string::npos) {
    const std::size_t size = std::stoul(chunks.substr(pos + 5));
    if (size == kPNGIDATChunkSize) ++full;
    last = size;
    ++count;
    pos += 5;
  }
  EXPECT_GE(full, 14u);  // 144000 noisy bytes hardly compress
  EXPECT_EQ(count, full + 1) << chunks;
  EXPECT_LT(last, kPNGIDATChunkSize);
  EXPECT_NE(chunks.find("raw=144120"), std::string::npos) << chunks;
  EXPECT_EQ(chunks.find("!crc"), std::string::npos);
  EXPECT_EQ(run_tool("identify -format '%wx%h' " + quoted(dir / "n.png")).out, "300x120");
}

TEST_F(PNGEngine, WriterRefusesWrongRowsAndSizes) {
  TtwExtMemStream out;
  TtwPNGHeader h;
  h.Width = 0;
  h.Height = 5;
  EXPECT_THROW(TtwPNGWriter(out, h), TtwException);
  h.Width = 4;
  TtwPNGWriter png(out, h);
  EXPECT_THROW(png.WriteRow(std::vector<std::uint8_t>(11)), TtwException);
  png.WriteRow(std::vector<std::uint8_t>(12));
  EXPECT_THROW(png.Finish(), TtwException);  // four rows missing
}

}  // namespace
}  // namespace qp

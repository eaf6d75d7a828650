/*
 * Writes the finished page as an uncompressed bitmap, without holding all its rows at once.
 * DoEndPage lets the base class complete the page metafile, works out the whole file layout from
 * the picture size and pixel format, writes the headers, and then places each rendered band at its
 * computed offset. The stream must therefore allow its position to be set freely.
 */
#include "engines/twBMPEngine.hpp"

#include <cmath>
#include <vector>

#include "engines/twPixelReducer.hpp"
#include "platform/error.hpp"

namespace qp {

namespace {

void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One row in the file's layout, padded to 4 bytes.
void PackRow(std::span<const TColor> row, int bits, TtwPixelReducer& reducer, std::uint8_t* out) {
  std::size_t i = 0;
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      const int perByte = 8 / bits;
      for (std::size_t x = 0; x < row.size(); ++x) {
        const std::uint8_t index = reducer.Index(row[x]);
        // The leftmost pixel takes the highest bits: with 4 bits, x = 0 is shifted by 4 and x = 1
        // by 0.
        const int shift = 8 - bits * (static_cast<int>(x % static_cast<std::size_t>(perByte)) + 1);
        out[x / static_cast<std::size_t>(perByte)] |= static_cast<std::uint8_t>(index << shift);
      }
      break;
    }
    case 16:
      for (TColor c : row) {
        c = reducer.Reduce(c);
        // Red 255, green 128, blue 0 becomes 0xFC00 as 5-6-5 and 0x7E00 as 5-5-5; the low byte is
        // stored first.
        std::uint16_t v = 0;
        if (reducer.Format() == TPixelFormat::pf16bit)
          v = static_cast<std::uint16_t>((GetRValue(c) >> 3) << 11 | (GetGValue(c) >> 2) << 5 | (GetBValue(c) >> 3));
        else
          v = static_cast<std::uint16_t>((GetRValue(c) >> 3) << 10 | (GetGValue(c) >> 3) << 5 | (GetBValue(c) >> 3));
        out[i++] = static_cast<std::uint8_t>(v);
        out[i++] = static_cast<std::uint8_t>(v >> 8);
      }
      break;
    default:
      for (TColor c : row) {
        out[i++] = GetBValue(c);
        out[i++] = GetGValue(c);
        out[i++] = GetRValue(c);
        if (bits == 32) out[i++] = 0;
      }
      break;
  }
}

}  // namespace

TtwBMPEngine::TtwBMPEngine() {
  FileExtension = "bmp";
  FileDescription = "Windows Bitmap";
}

void TtwBMPEngine::DoEndPage() {
  // The base call has to come first, since it produces the metafile that RenderPictureRows draws.
  TtwCustomGraphicsEngine::DoEndPage();
  const mfp::RenderOptions picture = PictureOptions();
  TtwPixelReducer reducer(PixelFormat, Monochrome);
  const TPixelFormat format = reducer.Format();
  const int bits = format == TPixelFormat::pf15bit ? 16 : BitsPerPixel(format);
  const bool bitfields = format == TPixelFormat::pf16bit;
  const auto w = static_cast<std::uint64_t>(picture.width), h = static_cast<std::uint64_t>(picture.height);
  // Rows are rounded up to 32 bits: 5 pixels of 24 bits are 120 bits, which gives 16 bytes.
  const std::uint64_t stride = ((w * static_cast<std::uint64_t>(bits) + 31) / 32) * 4;
  const std::uint64_t offBits = 14 + 40 + reducer.Palette().size() * 4 + (bitfields ? 12 : 0);
  const std::uint64_t fileSize = offBits + stride * h;
  // The header's size fields have 32 bits, so the check precedes the casts, and also the opening
  // of the output.
  if (fileSize > 0xFFFFFFFFULL) throw OverLimit("a bitmap file of more than 4 GB");

  std::vector<std::uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  Put(head, static_cast<std::uint32_t>(fileSize), 4);
  Put(head, 0, 4);
  Put(head, static_cast<std::uint32_t>(offBits), 4);
  Put(head, 40, 4);
  Put(head, static_cast<std::uint32_t>(w), 4);
  Put(head, static_cast<std::uint32_t>(h), 4);  // rows from the bottom
  Put(head, 1, 2);
  Put(head, static_cast<std::uint32_t>(bits), 2);
  Put(head, bitfields ? 3 : 0, 4);  // BI_BITFIELDS or BI_RGB
  Put(head, static_cast<std::uint32_t>(stride * h), 4);
  // Resolution is in pixels per metre: 96 per inch at scale 1 gives 3780.
  Put(head, static_cast<std::uint32_t>(std::lround(kScreenPPI * ScaleX / 0.0254)), 4);
  Put(head, static_cast<std::uint32_t>(std::lround(kScreenPPI * ScaleY / 0.0254)), 4);
  Put(head, static_cast<std::uint32_t>(reducer.Palette().size()), 4);
  Put(head, 0, 4);
  for (TColor c : reducer.Palette()) {
    head.push_back(GetBValue(c));
    head.push_back(GetGValue(c));
    head.push_back(GetRValue(c));
    head.push_back(0);
  }
  if (bitfields) {
    // These masks have to match the 5-6-5 shifts in PackRow.
    Put(head, 0xF800, 4);
    Put(head, 0x07E0, 4);
    Put(head, 0x001F, 4);
  }

  TtwStream& out = OpenPageStream(CurrentPage());
  // A user stream may already hold data, such as earlier pages, so all offsets count from here.
  const std::int64_t start = out.Position();
  out.WriteBuffer(head.data(), head.size());
  std::vector<std::uint8_t> rows;
  RenderPictureRows([&](int first, const TBitmap& band) {
    // The band's rows lie together in the file, the lowest first.
    const auto n = static_cast<std::uint64_t>(band.Height());
    rows.assign(n * stride, 0);
    for (std::uint64_t k = 0; k < n; ++k)
      PackRow(band.Row(static_cast<int>(n - 1 - k)), bits, reducer, rows.data() + k * stride);
    // With h = 100, a band of 30 rows at first = 0 starts at file row 70, and the next 30 at row
    // 40.
    const std::uint64_t lowest = h - static_cast<std::uint64_t>(first) - n;  // file row of the band's last row
    out.SetPosition(start + static_cast<std::int64_t>(offBits + lowest * stride));
    out.WriteBuffer(rows.data(), rows.size());
  });
  // The last band may have been written in the middle, so the position is moved to the end of the
  // bitmap for whatever follows.
  out.SetPosition(start + static_cast<std::int64_t>(fileSize));
}

}  // namespace qp

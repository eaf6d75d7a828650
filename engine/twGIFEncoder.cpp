/*
 * Encodes a bitmap as a GIF in memory through giflib, or hands it to the JPEG encoder. ToIndexed
 * first reduces the picture to a palette of at most 256 colours and one index per pixel,
 * preferring exact palettes over median cut. EncodeGIF then makes the giflib calls in file order:
 * screen, optional transparency extension, image descriptor, rows, close. WriteToVector collects
 * the output, which becomes the returned stream.
 */
#include "engine/twGIFEncoder.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/twExceptions.hpp"
#include "engine/twJPEGEncoder.hpp"

namespace qp {

namespace {

// The indices follow the order of the bitmap's Pixels(), and each one is an entry number in
// palette.
struct Indexed {
  std::vector<TColor> palette;
  std::vector<GifByteType> indices;
};

bool MapExactly(const TBitmap& bmp, const std::vector<TColor>& palette, Indexed& out) {
  std::unordered_map<TColor, GifByteType> index;
  // Walking backwards lets the lowest entry win for a repeated colour: in {red, blue, red}, red is
  // first mapped to 2 and then overwritten with 0.
  for (std::size_t i = palette.size(); i-- > 0;) index[palette[i] & 0xFFFFFF] = static_cast<GifByteType>(i);
  out.indices.clear();
  out.indices.reserve(bmp.Pixels().size());
  for (TColor c : bmp.Pixels()) {
    const auto it = index.find(c);
    // A failed attempt may leave some indices behind, which the next attempt clears. The palette
    // is assigned only on success, and MedianCut relies on that because it appends to it.
    if (it == index.end()) return false;
    out.indices.push_back(it->second);
  }
  out.palette = palette;
  return true;
}

// Median cut over the exact colours: the box with the widest channel range
// (the first such box on ties) is split at its weighted median until
// there are 256 boxes; each box becomes the count-weighted mean of its
// colours. Deterministic: colours are sorted before cutting.
struct Entry {
  TColor color;
  std::uint32_t count;
};

int Channel(TColor c, int ch) { return ch == 0 ? GetRValue(c) : ch == 1 ? GetGValue(c) : GetBValue(c); }

void MedianCut(const TBitmap& bmp, Indexed& out) {
  std::unordered_map<TColor, std::uint32_t> histogram;
  for (TColor c : bmp.Pixels()) ++histogram[c];
  std::vector<Entry> entries;
  entries.reserve(histogram.size());
  for (const auto& [c, n] : histogram) entries.push_back({c, n});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.color < b.color; });

  struct Box {
    // A box is the half-open range begin to end in entries; the boxes together cover all entries
    // without overlapping.
    std::size_t begin, end;
    int range = -1, channel = 0;  // widest channel and its range
  };
  auto measure = [&](Box& b) {
    b.range = -1;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (std::size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, Channel(entries[i].color, ch));
        hi = std::max(hi, Channel(entries[i].color, ch));
      }
      // The strict comparison keeps the earlier channel on a tie, so red goes before green and
      // green before blue.
      if (hi - lo > b.range) {
        b.range = hi - lo;
        b.channel = ch;
      }
    }
  };
  std::vector<Box> boxes{{0, entries.size()}};
  measure(boxes[0]);
  while (boxes.size() < 256) {
    std::size_t pick = boxes.size();
    int pickRange = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // A box with one colour, or with no spread in its channels, cannot be split. When no box
      // qualifies, the loop ends with fewer than 256.
      if (boxes[i].end - boxes[i].begin >= 2 && boxes[i].range > pickRange) {
        pickRange = boxes[i].range;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;
    const Box b = boxes[pick];
    // Only this box's slice is reordered, so the ranges of the other boxes stay valid.
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(b.begin), entries.begin() + static_cast<std::ptrdiff_t>(b.end),
                     [&](const Entry& x, const Entry& y) { return Channel(x.color, b.channel) < Channel(y.color, b.channel); });
    std::uint64_t total = 0, half = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) total += entries[i].count;
    std::size_t cut = b.begin + 1;
    // Stopping one short of the end leaves both halves non-empty. Counts 5,1,1,1 total 8 and cut
    // after the first entry, since 2*5 >= 8; counts 1,1,1,5 never reach half and cut before the
    // last.
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
      half += entries[i].count;
      cut = i + 1;
      if (2 * half >= total) break;
    }
    boxes[pick] = Box{b.begin, cut};
    measure(boxes[pick]);
    boxes.push_back(Box{cut, b.end});
    measure(boxes.back());
  }
  std::unordered_map<TColor, GifByteType> index;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    std::uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (std::size_t i = boxes[k].begin; i < boxes[k].end; ++i) {
      for (int ch = 0; ch < 3; ++ch) sum[ch] += std::uint64_t{entries[i].count} * Channel(entries[i].color, ch);
      n += entries[i].count;
      index[entries[i].color] = static_cast<GifByteType>(k);
    }
    // Adding n / 2 rounds to the nearest value: level 10 three times and 13 once sum to 43, and
    // (43 + 2) / 4 gives 11. Every box holds at least one counted colour, so n is not zero.
    out.palette.push_back(RGB(static_cast<std::uint8_t>((sum[0] + n / 2) / n), static_cast<std::uint8_t>((sum[1] + n / 2) / n),
                              static_cast<std::uint8_t>((sum[2] + n / 2) / n)));
  }
  out.indices.clear();
  out.indices.reserve(bmp.Pixels().size());
  for (TColor c : bmp.Pixels()) out.indices.push_back(index[c]);
}

Indexed ToIndexed(const TBitmap& bmp) {
  Indexed out;
  if (!bmp.Palette().empty() && bmp.Palette().size() <= 256 && MapExactly(bmp, bmp.Palette(), out)) return out;
  std::vector<TColor> seen;
  std::unordered_map<TColor, int> known;
  for (TColor c : bmp.Pixels()) {
    if (known.emplace(c, 0).second) {
      seen.push_back(c);
      // The 257th colour already rules out an exact palette, so the rest of the pixels need not be
      // scanned.
      if (seen.size() > 256) break;
    }
  }
  if (seen.size() <= 256 && MapExactly(bmp, seen, out)) return out;

  MedianCut(bmp, out);
  return out;
}

// The giflib output callback; UserData is the vector passed to EGifOpen. Returning the full length
// reports success, as giflib takes a different count for a write error.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  sink->insert(sink->end(), data, data + length);
  return length;
}

// Closes the handle when an exception leaves EncodeGIF early; the close error is dropped because
// another error is already on its way.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
  }
};
struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

[[noreturn]] void Fail(const char* step, int error) {
  // giflib returns null for a code it does not know, hence the test below.
  const char* text = GifErrorString(error);
  throw TtwException(std::string("GIF: ") + step + " failed" + (text ? std::string(": ") + text : ""));
}

}  // namespace

std::unique_ptr<TtwExtMemStream> EncodeGIF(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw TtwException("GIF: the bitmap is empty");
  Indexed image = ToIndexed(bitmap);
  // A GIF colour table has a power-of-two size: 5 colours give 3 bits and 8 entries, the spare
  // ones black. One colour still gets 1 bit and 2 entries.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(image.palette.size())) ++bits;
  std::vector<GifColorType> colors(std::size_t{1} << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < image.palette.size(); ++i) {
    colors[i] = GifColorType{GetRValue(image.palette[i]), GetGValue(image.palette[i]), GetBValue(image.palette[i])};
  }
  std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(1 << bits, colors.data()));
  if (!map) throw TtwException("GIF: palette cannot be made");

  // Declared before gif so that it is destroyed after it; closing the handle during unwinding may
  // still write here.
  std::vector<std::uint8_t> bytes;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, WriteToVector, &error));
  if (!gif) Fail("open", error);
  // The graphics control extension belongs to GIF89a, and the version must be set before the
  // screen descriptor writes the header.
  EGifSetGifVersion(gif.get(), true);
  if (EGifPutScreenDesc(gif.get(), bitmap.Width(), bitmap.Height(), bits, 0, map.get()) == GIF_ERROR) {
    Fail("screen", gif->Error);
  }
  if (bitmap.Transparent) {
    // The first matching entry becomes the transparent index. Median cut produces averaged
    // colours, so the exact colour may be absent, and then no extension is written. The extension
    // must come before the image it applies to.
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      if (image.palette[i] != (bitmap.TransparentColor & 0xFFFFFF)) continue;
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      gcb.DelayTime = 0;
      gcb.TransparentColor = static_cast<int>(i);
      GifByteType ext[4];
      const std::size_t len = EGifGCBToExtension(&gcb, ext);
      if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR) {
        Fail("extension", gif->Error);
      }
      break;
    }
  }
  if (EGifPutImageDesc(gif.get(), 0, 0, bitmap.Width(), bitmap.Height(), false, nullptr) == GIF_ERROR) {
    Fail("image", gif->Error);
  }
  for (int y = 0; y < bitmap.Height(); ++y) {
    if (EGifPutLine(gif.get(), image.indices.data() + static_cast<std::size_t>(y) * bitmap.Width(),
                    bitmap.Width()) == GIF_ERROR) {
      Fail("line", gif->Error);
    }
  }
  // EGifCloseFile frees the handle, so ownership is given up first to avoid a second close.
  // Closing explicitly exposes its error, and it also writes the trailer, so bytes is complete
  // only afterwards.
  GifFileType* raw = gif.release();
  if (EGifCloseFile(raw, &error) == GIF_ERROR) Fail("close", error);
  return std::make_unique<TtwExtMemStream>(std::move(bytes));
}

std::unique_ptr<TtwExtMemStream> EncodeJPEGOrGIF(const TBitmap& bitmap, bool jpeg, int quality) {
  if (!jpeg) return EncodeGIF(bitmap);
  if (bitmap.Height() == 1) {
    // The second row is added to a copy, leaving the caller's bitmap as it was.
    TBitmap twoRows = bitmap;
    twoRows.SetSize(bitmap.Width(), 2);
    auto src = bitmap.Row(0);
    std::copy(src.begin(), src.end(), twoRows.Row(1).begin());
    return EncodeJPEG(twoRows, quality);
  }
  return EncodeJPEG(bitmap, quality);
}

}  // namespace qp

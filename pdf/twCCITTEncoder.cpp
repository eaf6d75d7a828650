#include "pdf/twCCITTEncoder.hpp"

#include <vector>

#include "engine/twExceptions.hpp"
#include "pdf/twCCITTCodes.hpp"

namespace qp {

namespace {

using ccitt::Code;

// Collects codes most significant bit first.
class BitWriter {
 public:
  void Put(Code code) {
    for (int i = code.length - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((code.bits >> i) & 1));
      if (++count_ == 8) Flush();
    }
  }
  // Completes the last byte with 0 bits.
  void Align() {
    if (count_ == 0) return;
    current_ = static_cast<std::uint8_t>(current_ << (8 - count_));
    Flush();
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  void Flush() {
    bytes_.push_back(current_);
    current_ = 0;
    count_ = 0;
  }
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  int count_ = 0;
};

// A run of one colour: extended make-up codes of 2560 while longer, then a
// make-up code for the multiple of 64 and the terminating code.
void PutRun(BitWriter& out, int run, bool black) {
  while (run > 2560) {
    out.Put(ccitt::kExtendedMakeUp[12]);
    run -= 2560;
  }
  if (run >= 64) {
    const int makeUp = run / 64 * 64;
    if (makeUp >= 1792) out.Put(ccitt::kExtendedMakeUp[(makeUp - 1792) / 64]);
    else out.Put(black ? ccitt::kBlackMakeUp[makeUp / 64 - 1] : ccitt::kWhiteMakeUp[makeUp / 64 - 1]);
    run -= makeUp;
  }
  out.Put(black ? ccitt::kBlackTerminating[run] : ccitt::kWhiteTerminating[run]);
}

// Positions where the colour changes, the pixel before the row being
// white; the change at index i is to black for even i.
std::vector<int> Changes(const std::vector<std::uint8_t>& row) {
  std::vector<int> out;
  std::uint8_t colour = 0;
  for (std::size_t x = 0; x < row.size(); ++x) {
    if (row[x] != colour) {
      out.push_back(static_cast<int>(x));
      colour = row[x];
    }
  }
  return out;
}

void EncodeRow1D(BitWriter& out, const std::vector<int>& changes, int width) {
  int start = 0;
  bool black = false;
  for (const int c : changes) {
    PutRun(out, c - start, black);
    start = c;
    black = !black;
  }
  PutRun(out, width - start, black);
}

void EncodeRow2D(BitWriter& out, const std::vector<int>& ref, const std::vector<int>& cur, int width) {
  auto at = [width](const std::vector<int>& v, std::size_t i) { return i < v.size() ? v[i] : width; };
  int a0 = -1;
  bool black = false;  // colour of a0
  while (a0 < width) {
    // a1: the next change on the coding line after a0; a2 the one after.
    std::size_t ia = 0;
    while (ia < cur.size() && cur[ia] <= a0) ++ia;
    const int a1 = at(cur, ia);
    // b1: the next change on the reference line after a0 to the colour
    // opposite a0's; b2 the one after.
    std::size_t ib = 0;
    while (ib < ref.size() && (ref[ib] <= a0 || (ib % 2 == 0) == black)) ++ib;
    const int b1 = at(ref, ib);
    const int b2 = at(ref, ib + 1);
    if (b2 < a1) {
      out.Put(ccitt::kPass);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      out.Put(ccitt::kVertical[a1 - b1 + 3]);
      a0 = a1;
      black = !black;
    } else {
      const int a2 = at(cur, ia + 1);
      out.Put(ccitt::kHorizontal);
      PutRun(out, a1 - (a0 < 0 ? 0 : a0), black);
      PutRun(out, a2 - a1, !black);
      a0 = a2;
    }
  }
}

}  // namespace

std::unique_ptr<TtwExtMemStream> EncodeCCITT(const TBitmap& bitmap, TtwOutputImageFormat format,
                                             const TtwCCITTOptions& options) {
  const bool group4 = format == TtwOutputImageFormat::ifCCITT4;
  if (!group4 && format != TtwOutputImageFormat::ifCCITT3)
    throw TtwException("CCITT encoding needs the format ifCCITT3 or ifCCITT4");
  const int width = bitmap.Width();
  BitWriter out;
  std::vector<int> ref;  // an imaginary white row before the first
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < bitmap.Height() && width > 0; ++y) {
    const auto pixels = bitmap.Row(y);
    for (int x = 0; x < width; ++x) {
      const TColor c = pixels[static_cast<std::size_t>(x)];
      const unsigned luminance = ((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + ((c >> 16) & 0xFF) * 114) / 1000;
      row[static_cast<std::size_t>(x)] = luminance < 128 ? 1 : 0;
    }
    const std::vector<int> cur = Changes(row);
    if (options.EncodedByteAlign) out.Align();
    if (group4) EncodeRow2D(out, ref, cur, width);
    else EncodeRow1D(out, cur, width);
    ref = cur;
  }
  if (options.EndOfBlock) {
    if (options.EncodedByteAlign) out.Align();
    for (int i = 0; i < (group4 ? 2 : 6); ++i) out.Put(ccitt::kEndOfLine);
  }
  out.Align();
  return std::make_unique<TtwExtMemStream>(std::move(out.Bytes()));
}

std::string CCITTDecodeParms(TtwOutputImageFormat format, int width, int height, const TtwCCITTOptions& options) {
  std::string s = "<</K ";
  s += format == TtwOutputImageFormat::ifCCITT4 ? "-1" : "0";
  s += " /Columns " + std::to_string(width) + " /Rows " + std::to_string(height);
  if (options.EncodedByteAlign) s += " /EncodedByteAlign true";
  if (!options.EndOfBlock) s += " /EndOfBlock false";
  return s + " >>";
}

}  // namespace qp

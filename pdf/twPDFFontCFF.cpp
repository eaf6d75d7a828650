/*
 * Walks a CFF font program just far enough to map glyph indexes to CIDs. The header's size byte
 * leads to the Name INDEX, whose end is where the Top DICT INDEX starts. That DICT is scanned for
 * the ROS operator, which marks a CID-keyed font, and for the charset offset, from which the glyph
 * table is then filled. Reads are bounds-checked, so truncated data ends in an EPDFFontError.
 */
#include "pdf/twPDFFontCFF.hpp"

#include "pdf/twPDFFontProgram.hpp"

namespace qp {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint8_t U8(Bytes d, std::size_t at) {
  if (at >= d.size()) throw EPDFFontError("CFF font program is truncated or damaged");
  return d[at];
}

std::uint32_t Offset(Bytes d, std::size_t at, std::uint8_t size) {
  std::uint32_t v = 0;
  for (std::uint8_t i = 0; i < size; ++i) v = (v << 8) | U8(d, at + i);
  return v;
}

struct Index {
  std::size_t end = 0;                   // first byte after the INDEX
  std::size_t first = 0, first_end = 0;  // the first element
};

// Offsets in an INDEX count from 1, so data is the byte before the first element. With at = 4, one
// element and size 1, the offsets sit at 7 and 8, data is 8, and offset 1 gives first = 9. An
// empty INDEX is just its two count bytes and leaves first equal to first_end.
Index ReadIndex(Bytes d, std::size_t at) {
  Index idx;
  const std::uint16_t count = twFontU16(d, at);
  if (count == 0) {
    idx.end = at + 2;
    return idx;
  }
  const std::uint8_t size = U8(d, at + 2);
  if (size < 1 || size > 4) throw EPDFFontError("CFF font program has a damaged INDEX");
  const std::size_t offsets = at + 3;
  const std::size_t data = offsets + (std::size_t{count} + 1) * size - 1;
  idx.first = data + Offset(d, offsets, size);
  idx.first_end = data + Offset(d, offsets + size, size);
  idx.end = data + Offset(d, offsets + std::size_t{count} * size, size);
  if (idx.first > idx.first_end || idx.end > d.size() || idx.first_end > idx.end)
    throw EPDFFontError("CFF font program has a damaged INDEX");
  return idx;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> twCFFGlyphCIDs(Bytes cff, std::uint16_t glyph_count) {
  const Index names = ReadIndex(cff, U8(cff, 2));
  const Index top = ReadIndex(cff, names.end);
  bool cid_keyed = false;
  std::int64_t charset = 0;
  // Operands precede their operator, so they pile up here until an operator takes them and clears
  // the list.
  std::vector<std::int64_t> operands;
  for (std::size_t p = top.first; p < top.first_end;) {
    const std::uint8_t b = U8(cff, p);
    if (b <= 21) {  // operator
      int op = b;
      p += 1;
      if (b == 12) op = 1200 + U8(cff, p++);
      if (op == 1230) cid_keyed = true;                      // ROS
      if (op == 15 && !operands.empty()) charset = operands.back();  // charset offset
      operands.clear();
    } else if (b == 28) {
      operands.push_back(twFontS16(cff, p + 1));
      p += 3;
    } else if (b == 29) {
      operands.push_back(static_cast<std::int32_t>(twFontU32(cff, p + 1)));
      p += 5;
    } else if (b == 30) {  // real: skip nibbles up to the end nibble 0xF
      ++p;
      while ((U8(cff, p) & 0x0F) != 0x0F && (U8(cff, p) >> 4) != 0x0F) ++p;
      ++p;
      // The value of a real is not needed, but a placeholder keeps the operand list in step.
      operands.push_back(0);
    } else if (b >= 32 && b <= 246) {
      operands.push_back(b - 139);
      ++p;
    } else if (b >= 247 && b <= 250) {
      // Two-byte integers: 247 then 10 gives 118, while 251 then 10 gives -118.
      operands.push_back((b - 247) * 256 + U8(cff, p + 1) + 108);
      p += 2;
    } else if (b >= 251 && b <= 254) {
      operands.push_back(-(b - 251) * 256 - U8(cff, p + 1) - 108);
      p += 2;
    } else {
      throw EPDFFontError("CFF font program has a damaged Top DICT");
    }
  }
  if (!cid_keyed) return std::nullopt;
  // Values 0 to 2 select predefined charsets rather than offsets, and those hold no CIDs.
  if (charset <= 2 || static_cast<std::uint64_t>(charset) >= cff.size())
    throw EPDFFontError("CID-keyed CFF font program without a charset");

  std::vector<std::uint16_t> cids(glyph_count, 0);
  std::size_t p = static_cast<std::size_t>(charset);
  const std::uint8_t format = U8(cff, p++);
  // The charset leaves out glyph 0, which keeps CID 0.
  std::uint32_t g = 1;
  while (g < glyph_count) {
    if (format == 0) {
      cids[g++] = twFontU16(cff, p);
      p += 2;
    } else if (format == 1 || format == 2) {
      const std::uint16_t first = twFontU16(cff, p);
      const std::uint32_t left = format == 1 ? U8(cff, p + 2) : twFontU16(cff, p + 2);
      p += format == 1 ? 3 : 4;
      // A range covers left + 1 glyphs: first 100 with left 2 gives 100, 101, 102. The last range
      // may run past the glyph count and is cut there.
      for (std::uint32_t i = 0; i <= left && g < glyph_count; ++i) cids[g++] = static_cast<std::uint16_t>(first + i);
    } else {
      throw EPDFFontError("CFF font program has an unknown charset format");
    }
  }
  return cids;
}

}  // namespace qp

/*
 * Rebuilds a TrueType file around a chosen set of glyphs. The closure first extends the used
 * glyphs with the parts of composites; then glyf and loca are written anew, the other kept tables
 * are copied, and head is patched to suit. The directory and tables are laid out last, and the
 * checksum adjustment is stored once all other bytes are final.
 */
#include "pdf/twPDFTrueTypeSubset.hpp"

#include <array>
#include <map>
#include <span>

#include "engine/twExtMemStream.hpp"
#include "platform/fonts/font_tag.hpp"

namespace qp {

namespace {

using platform::fonts::font_tag;
using Bytes = std::span<const std::uint8_t>;

// Composite glyph component flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;

// Order here is irrelevant, since the tables are later sorted by tag in a map.
constexpr std::array<std::uint32_t, 10> kKeptTables = {
    font_tag("cmap"), font_tag("cvt "), font_tag("fpgm"), font_tag("glyf"), font_tag("head"),
    font_tag("hhea"), font_tag("hmtx"), font_tag("loca"), font_tag("maxp"), font_tag("prep")};

// The bytes of one glyph in the source glyf table.
Bytes GlyphData(const TtwFontProgram& font, std::uint16_t glyph) {
  // A glyph's end is the next loca entry, so loca holds one entry more than there are glyphs. The
  // short format stores offsets halved, hence the doubling below.
  const Bytes loca = font.Table("loca");
  const Bytes glyf = font.Table("glyf");
  std::uint32_t begin = 0, end = 0;
  if (font.LongLoca()) {
    begin = twFontU32(loca, 4 * std::size_t{glyph});
    end = twFontU32(loca, 4 * std::size_t{glyph} + 4);
  } else {
    begin = 2U * twFontU16(loca, 2 * std::size_t{glyph});
    end = 2U * twFontU16(loca, 2 * std::size_t{glyph} + 2);
  }
  // Equal offsets are valid and mean an empty glyph, such as a space.
  if (begin > end || end > glyf.size()) throw EPDFFontError("Font program has a damaged loca table");
  return glyf.subspan(begin, end - begin);
}

void AddComponents(Bytes glyph, std::uint16_t glyph_count, std::set<std::uint16_t>& kept,
                   std::vector<std::uint16_t>& pending) {
  // A negative contour count marks a composite glyph. Its component records start after the
  // 10-byte header; simple and empty glyphs have none.
  if (glyph.size() < 10 || twFontS16(glyph, 0) >= 0) return;
  std::size_t pos = 10;
  for (;;) {
    const std::uint16_t flags = twFontU16(glyph, pos);
    const std::uint16_t component = twFontU16(glyph, pos + 2);
    // Flags and glyph index take 4 bytes, and the two arguments take 2 bytes each or 1 byte each.
    // An optional transform of 2, 4 or 8 bytes follows and must be skipped to reach the next
    // record.
    pos += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale)
      pos += 2;
    else if (flags & kHaveXYScale)
      pos += 4;
    else if (flags & kHaveTwoByTwo)
      pos += 8;
    // Only newly inserted components are queued, so shared parts are read once and glyphs that
    // refer to each other in a circle cannot loop forever.
    if (component < glyph_count && kept.insert(component).second) pending.push_back(component);
    if (!(flags & kMoreComponents)) break;
  }
}

void RequireTables(const TtwFontProgram& font) {
  for (const char* tag : {"glyf", "loca"})
    if (!font.Tables().count(platform::fonts::font_tag_value(tag)))
      throw EPDFFontError("Font program has no TrueType outlines (glyf table)");
}

}  // namespace

std::set<std::uint16_t> twGlyphClosure(const TtwFontProgram& font, const std::set<std::uint16_t>& used) {
  RequireTables(font);
  const std::uint16_t count = font.GlyphCount();
  std::set<std::uint16_t> kept{0};
  std::vector<std::uint16_t> pending{0};
  for (std::uint16_t g : used)
    if (g < count && kept.insert(g).second) pending.push_back(g);
  // The list replaces recursion, so deeply nested composites do not use up the call stack.
  while (!pending.empty()) {
    const std::uint16_t g = pending.back();
    pending.pop_back();
    if (g < count) AddComponents(GlyphData(font, g), count, kept, pending);
  }
  return kept;
}

TtwTrueTypeSubset twSubsetTrueType(const TtwFontProgram& font, const std::set<std::uint16_t>& used) {
  TtwTrueTypeSubset result;
  result.Glyphs = twGlyphClosure(font, used);
  const std::uint16_t count = font.GlyphCount();

  // New glyf: kept glyphs at their index, each padded to 4 bytes.
  TtwExtMemStream glyf;
  std::vector<std::uint32_t> offsets;
  offsets.reserve(std::size_t{count} + 1);
  for (std::uint32_t g = 0; g < count; ++g) {
    // A dropped glyph writes nothing, so its offset equals the next one and it reads as empty.
    offsets.push_back(static_cast<std::uint32_t>(glyf.Size()));
    if (result.Glyphs.count(static_cast<std::uint16_t>(g))) {
      glyf.WriteBytes(GlyphData(font, static_cast<std::uint16_t>(g)));
      glyf.PadTo4();
    }
  }
  offsets.push_back(static_cast<std::uint32_t>(glyf.Size()));
  // Short entries hold half the offset in 16 bits, reaching 131070 bytes; a glyf table of 131072
  // bytes needs the long format. Padding keeps offsets even, so halving loses nothing.
  const bool long_loca = glyf.Size() / 2 > 0xFFFF;
  TtwExtMemStream loca;
  for (std::uint32_t off : offsets) {
    if (long_loca)
      loca.WriteUInt32BE(off);
    else
      loca.WriteUInt16BE(static_cast<std::uint16_t>(off / 2));
  }

  // The tables of the subset, in tag order.
  std::map<std::uint32_t, std::vector<std::uint8_t>> tables;
  for (std::uint32_t tag : kKeptTables) {
    const auto it = font.Tables().find(tag);
    if (it == font.Tables().end()) continue;
    const Bytes src = font.Data().subspan(it->second.offset, it->second.length);
    tables[tag] = std::vector<std::uint8_t>(src.begin(), src.end());
  }
  // Replaces the source glyf and loca copied by the loop above.
  tables[font_tag("glyf")] = std::vector<std::uint8_t>(glyf.Bytes().begin(), glyf.Bytes().end());
  tables[font_tag("loca")] = std::vector<std::uint8_t>(loca.Bytes().begin(), loca.Bytes().end());
  std::vector<std::uint8_t>& head = tables[font_tag("head")];
  // Must be zero before the directory is written, because head's own checksum is computed with
  // this field as zero.
  for (std::size_t i = 8; i < 12; ++i) head[i] = 0;  // checkSumAdjustment, set last
  head[50] = 0;
  head[51] = long_loca ? 1 : 0;  // indexToLocFormat

  // Offset table and directory.
  const std::uint16_t n = static_cast<std::uint16_t>(tables.size());
  // Finds the largest power of two not above n for the directory's search fields. Ten tables give
  // power 8 and selector 3, so the fields are 128, 3 and 32.
  std::uint16_t power = 1, selector = 0;
  while (power * 2 <= n) {
    power = static_cast<std::uint16_t>(power * 2);
    ++selector;
  }
  TtwExtMemStream out;
  out.WriteUInt32BE(0x00010000U);
  out.WriteUInt16BE(n);
  out.WriteUInt16BE(static_cast<std::uint16_t>(power * 16));
  out.WriteUInt16BE(selector);
  out.WriteUInt16BE(static_cast<std::uint16_t>(n * 16 - power * 16));
  // Table data starts after the 12-byte header and 16 bytes per entry, at 172 for ten tables.
  std::uint32_t offset = 12 + 16U * n;
  std::uint32_t head_offset = 0;
  for (const auto& [tag, bytes] : tables) {
    out.WriteUInt32BE(tag);
    out.WriteUInt32BE(twFontChecksum(bytes));
    out.WriteUInt32BE(offset);
    out.WriteUInt32BE(static_cast<std::uint32_t>(bytes.size()));
    if (tag == font_tag("head")) head_offset = offset;
    // Rounds up to 4 as PadTo4 does below, so 54 bytes advance by 56. Both loops walk the same
    // map, which keeps offsets and data in step.
    offset += (static_cast<std::uint32_t>(bytes.size()) + 3U) & ~3U;
  }
  for (const auto& entry : tables) {
    out.WriteBytes(entry.second);
    out.PadTo4();
  }

  result.Data.assign(out.Bytes().begin(), out.Bytes().end());
  // Unsigned wrap-around is intended: the adjustment brings the sum of the whole file to the
  // constant. It is stored big-endian.
  const std::uint32_t adjustment = 0xB1B0AFBAU - twFontChecksum(result.Data);
  for (int i = 0; i < 4; ++i)
    result.Data[head_offset + 8 + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(adjustment >> (24 - 8 * i));
  return result;
}

}  // namespace qp

/*
 * Parses a TrueType or OpenType font held in memory. The constructor takes over the bytes, indexes
 * the table directory and decodes the metrics once; the advance methods then answer from those
 * stored values. Table hands out views into the object's own data, so they must not outlive it.
 * The big-endian readers check bounds and throw EPDFFontError, and the CFF code uses them too.
 */
#include "pdf/twPDFFontProgram.hpp"

#include <cmath>

#include "platform/fonts/font_tag.hpp"

namespace qp {

namespace {

using platform::fonts::font_tag;

void Need(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count) {
  // Comparing with the remaining size avoids offset + count, which could wrap around.
  if (offset > data.size() || data.size() - offset < count)
    throw EPDFFontError("Font program is truncated or damaged");
}

}  // namespace

std::uint16_t twFontU16(std::span<const std::uint8_t> data, std::size_t offset) {
  Need(data, offset, 2);
  return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
}

std::int16_t twFontS16(std::span<const std::uint8_t> data, std::size_t offset) {
  return static_cast<std::int16_t>(twFontU16(data, offset));
}

std::uint32_t twFontU32(std::span<const std::uint8_t> data, std::size_t offset) {
  Need(data, offset, 4);
  return (std::uint32_t{data[offset]} << 24) | (std::uint32_t{data[offset + 1]} << 16) |
         (std::uint32_t{data[offset + 2]} << 8) | std::uint32_t{data[offset + 3]};
}

std::uint32_t twFontChecksum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    // A last partial word is padded with zero bytes: 00 00 00 01 02 sums to 1 + 0x02000000 =
    // 0x02000001.
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < data.size() ? data[i + k] : 0U);
    sum += word;
  }
  return sum;
}

TtwFontProgram::TtwFontProgram(std::vector<std::uint8_t> data) : data_(std::move(data)) {
  const std::span<const std::uint8_t> d = data_;
  const std::uint32_t version = twFontU32(d, 0);
  if (version != 0x00010000U && version != font_tag("OTTO") && version != font_tag("true"))
    throw EPDFFontError("Font program is not a TrueType or OpenType font");
  const std::uint16_t count = twFontU16(d, 4);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * std::size_t{i};
    TtwFontTableEntry e{twFontU32(d, at + 4), twFontU32(d, at + 8), twFontU32(d, at + 12)};
    // Checking each entry here lets Table cut its subspan without a further test. If a tag occurs
    // twice, the later entry wins.
    Need(d, e.offset, e.length);
    tables_[twFontU32(d, at)] = e;
  }
  const auto head = Table("head");
  const auto hhea = Table("hhea");
  const auto maxp = Table("maxp");
  const auto hmtx = Table("hmtx");
  // These minimum sizes cover the fixed offsets read below. A missing table comes back as an empty
  // span and fails the same test.
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6)
    throw EPDFFontError("Font program lacks a usable head, hhea or maxp table");
  units_per_em_ = twFontU16(head, 18);
  if (units_per_em_ < 16) throw EPDFFontError("Font program has an invalid unitsPerEm");
  x_min_ = twFontS16(head, 36);
  y_min_ = twFontS16(head, 38);
  x_max_ = twFontS16(head, 40);
  y_max_ = twFontS16(head, 42);
  long_loca_ = twFontS16(head, 50) == 1;
  glyph_count_ = twFontU16(maxp, 4);
  ascender_ = twFontS16(hhea, 4);
  descender_ = twFontS16(hhea, 6);
  max_advance_ = twFontU16(hhea, 10);
  const std::uint16_t metrics = twFontU16(hhea, 34);
  // At least one metric is required because Advance falls back to advances_.back(), which needs a
  // non-empty vector.
  if (metrics == 0 || hmtx.size() < 4 * std::size_t{metrics})
    throw EPDFFontError("Font program lacks a usable hmtx table");
  advances_.reserve(metrics);
  for (std::uint16_t g = 0; g < metrics; ++g) advances_.push_back(twFontU16(hmtx, 4 * std::size_t{g}));

  const auto os2 = Table("OS/2");
  // 78 bytes is the length of a version 0 table. Its typographic ascender and descender replace
  // the hhea values; the cap height exists only from version 2 on.
  if (os2.size() >= 78) {
    avg_width_ = twFontS16(os2, 2);
    weight_class_ = twFontU16(os2, 4);
    fs_type_ = twFontU16(os2, 8);
    ascender_ = twFontS16(os2, 68);
    descender_ = twFontS16(os2, 70);
    if (twFontU16(os2, 0) >= 2 && os2.size() >= 90) cap_height_ = twFontS16(os2, 88);
  }
  if (cap_height_ == 0) cap_height_ = ascender_;
  // Needs glyph_count_ and advances_, so it must stay after both are filled.
  if (avg_width_ == 0) avg_width_ = Advance(0);
  const auto post = Table("post");
  if (post.size() >= 16) {
    // The angle is signed 16.16 fixed point: 0xFFF40000 becomes -12.0.
    italic_angle_ = static_cast<std::int32_t>(twFontU32(post, 4)) / 65536.0;
    fixed_pitch_ = twFontU32(post, 12) != 0;
  }
}

bool TtwFontProgram::HasTable(const char (&tag)[5]) const {
  return tables_.count(font_tag(tag)) != 0;
}

std::span<const std::uint8_t> TtwFontProgram::Table(const char (&tag)[5]) const {
  const auto it = tables_.find(font_tag(tag));
  if (it == tables_.end()) return {};
  return std::span<const std::uint8_t>(data_).subspan(it->second.offset, it->second.length);
}

// A glyph beyond the face's count is measured as glyph 0. Glyphs past the stored metrics share the
// last advance: with 3 metrics and 10 glyphs, glyph 7 gets the third one.
std::int32_t TtwFontProgram::Advance(std::uint32_t glyph) const {
  if (glyph >= glyph_count_ && glyph != 0) glyph = 0;
  if (glyph >= advances_.size()) return advances_.back();
  return advances_[glyph];
}

std::int32_t TtwFontProgram::To1000(std::int32_t units) const {
  // Rounds to nearest: 1229 units at 2048 per em give 600. The constructor's minimum for
  // units_per_em_ rules out division by zero.
  return static_cast<std::int32_t>(std::lround(units * 1000.0 / units_per_em_));
}

std::int32_t TtwFontProgram::Advance1000(std::uint32_t glyph) const {
  return To1000(Advance(glyph));
}

}  // namespace qp

/*
 * Loads a whole font file into memory and answers questions from its raw bytes, without using the
 * font service under test. The constructor fills the table directory once; later lookups go from a
 * tag through find and table_offset to raw16 and raw32, which join big-endian bytes. These two
 * read through at(), so a field past the end of the file throws std::out_of_range. A missing table
 * also throws, except in has_table and table, which report it as false and as empty.
 */
#include "tests/platform/fonts/sfnt_reader.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qp::test::fonts {

SfntReader::SfntReader(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::uint16_t count = raw16(4);
  for (std::uint16_t i = 0; i < count; ++i) {
    // The directory starts at byte 12 with 16 bytes per entry: tag, checksum, offset, length. The
    // checksum at byte 4 of the entry is skipped.
    const std::size_t at = 12 + 16U * i;
    Entry e;
    // All four characters are kept, so shorter names must be asked for with their padding, as in
    // "cvt ".
    e.tag.assign(reinterpret_cast<const char*>(&bytes_.at(at)), 4);
    e.offset = raw32(at + 8);
    e.length = raw32(at + 12);
    entries_.push_back(e);
  }
}

std::uint16_t SfntReader::raw16(std::size_t at) const {
  return static_cast<std::uint16_t>((bytes_.at(at) << 8) | bytes_.at(at + 1));
}

std::uint32_t SfntReader::raw32(std::size_t at) const {
  // Widened before the shift, so that a high half of 0x8000 or more stays unsigned.
  return (std::uint32_t{raw16(at)} << 16) | raw16(at + 2);
}

const SfntReader::Entry* SfntReader::find(const std::string& tag) const {
  for (const Entry& e : entries_)
    if (e.tag == tag) return &e;
  return nullptr;
}

bool SfntReader::has_table(const std::string& tag) const { return find(tag) != nullptr; }

std::vector<std::uint8_t> SfntReader::table(const std::string& tag) const {
  const Entry* e = find(tag);
  if (e == nullptr) return {};
  return {bytes_.begin() + e->offset, bytes_.begin() + e->offset + e->length};
}

std::uint32_t SfntReader::table_offset(const std::string& tag) const {
  const Entry* e = find(tag);
  if (e == nullptr) throw std::runtime_error("no table " + tag);
  return e->offset;
}

std::uint16_t SfntReader::u16(const std::string& tag, std::size_t at) const {
  return raw16(table_offset(tag) + at);
}
std::int16_t SfntReader::s16(const std::string& tag, std::size_t at) const {
  // Reads the same bits as two's complement: 0xFFFE becomes -2.
  return static_cast<std::int16_t>(u16(tag, at));
}
std::uint32_t SfntReader::u32(const std::string& tag, std::size_t at) const {
  return raw32(table_offset(tag) + at);
}

std::uint16_t SfntReader::glyph_of(char32_t c) const {
  if (c > 0xFFFF) return 0;
  const std::uint32_t cmap = table_offset("cmap");
  const std::uint16_t records = raw16(cmap + 2);
  for (std::uint16_t r = 0; r < records; ++r) {
    const std::size_t rec = cmap + 4 + 8U * r;
    if (raw16(rec) != 3 || raw16(rec + 2) != 1) continue;
    const std::size_t sub = cmap + raw32(rec + 4);
    if (raw16(sub) != 4) continue;
    // The field holds twice the segment count.
    const std::uint16_t seg = raw16(sub + 6) / 2;
    const std::size_t ends = sub + 14, starts = ends + 2U * seg + 2, deltas = starts + 2U * seg,
                      ranges = deltas + 2U * seg;
    for (std::uint16_t i = 0; i < seg; ++i) {
      // End codes ascend, so the first segment whose end reaches c is the only candidate; if it
      // starts after c, the code lies in a gap.
      if (c > raw16(ends + 2U * i)) continue;
      const std::uint16_t start = raw16(starts + 2U * i);
      if (c < start) return 0;
      const std::uint16_t delta = raw16(deltas + 2U * i), range = raw16(ranges + 2U * i);
      // The sum wraps at 65536: 0x41 + 0xFFC6 = 0x10007 gives glyph 7.
      if (range == 0) return static_cast<std::uint16_t>(c + delta);
      // The range offset counts from its own field. With two segments, i = 0, range 4 and c =
      // start + 1, this reads ranges + 6, the second glyph after the two range fields.
      const std::uint16_t g = raw16(ranges + 2U * i + range + 2U * (c - start));
      // A stored 0 means no glyph and must not have the delta added.
      return g == 0 ? 0 : static_cast<std::uint16_t>(g + delta);
    }
    return 0;
  }
  return 0;
}

std::uint16_t SfntReader::advance_of_glyph(std::uint16_t glyph) const {
  const std::uint16_t metrics = u16("hhea", 34);
  // Glyphs past the last full record share its advance: with 3 metrics, glyph 10 uses record 2, at
  // byte 8.
  const std::uint16_t index = glyph < metrics ? glyph : static_cast<std::uint16_t>(metrics - 1);
  return u16("hmtx", 4U * index);
}

}  // namespace qp::test::fonts

#pragma once
// Read access to an sfnt font program (TrueType or OpenType): its table
// directory and the values a PDF font description needs, in design units
// and in 1/1000 em. Every read is bounds-checked; a damaged or truncated
// font raises EPDFFontError instead of reading outside the data.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/twExceptions.hpp"

namespace qp {

// A font program that cannot be used (not an sfnt, truncated, a required
// table missing or damaged): damaged input.
class EPDFFontError : public TtwException {
 public:
  explicit EPDFFontError(const std::string& what) : TtwException(what, ErrorKind::damaged) {}
};

// Big-endian reads from a byte span; out-of-range reads throw EPDFFontError.
std::uint16_t twFontU16(std::span<const std::uint8_t> data, std::size_t offset);
std::int16_t twFontS16(std::span<const std::uint8_t> data, std::size_t offset);
std::uint32_t twFontU32(std::span<const std::uint8_t> data, std::size_t offset);

// Sum of the big-endian 32-bit words, the last one padded with zero bytes.
std::uint32_t twFontChecksum(std::span<const std::uint8_t> data);

struct TtwFontTableEntry {
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

class TtwFontProgram {
 public:
  // Parses the table directory and the head, hhea, hmtx, maxp, OS/2 and
  // post tables. Throws EPDFFontError when the data is not a single sfnt
  // font or head, hhea, hmtx or maxp is missing or too short.
  explicit TtwFontProgram(std::vector<std::uint8_t> data);

  std::span<const std::uint8_t> Data() const { return data_; }
  bool HasTable(const char (&tag)[5]) const;
  // The table's bytes (empty when absent).
  std::span<const std::uint8_t> Table(const char (&tag)[5]) const;
  const std::map<std::uint32_t, TtwFontTableEntry>& Tables() const { return tables_; }

  bool HasTrueTypeOutlines() const { return HasTable("glyf") && HasTable("loca"); }
  bool HasCFFOutlines() const { return HasTable("CFF "); }

  std::uint16_t UnitsPerEm() const { return units_per_em_; }
  std::uint16_t GlyphCount() const { return glyph_count_; }
  bool LongLoca() const { return long_loca_; }
  // Advance of a glyph in design units; glyphs at or beyond numberOfHMetrics
  // take the last advance, glyphs beyond the glyph count glyph 0's.
  std::int32_t Advance(std::uint32_t glyph) const;
  // The same in 1/1000 em, rounded.
  std::int32_t Advance1000(std::uint32_t glyph) const;
  // Design units to 1/1000 em, rounded.
  std::int32_t To1000(std::int32_t units) const;

  // head xMin, yMin, xMax, yMax (design units).
  std::int32_t XMin() const { return x_min_; }
  std::int32_t YMin() const { return y_min_; }
  std::int32_t XMax() const { return x_max_; }
  std::int32_t YMax() const { return y_max_; }
  std::int32_t Ascender() const { return ascender_; }    // OS/2 typo or hhea
  std::int32_t Descender() const { return descender_; }  // negative
  std::int32_t CapHeight() const { return cap_height_; }  // 0 when unknown
  std::int32_t AverageWidth() const { return avg_width_; }
  std::int32_t MaxAdvance() const { return max_advance_; }
  std::uint16_t WeightClass() const { return weight_class_; }
  double ItalicAngle() const { return italic_angle_; }  // degrees, post
  bool FixedPitch() const { return fixed_pitch_; }
  std::uint16_t EmbeddingRights() const { return fs_type_; }  // OS/2 fsType

 private:
  std::vector<std::uint8_t> data_;
  std::map<std::uint32_t, TtwFontTableEntry> tables_;
  std::vector<std::uint16_t> advances_;  // numberOfHMetrics entries
  std::uint16_t units_per_em_ = 1000;
  std::uint16_t glyph_count_ = 0;
  bool long_loca_ = false;
  std::int32_t x_min_ = 0, y_min_ = 0, x_max_ = 0, y_max_ = 0;
  std::int32_t ascender_ = 0, descender_ = 0, cap_height_ = 0, avg_width_ = 0, max_advance_ = 0;
  std::uint16_t weight_class_ = 400;
  double italic_angle_ = 0;
  bool fixed_pitch_ = false;
  std::uint16_t fs_type_ = 0;
};

}  // namespace qp

#pragma once
// An independent, minimal reader of TrueType files for checking the font
// service against the bytes of the font: table directory, big-endian
// fields, cmap format 4 lookup, hmtx advances.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qp::test::fonts {

class SfntReader {
 public:
  explicit SfntReader(const std::filesystem::path& file);  // single-font files only

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool has_table(const std::string& tag) const;
  std::vector<std::uint8_t> table(const std::string& tag) const;  // empty when missing
  std::uint32_t table_offset(const std::string& tag) const;

  std::uint16_t u16(const std::string& tag, std::size_t at) const;
  std::int16_t s16(const std::string& tag, std::size_t at) const;
  std::uint32_t u32(const std::string& tag, std::size_t at) const;

  // Glyph of a code point through the (3,1) format 4 subtable; 0 if none.
  std::uint16_t glyph_of(char32_t c) const;
  std::uint16_t advance_of_glyph(std::uint16_t glyph) const;
  std::uint16_t units_per_em() const { return u16("head", 18); }

 private:
  struct Entry {
    std::string tag;
    std::uint32_t offset = 0, length = 0;
  };
  std::vector<std::uint8_t> bytes_;
  std::vector<Entry> entries_;
  const Entry* find(const std::string& tag) const;
  std::uint16_t raw16(std::size_t at) const;
  std::uint32_t raw32(std::size_t at) const;
};

// Half-away-from-zero rounding of units * pixels / per, as integers.
inline std::int32_t scaled(std::int64_t units, std::int64_t pixels, std::int64_t per) {
  const std::int64_t p = units * pixels * 2;
  return static_cast<std::int32_t>((p >= 0 ? p + per : p - per) / (2 * per));
}

}  // namespace qp::test::fonts

#pragma once
// The characters of glyph indices: a font's cmap table read backwards, for
// text recorded with ETO_GLYPH_INDEX.
#include <cstdint>
#include <span>
#include <unordered_map>

namespace qp::mfp {

class MfpReverseCmap {
 public:
  MfpReverseCmap() = default;
  // Reads the Unicode subtables (3,10) format 12, (3,1) or (0,*) format 4 and,
  // for symbol fonts, (3,0) format 4. Damaged tables give what could be read.
  explicit MfpReverseCmap(std::span<const std::uint8_t> cmap);

  // The lowest character mapped to the glyph; 0 when none is.
  char32_t character(std::uint16_t glyph) const;
  bool empty() const { return map_.empty(); }

 private:
  void add(std::uint16_t glyph, char32_t c);
  void read_format4(std::span<const std::uint8_t> t, std::size_t off);
  void read_format12(std::span<const std::uint8_t> t, std::size_t off);

  std::unordered_map<std::uint16_t, char32_t> map_;
};

}  // namespace qp::mfp

#pragma once
// The characters of glyph indices: a font's character-to-glyph table ("cmap")
// read backwards, for text that arrives as glyph indices of its font.
//
// - Read: the Unicode subtables, (3,10) and (0,*) format 12 and (3,1) and
//   (0,*) format 4, the first of each format; a symbol font's (3,0) format 4
//   only when those map nothing.
// - When several characters map to one glyph, the lowest code wins (";" and
//   the Greek question mark share a glyph in common fonts; ";" is meant).
// - Glyph 0, surrogate code points and U+FFFF are never mapped, so the text
//   made of mapped glyphs is always well-formed.
// - A damaged subtable (its arrays outside the data, an odd or zero segment
//   count) gives nothing; a glyph-id entry or a group outside the data ends
//   what its segment or subtable gives. The work is bounded for any input.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace qp::platform::fonts {

class Font;

class ReverseCmap {
 public:
  ReverseCmap() = default;
  // From a whole "cmap" table.
  explicit ReverseCmap(std::span<const std::uint8_t> cmap);

  // The lowest character mapped to the glyph; 0 when none is.
  char32_t character(std::uint16_t glyph) const {
    return glyph < chars_.size() ? chars_[glyph] : 0;
  }
  bool empty() const { return count_ == 0; }
  // The number of glyphs that have a character.
  std::size_t size() const { return count_; }

 private:
  void add(std::uint16_t glyph, char32_t c);
  void read_format4(std::span<const std::uint8_t> t, std::size_t at);
  void read_format12(std::span<const std::uint8_t> t, std::size_t at);
  bool spend();

  std::vector<char32_t> chars_;  // by glyph; 0 for none
  std::size_t count_ = 0;
  std::size_t steps_ = 0;
};

// The reverse tables of fonts, each read once per font file and face.
class ReverseCmapCache {
 public:
  // The table of the font's file and face (empty when it has no cmap).
  std::shared_ptr<const ReverseCmap> of(const Font& font);
  // The number of tables read so far.
  std::size_t size() const { return tables_.size(); }

 private:
  std::map<std::pair<std::filesystem::path, int>, std::shared_ptr<const ReverseCmap>> tables_;
};

}  // namespace qp::platform::fonts

#pragma once
// Glyph-index to character mapping: the printer driver may pass text as glyph
// indices of the selected font; text formats need characters. The parser
// reads the character-to-glyph table of the font file actually used
// backwards (platform::fonts::ReverseCmap: which subtables, the lowest code
// winning, damage).
//
// - Tables are cached per font file and face index, so two styles of one
//   family (separate files with their own glyph orders) never share a table.
// - The cache lives in memory for the parser's lifetime; no file seeds it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font_request.hpp"
#include "platform/fonts/reverse_cmap.hpp"

namespace qp::platform::fonts {
class Font;
class FontCatalog;
}  // namespace qp::platform::fonts

namespace qp::frontend {

// A piece of a converted run: either characters (mapped glyphs) or glyph
// indices that have no character. First is the index of the run's first
// glyph in the input; the pieces cover the input in order. A glyph piece has
// one unit per glyph, a character piece one character per glyph (a character
// beyond U+FFFF takes a surrogate pair).
struct TtwGlyphRunPiece {
  bool IsGlyphs = false;
  std::size_t First = 0;
  std::u16string Text;
  // The number of glyphs the piece stands for.
  std::size_t GlyphCount() const;
  friend bool operator==(const TtwGlyphRunPiece&, const TtwGlyphRunPiece&) = default;
};

class TtwcmapParser {
 public:
  // The folder is the working folder the parser belongs to; nothing is read
  // from it. The catalogue defaults to the system's.
  explicit TtwcmapParser(std::filesystem::path folder = {},
                         platform::fonts::FontCatalog* catalog = nullptr);
  ~TtwcmapParser();
  TtwcmapParser(const TtwcmapParser&) = delete;
  TtwcmapParser& operator=(const TtwcmapParser&) = delete;

  // The font of the next conversions, as the driver selected it.
  void SelectFont(const platform::fonts::FontRequest& font);
  // Same with an already resolved font.
  void SelectFont(std::shared_ptr<const platform::fonts::Font> font);

  // All or nothing: one character per glyph, or empty when any glyph has no
  // character.
  std::u16string Convert(std::u16string_view glyphs);
  // Glyph by glyph: mapped glyphs become characters, consecutive unmapped
  // glyphs stay together as a glyph piece.
  std::vector<TtwGlyphRunPiece> ConvertRuns(std::u16string_view glyphs);

  // Builds (once) the table of the selected font into the cache.
  void BuildMap();
  // The selected font's table (built when missing); empty without a font.
  const platform::fonts::ReverseCmap& CurrentMap();
  // Number of tables built so far (one per font file and face).
  std::size_t TableCount() const { return FCache.size(); }

 private:
  std::filesystem::path FFolder;
  platform::fonts::FontCatalog* FCatalog = nullptr;
  std::shared_ptr<const platform::fonts::Font> FFont;
  std::shared_ptr<const platform::fonts::ReverseCmap> FMap;  // the selected font's, once built
  platform::fonts::ReverseCmapCache FCache;
  platform::fonts::ReverseCmap FEmpty;
};

}  // namespace qp::frontend

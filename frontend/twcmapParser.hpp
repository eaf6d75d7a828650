#pragma once
// Glyph-index to character mapping: the printer driver may pass text as glyph
// indices of the selected font; text formats need characters. The parser reads
// the character-to-glyph table ("cmap", Windows platform, Unicode BMP or
// symbol encoding, format 4) of the font file actually used and inverts it.
//
// - When several characters share a glyph, the lowest code wins (";" and the
//   Greek question mark share a glyph in common fonts; ";" is meant).
// - Tables are cached per font file and face index, so two styles of one
//   family (separate files with their own glyph orders) never share a table.
// - The cache lives in memory for the parser's lifetime; no file seeds it.
// - Damaged tables (offsets or counts outside the data, a subtable that is
//   not format 4) give no table: every glyph stays a glyph.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fonts/font_request.hpp"

namespace qp::platform::fonts {
class Font;
class FontCatalog;
}  // namespace qp::platform::fonts

namespace qp::frontend {

// Inverted table: glyph index -> character code.
using TtwGlyphMap = std::unordered_map<std::uint16_t, char16_t>;

// A piece of a converted run: either characters (mapped glyphs) or glyph
// indices that have no character. First is the index of the run's first
// glyph in the input; the pieces cover the input in order, each piece has as
// many units as glyphs.
struct TtwGlyphRunPiece {
  bool IsGlyphs = false;
  std::size_t First = 0;
  std::u16string Text;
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
  const TtwGlyphMap& CurrentMap();
  // Number of tables built so far (one per font file and face).
  std::size_t TableCount() const { return FCache.size(); }

  // Inverts a whole "cmap" table; empty when it has no usable subtable or is
  // damaged.
  static TtwGlyphMap InvertCmap(std::span<const std::uint8_t> cmap);
  // Same for a whole sfnt file (table directory first).
  static TtwGlyphMap InvertFontFile(std::span<const std::uint8_t> font);

 private:
  using Key = std::pair<std::string, long>;  // font file, face index

  std::filesystem::path FFolder;
  platform::fonts::FontCatalog* FCatalog = nullptr;
  std::shared_ptr<const platform::fonts::Font> FFont;
  std::map<Key, TtwGlyphMap> FCache;
  TtwGlyphMap FEmpty;
};

}  // namespace qp::frontend

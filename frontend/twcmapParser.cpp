/*
 * Turns glyph indices of the selected font back into UTF-16 text. Selecting a font stores it and
 * drops the current table; the new table is taken from the cache when a conversion first needs it.
 * A character of 0 from the table means the glyph has none: Convert then gives up the whole run,
 * while ConvertRuns keeps the raw index in a glyph piece.
 */
#include "frontend/twcmapParser.hpp"

#include "platform/codepage/unicode.hpp"
#include "platform/error.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"

namespace qp::frontend {

namespace cp = platform::codepage;

std::size_t TtwGlyphRunPiece::GlyphCount() const {
  if (IsGlyphs) return Text.size();
  std::size_t n = 0;
  // Steps by whole characters, so a surrogate pair, two units of Text, counts as one glyph.
  for (std::size_t i = 0; i < Text.size(); i += cp::utf16_char_at(Text, i).units) ++n;
  return n;
}

TtwcmapParser::TtwcmapParser(std::filesystem::path folder, platform::fonts::FontCatalog* catalog)
    : FFolder(std::move(folder)), FCatalog(catalog) {}

TtwcmapParser::~TtwcmapParser() = default;

void TtwcmapParser::SelectFont(const platform::fonts::FontRequest& font) {
  platform::fonts::FontCatalog& catalog = FCatalog ? *FCatalog : platform::fonts::FontCatalog::system();
  FMap.reset();
  try {
    FFont = catalog.create_font(font.normalized());
  } catch (const qp::Error&) {
    FFont.reset();  // no font installed at all: nothing maps
  }
}

void TtwcmapParser::SelectFont(std::shared_ptr<const platform::fonts::Font> font) {
  FMap.reset();
  FFont = std::move(font);
}

void TtwcmapParser::BuildMap() {
  if (FFont && !FMap) FMap = FCache.of(*FFont);
}

const platform::fonts::ReverseCmap& TtwcmapParser::CurrentMap() {
  BuildMap();
  return FMap ? *FMap : FEmpty;
}

std::u16string TtwcmapParser::Convert(std::u16string_view glyphs) {
  const platform::fonts::ReverseCmap& map = CurrentMap();
  std::u16string out;
  out.reserve(glyphs.size());
  for (char16_t g : glyphs) {
    const char32_t c = map.character(g);
    if (c == 0) return {};
    cp::append_utf16(out, c);
  }
  return out;
}

std::vector<TtwGlyphRunPiece> TtwcmapParser::ConvertRuns(std::u16string_view glyphs) {
  const platform::fonts::ReverseCmap& map = CurrentMap();
  std::vector<TtwGlyphRunPiece> pieces;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const char32_t c = map.character(glyphs[i]);
    const bool unmapped = c == 0;
    // A new piece starts where mapped and unmapped glyphs meet: glyphs 5, 9, 7 with only 9
    // unmapped give three pieces with First 0, 1 and 2.
    if (pieces.empty() || pieces.back().IsGlyphs != unmapped) {
      pieces.push_back(TtwGlyphRunPiece{unmapped, i, {}});
    }
    if (unmapped) pieces.back().Text.push_back(glyphs[i]);
    else cp::append_utf16(pieces.back().Text, c);
  }
  return pieces;
}

}  // namespace qp::frontend

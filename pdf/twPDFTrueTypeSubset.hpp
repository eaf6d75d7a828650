#pragma once
// Reduces a TrueType font program to the glyphs a document uses.
//
// Glyph indexes are kept (the subset has as many glyphs as the source; the
// glyphs not kept are empty), so character codes, Identity-H glyph codes
// and the cmap of the source stay valid. The glyphs that composite glyphs
// are built from are kept with them (accented letters). The subset holds the
// tables a PDF viewer uses: cmap, cvt , fpgm, glyf, head, hhea, hmtx, loca,
// maxp, prep — those of them the source has (cmap, cvt , fpgm and prep are
// optional). Table checksums and head.checkSumAdjustment are recomputed.
#include <cstdint>
#include <set>
#include <vector>

#include "pdf/twPDFFontProgram.hpp"

namespace qp {

struct TtwTrueTypeSubset {
  std::vector<std::uint8_t> Data;  // the subset font program
  std::set<std::uint16_t> Glyphs;  // the glyphs kept: 0, the used ones, their components
};

// The glyphs kept for `used`: glyph 0, every used glyph below the glyph
// count, and recursively the components of composite glyphs.
std::set<std::uint16_t> twGlyphClosure(const TtwFontProgram& font, const std::set<std::uint16_t>& used);

// Builds the subset. Throws EPDFFontError when the font has no glyf/loca
// tables (CFF outlines) or its glyph data is damaged.
TtwTrueTypeSubset twSubsetTrueType(const TtwFontProgram& font, const std::set<std::uint16_t>& used);

}  // namespace qp

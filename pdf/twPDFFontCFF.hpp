#pragma once
// What the PDF writer needs from a CFF font program (the outlines of an
// OpenType .otf font): whether it is CID-keyed and, if so, the CID of each
// glyph. A CIDFontType0 font uses CIDs as its codes; for a name-keyed CFF
// they are the glyph indexes themselves, for a CID-keyed one (the usual CJK
// fonts) the CFF charset maps glyphs to CIDs.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qp {

// nullopt for a name-keyed CFF; for a CID-keyed one the CID of every glyph
// (index = glyph). Throws EPDFFontError for damaged data.
std::optional<std::vector<std::uint16_t>> twCFFGlyphCIDs(std::span<const std::uint8_t> cff,
                                                         std::uint16_t glyph_count);

}  // namespace qp

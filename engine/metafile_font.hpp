#pragma once
// The font of a played device context, chosen once for every sink: the
// LOGFONT of the state as the engine's TFont (height in page pixels), the
// font service's font for it, and the characters of ANSI text in the
// font's character set. The document engine's text and the pixel renderer
// take the same faces from here, so a page's picture and its PDF agree.
#include <memory>
#include <string>

#include "engine/metafile_state.hpp"
#include "engine/twTypes.hpp"

namespace qp::platform::fonts {
class Font;
}

namespace qp::mfp {

// The state's font: face, character set, pitch, style, height in page
// pixels along the text's vertical axis (negative: em height), text colour.
TFont font_of(const MfpDcState& dc);

// The font service's font for it; nullptr when no font is installed at all.
std::shared_ptr<const platform::fonts::Font> platform_font(const TFont& font);

// ANSI bytes in the code page of the character set (DEFAULT_CHARSET is the
// system's), NULs dropped; Windows-1252 when the system cannot convert it.
std::u16string ansi_characters(const std::string& bytes, std::uint8_t charset);

}  // namespace qp::mfp

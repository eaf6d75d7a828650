#pragma once
// Text measurement for the drawing operations and the base renderers:
// width and height in screen pixels of UTF-16 text in a font, measured
// with the platform's fonts (the font's own advances, so characters outside
// any code page measure as themselves).
#include <string_view>

#include "engine/twTypes.hpp"
#include "platform/fonts/font_request.hpp"

namespace qp {

struct TtwTextSize {
  double Width = 0;
  double Height = 0;
};

// The platform font request for an engine font.
platform::fonts::FontRequest FontRequestOf(const TFont& font);

// Width and height of text in the font. Empty text is measured as one
// space and reported with width 1 (its height stays that of the font).
TtwTextSize MeasureTextSize(std::u16string_view text, const TFont& font);
// The width alone, the same rule for empty text.
double MeasureTextWidth(std::u16string_view text, const TFont& font);

// The step from one character to the next for stepped text: the text's
// height divided by the size of one caller unit in y (screen pixels per
// unit). A non-positive unit size gives the height itself.
double CharacterAdvance(std::u16string_view text, const TFont& font, double pixelsPerUnitY);

}  // namespace qp

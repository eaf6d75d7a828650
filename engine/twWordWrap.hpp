#pragma once
// Word wrapping for text boxes, paragraphs and table cells.
//
// The text is cut into words at the break characters (NUL, LF, CR, space);
// a word keeps one following space. Words are added to the current line
// while the word (without its space) fits in the room left; a word that
// does not fit starts a new line; a word wider than the whole width is cut
// between characters (never inside a surrogate pair) into pieces that fit,
// each piece holding at least one character. CR, LF and the pair CR LF
// close the line; NUL is a break that adds nothing. The first line has
// the first-line width, later lines the full width. Spaces at the end of a
// line that was wrapped are dropped; a trailing empty line is removed.
//
// No-wrap: the lines are the text as one line and the result is the text's
// width with a trailing blank plus twice the pen width. A width that is
// not positive wraps only at CR and LF (the text cannot be fitted to
// nothing, and cutting it to single characters would help no one).
#include <functional>
#include <string_view>

#include "engine/twTypes.hpp"
#include "engine/twWideStrings.hpp"

namespace qp {

// Width of a piece of text in screen pixels.
using TtwTextMeasure = std::function<double(std::u16string_view)>;

// Returns the width used: the widest line (no-wrap: see above).
double WrapText(std::u16string_view text, TWideStrings& lines, const TtwTextMeasure& measure,
                bool noWrap, double firstLineWidth, double width, double penWidth = 0);
// The same, measuring in a font.
double WrapText(std::u16string_view text, TWideStrings& lines, const TFont& font, bool noWrap,
                double firstLineWidth, double width, double penWidth = 0);

}  // namespace qp

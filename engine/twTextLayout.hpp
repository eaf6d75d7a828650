#pragma once
// Line layout shared by the base renderers of text boxes, paragraphs and
// table cells: trimming, alignment and justification of one line.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/twItems.hpp"

namespace qp {

// Line alignments: 0 left, 1 right, 2 centre, 3 justified.
enum TtwLineAlignment : std::uint8_t { laLeft = 0, laRight = 1, laCenter = 2, laJustify = 3 };

// The line without blanks (spaces, tabs) at either end.
std::u16string TrimLine(std::u16string_view line);

// Left edge of a line of lineWidth placed in [left, left + width] by the
// alignment (justified and unknown values start at the left).
double AlignedLeft(std::uint8_t alignment, double left, double width, double lineWidth);

// Per-character advances (one per UTF-16 unit; the low half of a
// surrogate pair gets 0) that widen the spaces so the line fills width.
// Empty when the line has no space or is already as wide.
std::vector<double> JustifiedAdvances(std::u16string_view line, const TFont& font, double width);

// A temporary text item for one laid-out line, with a clear background.
std::unique_ptr<TtwTextItem> LineItem(std::u16string line, double x, double y, const TFont& font,
                                      const TtwTextEffects& effects);

// Laid-out line height: the height of "W" in the font.
double LineHeight(const TFont& font);

}  // namespace qp

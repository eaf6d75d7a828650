#pragma once
// The tiling patterns of the PDF writer: six uncoloured hatch patterns (the
// hatched brush styles) and the coloured "PI" pattern that tiles the page
// background picture. Every pattern's dictionary is built on its own, so no
// pattern carries another's entries.
#include <string>
#include <string_view>

#include "engine/twTypes.hpp"

namespace qp {

inline constexpr std::string_view kBackgroundPatternName = "PI";

// "PH", "PV", "PFD", "PBD", "PC", "PDC" for the hatched styles; "" for
// solid and clear brushes.
std::string_view HatchPatternName(TBrushStyle style);

// The content stream of a hatch pattern (5 x 5 cell); "" for other names.
std::string_view HatchPatternContent(std::string_view name);

// The dictionary entries of a hatch pattern (without the length entries),
// each ending in CR LF.
std::string HatchPatternDictionary();

// The "PI" pattern: one cell of w x h points showing the picture XObject
// (named /Img0, object imageObject), offset to (x, y). Dictionary entries
// end in CR LF.
std::string BackgroundPatternDictionary(int imageObject, double w, double h, double x, double y);
std::string BackgroundPatternContent(double w, double h);

}  // namespace qp

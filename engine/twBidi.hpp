#pragma once
// Right-to-left reordering into visual order, for formats that write text
// as it is seen (left to right) rather than in logical order.
//
// The line is taken as left-to-right. A right-to-left run starts at a
// right-to-left letter (Hebrew, Arabic and their presentation forms) and
// reaches up to the last right-to-left letter or digit run before the next
// left-to-right character; neutral characters (blanks and ASCII
// punctuation) between such letters belong to the run, those at its edges
// stay outside it. Inside a run the order is reversed, except that each
// number keeps its left-to-right order: a number is a digit run together
// with the separators "," "." ":" between digits and a currency sign or
// "%" directly after it. Brackets "()", "<>", "[]" and "{}" in a run are
// mirrored. Digits before the first right-to-left letter and every other
// character keep their place.
#include <string>
#include <string_view>

namespace qp {

std::u16string ReorderBidiText(std::u16string_view text);

}  // namespace qp

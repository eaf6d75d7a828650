#pragma once
// The six-letter tag that prefixes the name of an embedded subset font
// ("ABCDEF+Name"). It is derived from the font's name and the set of glyphs
// the subset keeps, so two different subsets of one face get different
// tags and the same subset always gets the same tag (deterministic output).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace qp {

// Six upper-case letters A..Z.
std::string twSubsetTag(std::string_view font_name, const std::set<std::uint16_t>& glyphs);

}  // namespace qp

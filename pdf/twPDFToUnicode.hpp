#pragma once
// The ToUnicode CMap of a composite font: maps each two-byte glyph code to
// the text it stands for, so viewers can search and copy the text.
//
// Written with beginbfchar blocks of at most 100 entries, the codespace
// <0000> <FFFF> (every two-byte code), and UTF-16BE destinations (a
// surrogate pair for characters beyond U+FFFF).
#include <cstdint>
#include <map>
#include <string>

namespace qp {

// glyph -> the text (code points) it stands for. Lines end with "\r\n"
// except the last ("%%EOF"). An empty map gives a CMap without mappings.
std::string twToUnicodeCMap(const std::map<std::uint16_t, std::u32string>& glyph_text);

}  // namespace qp

#pragma once
// The characters of the Symbol font's own encoding: Greek letters,
// mathematical signs, arrows and the pieces of large brackets at the codes
// 0x20..0xFE, which text in that font carries as bytes or as U+F020..U+F0FE
// (code page 42). Readers that do not have a symbol-encoded face draw them
// only at their Unicode code points.
namespace qp::platform::codepage {

// The Unicode character a code of the Symbol font stands for: codes 0x20..0xFE
// and U+F020..U+F0FE are mapped; any other character, and codes the
// encoding leaves empty, come back unchanged.
char32_t symbol_font_to_unicode(char32_t c);

}  // namespace qp::platform::codepage

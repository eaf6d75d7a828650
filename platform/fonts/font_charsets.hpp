#pragma once
// Character sets of a face as GDI reports them: from the OS/2 code-page
// range bits, or, for fonts without them, by testing characters that each
// character set needs. Also the character set <-> Windows code page table.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qp::platform::fonts {

// GDI character sets named by the OS/2 ulCodePageRange1/2 bits, in bit order
// (ANSI first). Bits without a GDI character set are ignored.
std::vector<std::uint8_t> charsets_from_code_page_ranges(std::uint32_t range1,
                                                         std::uint32_t range2);

// Characters a face must map for the character set to count as supported
// when the OS/2 table carries no code-page ranges. Empty for DEFAULT, OEM
// and SYMBOL (those are decided otherwise).
std::span<const char32_t> charset_probe_characters(std::uint8_t charset);

// Character sets found by probing: every character set whose probe
// characters all have a glyph according to `has_glyph`.
std::vector<std::uint8_t> charsets_by_probing(const std::function<bool(char32_t)>& has_glyph);

// Windows code page of a character set (ANSI 1252, SHIFTJIS 932, ...;
// OEM 437, SYMBOL/DEFAULT/unknown 0).
std::uint32_t code_page_of_charset(std::uint8_t charset);

// fontconfig language tag whose fonts cover the character set, or nullptr.
const char* fontconfig_language_of_charset(std::uint8_t charset);

}  // namespace qp::platform::fonts

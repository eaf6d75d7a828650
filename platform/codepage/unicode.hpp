#pragma once
// Conversions between the Unicode encoding forms. Malformed input never fails:
// invalid UTF-8 sequences and unpaired surrogates become U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace qp::platform::codepage {

// Decodes UTF-8; each maximal invalid subpart becomes one U+FFFD.
// *had_errors is set when a replacement was made.
std::u32string utf8_to_utf32(std::string_view utf8, bool* had_errors = nullptr);

// Decodes UTF-16. With keep_lone_surrogates an unpaired surrogate is kept as
// its own (invalid) code point so that a later step can reject it; otherwise
// it becomes U+FFFD.
std::u32string utf16_to_utf32(std::u16string_view utf16, bool keep_lone_surrogates = false,
                              bool* had_errors = nullptr);

// Encodes code points; surrogate code points and values above U+10FFFF
// become U+FFFD.
std::string utf32_to_utf8(std::u32string_view text, bool* had_errors = nullptr);
std::u16string utf32_to_utf16(std::u32string_view text, bool* had_errors = nullptr);

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// Appends one code point as UTF-8; a non-scalar value is written as U+FFFD.
void append_utf8(std::string& out, char32_t c);
// Appends one code point as UTF-16 (a surrogate pair above U+FFFF); a
// non-scalar value is written as U+FFFD.
void append_utf16(std::u16string& out, char32_t c);

// One character of UTF-16 text and the number of units it takes.
struct Utf16Char {
  char32_t code_point = 0;
  std::size_t units = 1;
};
// The character that starts at text[i] (i < text.size()): a surrogate pair
// gives its code point and 2 units; an unpaired surrogate takes 1 unit and
// gives U+FFFD, or the surrogate itself with keep_lone_surrogates.
Utf16Char utf16_char_at(std::u16string_view text, std::size_t i, bool keep_lone_surrogates = false);

// True for a code point that is a Unicode scalar value (no surrogate, at most U+10FFFF).
constexpr bool is_scalar_value(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace qp::platform::codepage

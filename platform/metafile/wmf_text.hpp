#pragma once
// Text helpers shared by the metafile listings: Windows-1252 and UTF-16LE
// to UTF-8, hexadecimal numbers, and quoting of text fields.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qp::platform::wmf {

// ANSI text of a Windows metafile, read as Windows-1252. Undefined bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string ansi_to_utf8(std::string_view ansi);

// UTF-16LE bytes (an odd trailing byte is ignored) up to the first zero
// unit, or all of them. Unpaired surrogates become U+FFFD.
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);

// "0x00CC0020" style, upper-case, with `digits` digits.
std::string hex(std::uint32_t value, int digits);

// The text between double quotes, with \" \\ and control characters escaped.
std::string quoted(std::string_view utf8);

}  // namespace qp::platform::wmf

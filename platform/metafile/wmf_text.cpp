/*
 * Turns text and numbers from metafiles into printable UTF-8. The two decoders build on the shared
 * codepage helpers, and quoted() builds its escapes with hex().
 */
#include "platform/metafile/wmf_text.hpp"

#include <array>

#include "platform/codepage/unicode.hpp"

namespace qp::platform::wmf {
namespace {

// Code points of Windows-1252 bytes 0x80..0x9F; 0xFFFD for undefined ones.
constexpr std::array<char32_t, 32> kHigh{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

std::string ansi_to_utf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    auto b = static_cast<std::uint8_t>(ch);
    char32_t c = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char32_t{b};
    platform::codepage::append_utf8(out, c);
  }
  return out;
}

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  // The i + 1 bound keeps the second byte of a unit inside the data, for empty input as well.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return platform::codepage::utf16_to_utf8(text);
}

std::string hex(std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  // Digits above the requested count are cut off: 0x1234 with 2 digits gives 0x34. More than 8
  // digits would shift a 32-bit value too far, which is undefined.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

std::string quoted(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    auto b = static_cast<std::uint8_t>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      // Drops the 0x of hex(), so a tab becomes \x09. Bytes from 0x80 up pass unchanged, which
      // keeps UTF-8 sequences whole.
      out += hex(b, 2).substr(2);
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

}  // namespace qp::platform::wmf

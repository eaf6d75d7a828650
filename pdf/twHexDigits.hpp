#pragma once
// Hexadecimal digits as the PDF writer uses them: upper case when written,
// either case when read.
#include <cstdint>
#include <string>

namespace qp {

// Appends the byte as two upper-case hex digits.
inline void AppendHexByte(std::string& out, std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

// The value of a hex digit in either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace qp

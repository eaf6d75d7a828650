/*
 * Converts passwords between UTF-8 and PDFDocEncoding, and between raw bytes and the fixed 32-byte
 * form. One pair of tables serves both directions: DecodeByte indexes them and EncodeChar searches
 * them, so a change to an entry alters both conversions together. Encoding refuses what it cannot
 * represent, while decoding substitutes U+FFFD.
 */
#include "pdf/twPDFCryptPassword.hpp"

#include <algorithm>

#include "platform/codepage/unicode.hpp"

namespace qp {

const TtwPaddedPassword kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// Code points of PDFDocEncoding 0x18..0x1F and 0x80..0xA0 (0 = undefined).
constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

char32_t DecodeByte(std::uint8_t b) {
  if (b >= 0x18 && b <= 0x1F) return kLow[b - 0x18];
  // A zero entry marks an undefined code: 0x9F reaches kHigh[31] and becomes U+FFFD, while 0xA0
  // reaches kHigh[32], the euro sign.
  if (b >= 0x80 && b <= 0xA0) return kHigh[b - 0x80] ? kHigh[b - 0x80] : char32_t{0xFFFD};
  if (b == 0xAD) return 0xFFFD;
  return b;  // ASCII, controls and Latin-1
}

std::optional<std::uint8_t> EncodeChar(char32_t c) {
  // These ranges keep their value as the byte. U+00A0 stays out because byte 0xA0 means the euro
  // sign, so a no-break space ends in nullopt.
  if (c < 0x18 || (c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
    return static_cast<std::uint8_t>(c);
  for (int i = 0; i < 8; ++i)
    if (kLow[i] == c) return static_cast<std::uint8_t>(0x18 + i);
  for (int i = 0; i < 33; ++i)
    if (kHigh[i] == c && c != 0) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Utf8ToPDFDocEncoding(std::string_view utf8) {
  bool bad = false;
  const std::u32string text = platform::codepage::utf8_to_utf32(utf8, &bad);
  if (bad) return std::nullopt;
  std::string out;
  for (const char32_t c : text) {
    const auto b = EncodeChar(c);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

std::string PDFDocEncodingToUtf8(std::string_view bytes) {
  std::u32string text;
  for (const char c : bytes) text += DecodeByte(static_cast<std::uint8_t>(c));
  return platform::codepage::utf32_to_utf8(text);
}

TtwPaddedPassword PadPassword(std::string_view bytes) {
  TtwPaddedPassword out;
  const std::size_t n = std::min<std::size_t>(bytes.size(), 32);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(bytes[i]);
  for (std::size_t i = n; i < 32; ++i) out[i] = kPasswordPadding[i - n];
  return out;
}

std::string UnpadPassword(const TtwPaddedPassword& padded) {
  // Trying short prefixes first gives an empty password when the array is pure padding. A 32-byte
  // password ending in "(" comes back with 31 bytes, because 0x28 also starts the padding;
  // PadPassword restores the same 32 bytes from it.
  for (std::size_t n = 0; n < 32; ++n) {
    if (std::equal(padded.begin() + static_cast<std::ptrdiff_t>(n), padded.end(), kPasswordPadding.begin()))
      return std::string(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return std::string(padded.begin(), padded.end());
}

}  // namespace qp

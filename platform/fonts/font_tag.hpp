#pragma once
// Four-character table tags as the 32-bit big-endian numbers GetFontData
// takes, and back.
#include <cstdint>
#include <string>
#include <string_view>

namespace qp::platform::fonts {

constexpr std::uint32_t font_tag(const char (&s)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(s[3])};
}

// The same from text at run time: up to four characters, padded with blanks.
constexpr std::uint32_t font_tag_value(std::string_view s) {
  std::uint32_t tag = 0;
  for (std::size_t i = 0; i < 4; ++i)
    tag = (tag << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0x20U);
  return tag;
}

inline std::string font_tag_text(std::uint32_t tag) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
  return s;
}

// The tag GetFontData takes for the whole of a font collection file.
inline constexpr std::uint32_t kCollectionTag = font_tag("ttcf");

}  // namespace qp::platform::fonts

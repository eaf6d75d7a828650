#pragma once
// Comma text: a list stored in one value, items joined by commas, an item
// with a space, comma or double quote written in double quotes (quotes
// doubled). Font texts are comma texts of eight items.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qp::profiles {

std::string to_comma_text(const std::vector<std::string>& items);
std::vector<std::string> from_comma_text(std::string_view text);

// A font as stored: face, size, character set, colour (signed; system colours
// negative), bold, italic, underline, strike-out.
struct TtwFontText {
  std::string face = "Arial";
  std::int32_t size = 10;
  std::int32_t charset = 0;
  std::int32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const TtwFontText&) const = default;
};

std::string to_font_text(const TtwFontText& font);
// The font of a font text; items that are missing or do not parse keep the
// values of fallback.
TtwFontText from_font_text(std::string_view text, const TtwFontText& fallback = {});

}  // namespace qp::profiles

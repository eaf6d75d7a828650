/*
 * Converts between units, font heights and point sizes, and writes fonts, pens, brushes and
 * colours as short text. The conversions rest on the fixed 96 pixels per inch, which makes an inch
 * 96 pixels and a point 4/3.
 */
#include "engine/twTypes.hpp"

#include <cmath>
#include <cstdio>

namespace qp {

double UnitFactor(TtwUnitType unit) {
  switch (unit) {
    case TtwUnitType::muPixels: return 1;
    case TtwUnitType::muInches: return 72 * kPixelsPerPoint;
    case TtwUnitType::muMM: return 2.83464 * kPixelsPerPoint;
    case TtwUnitType::muPoints: return kPixelsPerPoint;
    case TtwUnitType::muTwips: return 0.05 * kPixelsPerPoint;
  }
  return 1;
}

int TFont::Size() const {
  // Height -13 gives 9.75, which rounds to 10. Widening to double before abs keeps the lowest
  // 32-bit value from overflowing.
  return static_cast<int>(std::lround(std::abs(static_cast<double>(Height)) * 72.0 / kScreenPPI));
}

void TFont::SetSize(int points) {
  // 10 points give 13.33, stored as -13; the minus marks an em height.
  Height = -static_cast<std::int32_t>(std::lround(points * static_cast<double>(kScreenPPI) / 72.0));
}

std::string ColorText(TColor c) {
  // Exactly fits "#", six hex digits and the terminating null.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

std::string Describe(const TFont& f) {
  std::string s = f.Name + "/" + std::to_string(f.Size());
  if (f.Style != 0) {
    s += "/";
    if (f.Has(fsBold)) s += "B";
    if (f.Has(fsItalic)) s += "I";
    if (f.Has(fsUnderline)) s += "U";
    if (f.Has(fsStrikeOut)) s += "S";
  }
  return s + ColorText(f.Color);
}

std::string Describe(const TPen& p) {
  static const char* const kStyles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot",
                                        "clear", "insideframe"};
  // The remainder keeps an out-of-range style inside the table.
  return std::string(kStyles[static_cast<int>(p.Style) % 7]) + ColorText(p.Color) + "/" +
         std::to_string(p.Width);
}

std::string Describe(const TBrush& b) {
  static const char* const kStyles[] = {"solid", "clear", "horizontal", "vertical",
                                        "fdiagonal", "bdiagonal", "cross", "diagcross"};
  std::string s = std::string(kStyles[static_cast<int>(b.Style) % 8]) + ColorText(b.Color);
  if (b.Bitmap) s += "/pattern";
  return s;
}

}  // namespace qp

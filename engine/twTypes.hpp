#pragma once
// Basic value types of the document engine: the screen resolution, units,
// colours, points and rectangles, and the drawing tools (font, pen, brush)
// that items carry as copies.
#include <cstdint>
#include <memory>
#include <string>

namespace qp {

class TBitmap;

// Pixels per inch of the engine's coordinate space. A fixed value, so that
// output does not depend on the machine's display.
inline constexpr int kScreenPPI = 96;
// Pixels per point (k).
inline constexpr double kPixelsPerPoint = kScreenPPI / 72.0;

// Unit of the coordinates callers pass to the drawing operations.
enum class TtwUnitType { muPixels, muInches, muMM, muPoints, muTwips };

// Screen pixels per unit (f). muPixels gives 1; its conversion then goes
// through the input resolution instead.
double UnitFactor(TtwUnitType unit);

// Origin of the drawing area.
enum class TtwReferencePoint { rpPage, rpMargin, rpBand };

// 32-bit Windows colour value: red in the low byte, then green, then blue.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr std::uint8_t GetRValue(TColor c) { return c & 0xFF; }
inline constexpr std::uint8_t GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr std::uint8_t GetBValue(TColor c) { return (c >> 16) & 0xFF; }
inline constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

struct TtwPoint {
  double X = 0, Y = 0;
  bool operator==(const TtwPoint&) const = default;
};

// A rectangle of doubles: left, top, right, bottom.
struct TtwRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TtwRect&) const = default;
};

// A rectangle of whole numbers (clip rectangles as recorded).
struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// ---- font --------------------------------------------------------------
enum TFontStyle : std::uint8_t {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};
using TFontStyles = std::uint8_t;  // a set of TFontStyle bits

enum class TFontPitch : std::uint8_t { fpDefault, fpFixed, fpVariable };

// A font as the drawing tools carry it. Height is in screen pixels as GDI's
// lfHeight: negative = em height, positive = cell height. Size is in points.
struct TFont {
  std::string Name = "Arial";  // UTF-8 face name
  std::int32_t Height = -13;   // 10 points at 96 PPI
  std::uint8_t Charset = 1;    // DEFAULT_CHARSET
  TColor Color = clBlack;
  TFontStyles Style = 0;
  TFontPitch Pitch = TFontPitch::fpDefault;

  // Points from the height (rounded); the sign of Height is ignored.
  int Size() const;
  // Height = -round(points * PPI / 72).
  void SetSize(int points);
  bool Has(TFontStyle s) const { return (Style & s) != 0; }

  bool operator==(const TFont&) const = default;
};

// The font the metafile processor keeps: a TFont with the recorded
// escapement (tenths of a degree, counter-clockwise).
struct TtwFont : TFont {
  std::int32_t Escapement = 0;
  bool operator==(const TtwFont&) const = default;
};

// ---- pen and brush -------------------------------------------------------
enum class TPenStyle : std::uint8_t {
  psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame
};

struct TPen {
  TColor Color = clBlack;
  std::int32_t Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
  bool operator==(const TPen&) const = default;
};

enum class TBrushStyle : std::uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
  // Pattern picture of a pattern brush; shared and never changed once set.
  std::shared_ptr<const TBitmap> Bitmap;
  bool operator==(const TBrush&) const = default;
};

// Short names for log lines and test records: "Arial/12/B", "solid#FF0000/1".
std::string Describe(const TFont& f);
std::string Describe(const TPen& p);
std::string Describe(const TBrush& b);
std::string ColorText(TColor c);  // "#RRGGBB"

}  // namespace qp

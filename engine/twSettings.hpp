#pragma once
// Settings the drawing tools carry: document information, image settings,
// text effects, borders, frames, paragraph and table formatting. Plain
// values; copying copies every field.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/twGraphic.hpp"
#include "engine/twTypes.hpp"

namespace qp {

struct TtwDocInfo {
  std::u16string Author, Subject, Creator, Title, Keywords;
  bool operator==(const TtwDocInfo&) const = default;
};

enum class TtwOutputImageFormat : std::uint8_t {
  ifBMP, ifJPEG, ifGIF, ifPNG, ifMetafile, ifCCITT3, ifCCITT4
};

struct TtwImageSettings {
  int SourceDPI = kScreenPPI;
  TtwOutputImageFormat OutputImageFormat = TtwOutputImageFormat::ifBMP;
  TPixelFormat ImagePixelFormat = TPixelFormat::pf24bit;
  int JPEGQuality = 100;  // 1..100
  // Placement flags.
  bool Center = false;         // centre in the box
  bool UseSourceDPI = false;   // size from the source resolution
  bool Stretch = false;        // stretch to the box
  bool Transparent = false;    // brush colour is the transparent colour
  bool KeepAspectRatio = false;
  int Angle = 0;               // rotation in degrees
  bool DrawFrame = false;
  bool operator==(const TtwImageSettings&) const = default;
};

enum class TtwTextRenderMode : std::uint8_t { trmFill, trmStroke, trmFillStroke };
enum class TtwTextRise : std::uint8_t { trNormal, trSuperscript, trSubscript };

struct TtwTextEffects {
  TtwTextRenderMode TextRenderMode = TtwTextRenderMode::trmFill;
  TtwTextRise TextRise = TtwTextRise::trNormal;
  bool operator==(const TtwTextEffects&) const = default;
};

struct TtwBorder {
  bool DrawLeft = false, DrawRight = false, DrawTop = false, DrawBottom = false;
  TColor Color = clBlack;
  TPenStyle Style = TPenStyle::psSolid;
  int Width = 1;
  bool Any() const { return DrawLeft || DrawRight || DrawTop || DrawBottom; }
  bool operator==(const TtwBorder&) const = default;
};

struct TtwParaBorder : TtwBorder {
  bool operator==(const TtwParaBorder&) const = default;
};

// Sides drawn around a box and its inner margins (screen pixels).
struct TtwFrame {
  bool DrawLeft = true, DrawRight = true, DrawTop = true, DrawBottom = true;
  double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
  bool operator==(const TtwFrame&) const = default;
};

// Paragraph formatting. Alignment: 0 left, 1 right, 2 centre, 3 justified.
struct TtwTextFormatting {
  std::uint8_t Alignment = 0;
  double LeftIndent = 0, RightIndent = 0, FirstIndent = 0;
  double SpaceBefore = 0, SpaceAfter = 0;
  double LineSpacing = 1.0;
  double UnitFactor = 1.0;
  TtwParaBorder Border;
  bool operator==(const TtwTextFormatting&) const = default;
};

struct TtwTableSettings {
  double RowHeight = 0;
  double CellMarginLeft = 0, CellMarginRight = 0, CellMarginTop = 0, CellMarginBottom = 0;
  bool AutoHeight = true;
  bool NoWrap = false;  // cells widen to their text instead of wrapping
  double UnitFactor = 1.0;
  bool operator==(const TtwTableSettings&) const = default;
};

// One table column. Alignment as for paragraphs.
struct TtwColumn {
  double Width = 0;
  std::uint8_t Alignment = 0;
  bool operator==(const TtwColumn&) const = default;
};

enum class TtwBackgroundDisplayType : std::uint8_t {
  dtTile, dtTopLeft, dtTopCenter, dtTopRight, dtCenterLeft, dtCenter, dtCenterRight,
  dtBottomLeft, dtBottomCenter, dtBottomRight
};

// Content filter.
enum TtwItemToRender : std::uint8_t { irText = 1, irImage = 2, irShape = 4 };
using TtwItemsToRender = std::uint8_t;
inline constexpr TtwItemsToRender kAllItemsToRender = irText | irImage | irShape;

}  // namespace qp

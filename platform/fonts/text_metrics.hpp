#pragma once
// TEXTMETRIC and OUTLINETEXTMETRIC as GDI reports them for a TrueType font.
// Field names follow GDI so code translated from GDI calls reads naturally.
// All lengths are in pixels (logical units of a device context in MM_TEXT).
#include <array>
#include <cstdint>
#include <string>

namespace qp::platform::fonts {

// tmPitchAndFamily low bits. Note GDI's inverted naming: TMPF_FIXED_PITCH
// set means the font is VARIABLE pitch.
inline constexpr std::uint8_t kTmpfFixedPitch = 0x01;
inline constexpr std::uint8_t kTmpfVector = 0x02;
inline constexpr std::uint8_t kTmpfTrueType = 0x04;
inline constexpr std::uint8_t kTmpfDevice = 0x08;

struct TextMetric {
  std::int32_t tmHeight = 0;
  std::int32_t tmAscent = 0;
  std::int32_t tmDescent = 0;
  std::int32_t tmInternalLeading = 0;
  std::int32_t tmExternalLeading = 0;
  std::int32_t tmAveCharWidth = 0;
  std::int32_t tmMaxCharWidth = 0;
  std::int32_t tmWeight = 0;
  std::int32_t tmOverhang = 0;
  std::int32_t tmDigitizedAspectX = 96;
  std::int32_t tmDigitizedAspectY = 96;
  std::uint16_t tmFirstChar = 0;
  std::uint16_t tmLastChar = 0;
  std::uint16_t tmDefaultChar = 0;
  std::uint16_t tmBreakChar = 0;
  std::uint8_t tmItalic = 0;      // 255 when italic (real or simulated)
  std::uint8_t tmUnderlined = 0;  // 255 when requested
  std::uint8_t tmStruckOut = 0;   // 255 when requested
  std::uint8_t tmPitchAndFamily = 0;
  std::uint8_t tmCharSet = 0;
};

struct FontPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct FontRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

struct OutlineTextMetric {
  TextMetric otmTextMetrics;
  std::array<std::uint8_t, 10> otmPanoseNumber{};
  std::uint32_t otmfsSelection = 0;
  std::uint32_t otmfsType = 0;  // OS/2 fsType: embedding rights
  std::int32_t otmsCharSlopeRise = 1;
  std::int32_t otmsCharSlopeRun = 0;
  std::int32_t otmItalicAngle = 0;  // tenths of a degree, negative leans right
  std::uint32_t otmEMSquare = 0;    // design units per em
  std::int32_t otmAscent = 0;       // typographic (OS/2 sTypoAscender)
  std::int32_t otmDescent = 0;      // negative
  std::uint32_t otmLineGap = 0;
  std::uint32_t otmsCapEmHeight = 0;
  std::uint32_t otmsXHeight = 0;
  FontRect otmrcFontBox;            // head xMin,yMax,xMax,yMin
  std::int32_t otmMacAscent = 0;    // hhea
  std::int32_t otmMacDescent = 0;
  std::uint32_t otmMacLineGap = 0;
  std::uint32_t otmusMinimumPPEM = 0;
  FontPoint otmptSubscriptSize;
  FontPoint otmptSubscriptOffset;
  FontPoint otmptSuperscriptSize;
  FontPoint otmptSuperscriptOffset;
  std::uint32_t otmsStrikeoutSize = 0;
  std::int32_t otmsStrikeoutPosition = 0;
  std::int32_t otmsUnderscoreSize = 0;
  std::int32_t otmsUnderscorePosition = 0;
  std::string otmpFamilyName;  // UTF-8, name ID 1
  std::string otmpFaceName;    // name ID 4 (full name, "Arial Bold")
  std::string otmpStyleName;   // name ID 2
  std::string otmpFullName;    // name ID 3 (unique identifier)
};

// GetTextExtentPoint32 result.
struct TextExtent {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

}  // namespace qp::platform::fonts

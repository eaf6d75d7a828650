#pragma once
// A font request in the shape of a Windows LOGFONT, plus the GDI constants
// that go with it (character sets, pitch and family bits, weights).
#include <cstdint>
#include <string>
#include <string_view>

namespace qp::platform::fonts {

// Character sets (LOGFONT lfCharSet / TEXTMETRIC tmCharSet).
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kDefaultCharset = 1;
inline constexpr std::uint8_t kSymbolCharset = 2;
inline constexpr std::uint8_t kMacCharset = 77;
inline constexpr std::uint8_t kShiftJisCharset = 128;
inline constexpr std::uint8_t kHangulCharset = 129;
inline constexpr std::uint8_t kJohabCharset = 130;
inline constexpr std::uint8_t kGb2312Charset = 134;
inline constexpr std::uint8_t kChineseBig5Charset = 136;
inline constexpr std::uint8_t kGreekCharset = 161;
inline constexpr std::uint8_t kTurkishCharset = 162;
inline constexpr std::uint8_t kVietnameseCharset = 163;
inline constexpr std::uint8_t kHebrewCharset = 177;
inline constexpr std::uint8_t kArabicCharset = 178;
inline constexpr std::uint8_t kBalticCharset = 186;
inline constexpr std::uint8_t kRussianCharset = 204;
inline constexpr std::uint8_t kThaiCharset = 222;
inline constexpr std::uint8_t kEastEuropeCharset = 238;
inline constexpr std::uint8_t kOemCharset = 255;

// Pitch (low two bits of lfPitchAndFamily).
inline constexpr std::uint8_t kDefaultPitch = 0;
inline constexpr std::uint8_t kFixedPitch = 1;
inline constexpr std::uint8_t kVariablePitch = 2;
// Family (high nibble of lfPitchAndFamily / tmPitchAndFamily).
inline constexpr std::uint8_t kFamilyDontCare = 0x00;
inline constexpr std::uint8_t kFamilyRoman = 0x10;
inline constexpr std::uint8_t kFamilySwiss = 0x20;
inline constexpr std::uint8_t kFamilyModern = 0x30;
inline constexpr std::uint8_t kFamilyScript = 0x40;
inline constexpr std::uint8_t kFamilyDecorative = 0x50;

// Weights.
inline constexpr std::int32_t kWeightDontCare = 0;
inline constexpr std::int32_t kWeightNormal = 400;
inline constexpr std::int32_t kWeightBold = 700;

// Limits applied by FontRequest::normalized().
inline constexpr std::int32_t kMaxFontHeight = 32767;  // pixels, either sign
inline constexpr std::int32_t kDefaultCellHeight = 16; // used for height 0
inline constexpr std::int32_t kMaxWeight = 1000;

struct FontRequest {
  std::string face_name;       // UTF-8; empty = let the mapper choose
  std::int32_t height = 0;     // <0: em height in pixels, >0: cell height, 0: default
  std::int32_t width = 0;      // average character width in pixels, 0 = natural
  std::int32_t escapement = 0; // tenths of a degree; kept, does not change metrics
  std::int32_t orientation = 0;
  std::int32_t weight = kWeightDontCare;  // 0..1000, 0 = normal
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  std::uint8_t charset = kDefaultCharset;
  std::uint8_t pitch_and_family = kDefaultPitch | kFamilyDontCare;

  // Sets face_name from UTF-16 (a LOGFONTW name); stops at the first NUL,
  // replaces unpaired surrogates with U+FFFD.
  void set_face_name(std::u16string_view utf16);

  // The request with its numbers brought into range: height and width
  // clamped to +-kMaxFontHeight (width made non-negative), height 0 replaced
  // by kDefaultCellHeight, weight 0 -> 400 and clamped to 1..1000, the face
  // name trimmed of blanks and cut at 31 UTF-16 units as LOGFONT does.
  FontRequest normalized() const;

  std::uint8_t pitch() const { return pitch_and_family & 0x03; }
  std::uint8_t family() const { return pitch_and_family & 0xF0; }

  friend bool operator==(const FontRequest&, const FontRequest&) = default;
};

}  // namespace qp::platform::fonts

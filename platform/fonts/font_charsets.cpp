/*
 * Ties GDI character sets to OS/2 range bits, Windows code pages and fontconfig languages through
 * one constant table. Its row order matters: it sets the order in which character sets are
 * reported, and lookups by character set stop at the first matching row. A face's sets come either
 * from its range bits or from asking a callback about a few telling characters per set.
 */
#include "platform/fonts/font_charsets.hpp"

#include <array>

#include "platform/fonts/font_request.hpp"

namespace qp::platform::fonts {
namespace {

struct CharsetInfo {
  std::uint8_t charset;
  int range_bit;  // bit in ulCodePageRange1 (0..31) or 32+ for range2, -1 none
  std::uint32_t code_page;
  const char* language;
};

// One row per GDI character set that a code-page range bit can name.
constexpr std::array<CharsetInfo, 20> kCharsets{{
    {kAnsiCharset, 0, 1252, "en"},
    {kEastEuropeCharset, 1, 1250, "pl"},
    {kRussianCharset, 2, 1251, "ru"},
    {kGreekCharset, 3, 1253, "el"},
    {kTurkishCharset, 4, 1254, "tr"},
    {kHebrewCharset, 5, 1255, "he"},
    {kArabicCharset, 6, 1256, "ar"},
    {kBalticCharset, 7, 1257, "lt"},
    {kVietnameseCharset, 8, 1258, "vi"},
    {kThaiCharset, 16, 874, "th"},
    {kShiftJisCharset, 17, 932, "ja"},
    {kGb2312Charset, 18, 936, "zh-cn"},
    {kHangulCharset, 19, 949, "ko"},
    {kChineseBig5Charset, 20, 950, "zh-tw"},
    {kJohabCharset, 21, 1361, "ko"},
    {kMacCharset, 29, 10000, nullptr},
    {kOemCharset, 30, 437, nullptr},
    {kSymbolCharset, 31, 0, nullptr},
    // ulCodePageRange2 bit 31 (overall 63) is code page 437: also OEM.
    {kOemCharset, 63, 437, nullptr},
    {kDefaultCharset, -1, 0, nullptr},
}};

constexpr char32_t kAnsiProbe[] = {U'A', U'z', 0x00E9, 0x00DF};
// Polish, Hungarian and Czech letters together, so a face made for just one of these languages
// does not pass.
constexpr char32_t kEastEuropeProbe[] = {0x0104, 0x0150, 0x0159};
constexpr char32_t kRussianProbe[] = {0x0416, 0x044F};
constexpr char32_t kGreekProbe[] = {0x0391, 0x03A9, 0x03C9};
constexpr char32_t kTurkishProbe[] = {0x011E, 0x0130, 0x015F};
constexpr char32_t kHebrewProbe[] = {0x05D0, 0x05EA};
constexpr char32_t kArabicProbe[] = {0x0627, 0x0628};
constexpr char32_t kBalticProbe[] = {0x0116, 0x012E, 0x0172};
constexpr char32_t kVietnameseProbe[] = {0x01B0, 0x20AB};
constexpr char32_t kThaiProbe[] = {0x0E01, 0x0E3F};
// Hiragana, katakana and kanji must all be present.
constexpr char32_t kShiftJisProbe[] = {0x3042, 0x30A2, 0x65E5};
// U+4E2D is common to both Chinese lists; the second character tells simplified from traditional.
constexpr char32_t kGb2312Probe[] = {0x4E2D, 0x8FD9};   // U+8FD9 simplified only
constexpr char32_t kBig5Probe[] = {0x4E2D, 0x9019};     // U+9019 traditional only
constexpr char32_t kHangulProbe[] = {0xAC00, 0xD55C};

}  // namespace

std::vector<std::uint8_t> charsets_from_code_page_ranges(std::uint32_t range1,
                                                         std::uint32_t range2) {
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Bit 31 of range2
  // becomes bit 63.
  const std::uint64_t bits = (std::uint64_t{range2} << 32) | range1;
  std::vector<std::uint8_t> result;
  for (const CharsetInfo& info : kCharsets) {
    // The negative test must come first, as a shift by -1 is undefined.
    if (info.range_bit < 0 || ((bits >> info.range_bit) & 1U) == 0) continue;
    // OEM has two rows, bits 30 and 63; a font that sets both still lists it once.
    bool seen = false;
    for (std::uint8_t c : result) seen = seen || c == info.charset;
    if (!seen) result.push_back(info.charset);
  }
  return result;
}

std::span<const char32_t> charset_probe_characters(std::uint8_t charset) {
  switch (charset) {
    case kAnsiCharset: return kAnsiProbe;
    case kEastEuropeCharset: return kEastEuropeProbe;
    case kRussianCharset: return kRussianProbe;
    case kGreekCharset: return kGreekProbe;
    case kTurkishCharset: return kTurkishProbe;
    case kHebrewCharset: return kHebrewProbe;
    case kArabicCharset: return kArabicProbe;
    case kBalticCharset: return kBalticProbe;
    case kVietnameseCharset: return kVietnameseProbe;
    case kThaiCharset: return kThaiProbe;
    case kShiftJisCharset: return kShiftJisProbe;
    case kGb2312Charset: return kGb2312Probe;
    case kChineseBig5Charset: return kBig5Probe;
    // Both Korean sets share one probe, so probing reports both or neither.
    case kHangulCharset:
    case kJohabCharset: return kHangulProbe;
    default: return {};
  }
}

std::vector<std::uint8_t> charsets_by_probing(const std::function<bool(char32_t)>& has_glyph) {
  std::vector<std::uint8_t> result;
  for (const CharsetInfo& info : kCharsets) {
    const auto probe = charset_probe_characters(info.charset);
    // An empty probe would pass for every font, so sets without one, such as OEM and symbol, are
    // never reported by probing.
    if (probe.empty()) continue;
    bool all = true;
    // Once a character is missing, the short circuit spares the remaining has_glyph calls.
    for (char32_t c : probe) all = all && has_glyph(c);
    if (all) result.push_back(info.charset);
  }
  return result;
}

std::uint32_t code_page_of_charset(std::uint8_t charset) {
  for (const CharsetInfo& info : kCharsets)
    if (info.charset == charset) return info.code_page;
  // Symbol and default rows also hold 0, so the result does not tell them from an unknown set.
  return 0;
}

// nullptr can mean an unknown set or a known one without a language, such as kMacCharset; callers
// must test for it.
const char* fontconfig_language_of_charset(std::uint8_t charset) {
  for (const CharsetInfo& info : kCharsets)
    if (info.charset == charset) return info.language;
  return nullptr;
}

}  // namespace qp::platform::fonts

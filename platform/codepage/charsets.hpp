#pragma once
// GDI character sets (the lfCharSet byte of a logical font) and the code
// pages that go with them.
namespace qp::platform::codepage {

inline constexpr unsigned kAnsiCharset = 0;
inline constexpr unsigned kDefaultCharset = 1;
inline constexpr unsigned kSymbolCharset = 2;
inline constexpr unsigned kMacCharset = 77;
inline constexpr unsigned kShiftJisCharset = 128;
inline constexpr unsigned kHangulCharset = 129;
inline constexpr unsigned kJohabCharset = 130;
inline constexpr unsigned kGb2312Charset = 134;
inline constexpr unsigned kChineseBig5Charset = 136;
inline constexpr unsigned kGreekCharset = 161;
inline constexpr unsigned kTurkishCharset = 162;
inline constexpr unsigned kVietnameseCharset = 163;
inline constexpr unsigned kHebrewCharset = 177;
inline constexpr unsigned kArabicCharset = 178;
inline constexpr unsigned kBalticCharset = 186;
inline constexpr unsigned kRussianCharset = 204;
inline constexpr unsigned kThaiCharset = 222;
inline constexpr unsigned kEastEuropeCharset = 238;
inline constexpr unsigned kOemCharset = 255;

// The code page of a character set: ANSI 1252, default the system ANSI code
// page, symbol 42, Shift-JIS 932, Hangul 949, Johab 1361, GB2312 936, Big5
// 950, Greek 1253, Turkish 1254, Vietnamese 1258, Hebrew 1255, Arabic 1256,
// Baltic 1257, Russian 1251, Thai 874, East Europe 1250, OEM 437, Mac 10000.
// Unknown character sets give the system ANSI code page.
unsigned charset_to_code_page(unsigned charset);

// The character set belonging to a code page (0 meaning the system ANSI code
// page): 874 Thai, 932 Shift-JIS, 936 GB2312, 949 Hangul, 950 Big5, 1250 East
// Europe, 1251 Russian, 1253 Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic,
// 1257 Baltic, 1258 Vietnamese, 1361 Johab, 42 symbol; any other page ANSI (0).
unsigned code_page_to_charset(unsigned code_page);

// The character set of the system ANSI code page, which stands in for
// DEFAULT_CHARSET.
unsigned system_charset();

}  // namespace qp::platform::codepage

/*
 * Translates between GDI character sets and Windows code pages with one table searched from either
 * side. Pairs that hold only from character set to code page sit in a switch ahead of the table.
 * Both directions fall back to a system or ANSI value, so neither reports an unknown number.
 */
#include "platform/codepage/charsets.hpp"

#include "platform/codepage/codepage.hpp"

namespace qp::platform::codepage {

namespace {

struct CharsetCodePage {
  unsigned charset;
  unsigned code_page;
};

// Pairs that hold in both directions.
constexpr CharsetCodePage kTable[] = {
    {kShiftJisCharset, 932},   {kHangulCharset, 949},     {kJohabCharset, 1361},
    {kGb2312Charset, 936},     {kChineseBig5Charset, 950}, {kGreekCharset, 1253},
    {kTurkishCharset, 1254},   {kVietnameseCharset, 1258}, {kHebrewCharset, 1255},
    {kArabicCharset, 1256},    {kBalticCharset, 1257},     {kRussianCharset, 1251},
    {kThaiCharset, 874},       {kEastEuropeCharset, 1250}, {kSymbolCharset, kSymbolCodePage},
};

}  // namespace

unsigned charset_to_code_page(unsigned charset) {
  switch (charset) {
    case kAnsiCharset: return 1252;
    case kDefaultCharset: return system_ansi_code_page();
    // Code pages 437 and 10000 are missing from the table, so they map back to ANSI, not to OEM or
    // Mac.
    case kOemCharset: return 437;
    case kMacCharset: return 10000;
    default: break;
  }
  for (const auto& entry : kTable) {
    if (entry.charset == charset) return entry.code_page;
  }
  return system_ansi_code_page();
}

unsigned code_page_to_charset(unsigned code_page) {
  const unsigned cp = resolve_code_page(code_page);
  for (const auto& entry : kTable) {
    if (entry.code_page == cp) return entry.charset;
  }
  return kAnsiCharset;
}

unsigned system_charset() { return code_page_to_charset(kAnsiCodePage); }

}  // namespace qp::platform::codepage

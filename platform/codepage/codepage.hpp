#pragma once
// Windows code pages and their conversion to and from Unicode, as
// MultiByteToWideChar and WideCharToMultiByte do it with their default flags:
// bytes that are not valid in the code page become U+FFFD, characters the
// code page cannot hold become '?', and nothing ever fails on bad input.
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace qp::platform::codepage {

// Code page numbers with a special meaning.
inline constexpr unsigned kAnsiCodePage = 0;        // CP_ACP: the system ANSI code page
inline constexpr unsigned kOemCodePage = 1;         // CP_OEMCP: the OEM page belonging to it
inline constexpr unsigned kMacCodePage = 2;         // CP_MACCP: Mac Roman (10000)
inline constexpr unsigned kThreadAnsiCodePage = 3;  // CP_THREAD_ACP: same as CP_ACP here
inline constexpr unsigned kSymbolCodePage = 42;     // CP_SYMBOL: byte b <-> U+F000 + b
inline constexpr unsigned kUtf8CodePage = 65001;    // CP_UTF8

// The character written for a character the code page cannot hold, and the
// one produced for bytes that are not valid in the code page.
inline constexpr char kDefaultChar = '?';
inline constexpr char32_t kReplacementChar = U'\uFFFD';

// A code page this system does not know.
class UnsupportedCodePage : public PlatformError {
 public:
  explicit UnsupportedCodePage(unsigned code_page);
  unsigned code_page() const { return code_page_; }

 private:
  unsigned code_page_;
};

// The system ANSI code page: $QUILLPRESS_ANSI_CODEPAGE when it names one of
// the ANSI code pages (874, 932, 936, 949, 950, 1250-1258, 65001), otherwise 1252.
unsigned system_ansi_code_page();

// Replaces the special numbers 0-3 by the code page they stand for; any other
// number is returned unchanged.
unsigned resolve_code_page(unsigned code_page);

// True for the code pages the conversions accept (after resolving):
// 42, 437, 850, 852, 866, 874, 932, 936, 949, 950, 1250-1258, 1361, 10000, 65001.
bool is_supported_code_page(unsigned code_page);

// Bytes in the code page to Unicode. Throws UnsupportedCodePage.
std::u32string decode(std::string_view bytes, unsigned code_page);
std::u16string to_utf16(std::string_view bytes, unsigned code_page);
std::string to_utf8(std::string_view bytes, unsigned code_page);

// Unicode to bytes in the code page. Characters the code page cannot hold,
// and unpaired surrogates, become kDefaultChar ('?'; U+FFFD for UTF-8);
// *used_default is set when that happened. Throws UnsupportedCodePage.
std::string encode(std::u32string_view text, unsigned code_page, bool* used_default = nullptr);
std::string from_utf16(std::u16string_view text, unsigned code_page, bool* used_default = nullptr);
std::string from_utf8(std::string_view utf8, unsigned code_page, bool* used_default = nullptr);

// True when every character of the text can be written in the code page
// without falling back to the default character.
bool can_express(std::u16string_view text, unsigned code_page);
bool can_express_utf8(std::string_view utf8, unsigned code_page);

// True for the double-byte code pages 932, 936, 949, 950 and 1361.
bool is_dbcs_code_page(unsigned code_page);

// IsDBCSLeadByteEx: true when the byte starts a two-byte character in the
// code page (0 means the system ANSI code page). False for single-byte pages.
bool is_dbcs_lead_byte(unsigned code_page, unsigned char byte);

// IsDBCSLeadByte: the same test for the system ANSI code page.
bool is_dbcs_lead_byte(unsigned char byte);

}  // namespace qp::platform::codepage

/*
 * Converts bytes in a Windows code page to Unicode and back, with UTF-32 as the meeting point of
 * the conversions. A page number is first resolved from its special values, then goes to the
 * built-in UTF-8 or symbol code or to a cached iconv converter. The UTF-16 and UTF-8 entry points
 * wrap the two UTF-32 functions. Input that iconv refuses reaches a callback that writes the C1
 * control of the same value or a replacement. The chosen iconv names and the C1 masks are kept in
 * static maps, each under its own mutex.
 */
#include "platform/codepage/codepage.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/codepage/iconv_converter.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp::platform::codepage {

namespace {

// The code points travel through iconv as UTF-32 in little-endian order.
constexpr const char* kInternal = "UTF-32LE";

struct CodePageNames {
  unsigned code_page;
  std::array<const char*, 3> iconv_names;  // tried in order, null ends the list
};

// Also decides which pages are supported besides UTF-8 and symbol. Each row needs a first name
// that is not null, because iconv_name builds a string from it before testing any candidate.
constexpr CodePageNames kIconvPages[] = {
    {437, {"CP437", "IBM437", nullptr}},
    {850, {"CP850", "IBM850", nullptr}},
    {852, {"CP852", "IBM852", nullptr}},
    {866, {"CP866", "IBM866", nullptr}},
    {874, {"CP874", "WINDOWS-874", "TIS-620"}},
    {932, {"CP932", "WINDOWS-31J", "SHIFT_JIS"}},
    {936, {"CP936", "GBK", nullptr}},
    {949, {"CP949", "UHC", "EUC-KR"}},
    {950, {"CP950", "BIG5", nullptr}},
    {1250, {"CP1250", "WINDOWS-1250", nullptr}},
    {1251, {"CP1251", "WINDOWS-1251", nullptr}},
    {1252, {"CP1252", "WINDOWS-1252", nullptr}},
    {1253, {"CP1253", "WINDOWS-1253", nullptr}},
    {1254, {"CP1254", "WINDOWS-1254", nullptr}},
    {1255, {"CP1255", "WINDOWS-1255", nullptr}},
    {1256, {"CP1256", "WINDOWS-1256", nullptr}},
    {1257, {"CP1257", "WINDOWS-1257", nullptr}},
    {1258, {"CP1258", "WINDOWS-1258", nullptr}},
    {1361, {"CP1361", "JOHAB", nullptr}},
    {10000, {"MACINTOSH", "MAC", nullptr}},
};

const CodePageNames* find_iconv_page(unsigned code_page) {
  for (const auto& p : kIconvPages) {
    if (p.code_page == code_page) return &p;
  }
  return nullptr;
}

// Gate for the environment setting: an OEM page such as 437 is refused there although the
// conversions accept it.
bool is_ansi_code_page(unsigned cp) {
  switch (cp) {
    case 874: case 932: case 936: case 949: case 950: case 65001:
      return true;
    default:
      return cp >= 1250 && cp <= 1258;
  }
}

// The OEM code page that goes with an ANSI code page.
unsigned oem_for(unsigned ansi) {
  switch (ansi) {
    case 1250: return 852;
    case 1251: return 866;
    case 874: case 932: case 936: case 949: case 950: return ansi;
    default: return 437;
  }
}

// The Windows single-byte ANSI pages give their unassigned bytes 0x80-0x9F
// the C1 control of the same value, in both directions.
bool maps_unassigned_c1(unsigned cp) { return cp == 874 || (cp >= 1250 && cp <= 1258); }

// The first of the page's names that this system's iconv knows, chosen once.
const std::string& iconv_name(const CodePageNames& page) {
  static std::mutex mutex;
  // References into a std::map stay valid while other entries are added, so the returned name
  // outlives the lock. If iconv knows none of the names, the first is kept and the failure shows
  // when the converter is opened.
  static std::map<unsigned, std::string> chosen;
  std::lock_guard lock(mutex);
  if (auto it = chosen.find(page.code_page); it != chosen.end()) return it->second;
  std::string name = page.iconv_names[0];
  for (const char* candidate : page.iconv_names) {
    if (candidate && iconv_knows(kInternal, candidate)) {
      name = candidate;
      break;
    }
  }
  return chosen.emplace(page.code_page, std::move(name)).first->second;
}

const IconvConverter& converter_for(unsigned cp, bool decoding) {
  const CodePageNames* page = find_iconv_page(cp);
  if (!page) throw UnsupportedCodePage(cp);
  const std::string& name = iconv_name(*page);
  // The target comes first in both calls: decoding goes from the page to UTF-32, encoding the
  // other way.
  return decoding ? cached_converter(kInternal, name) : cached_converter(name, kInternal);
}

// Low byte first, as kInternal demands: U+20AC becomes AC 20 00 00.
void append_utf32le(std::string& out, char32_t c) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((c >> shift) & 0xFF));
}

char32_t read_utf32le(std::string_view bytes) {
  char32_t c = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
    c |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return c;
}

// Bit n is set when byte 0x80 + n has no character in the code page.
std::uint32_t unassigned_c1_mask(unsigned cp) {
  static std::mutex mutex;
  static std::map<unsigned, std::uint32_t> masks;
  {
    // The lock is dropped while iconv probes the bytes, so two threads may both compute a mask;
    // they store the same value.
    std::lock_guard lock(mutex);
    if (auto it = masks.find(cp); it != masks.end()) return it->second;
  }
  const IconvConverter& conv = converter_for(cp, true);
  std::uint32_t mask = 0;
  for (unsigned b = 0x80; b < 0xA0; ++b) {
    bool failed = false;
    const char byte = static_cast<char>(b);
    // Each byte is converted alone, and the callback running at all means it has no character. A
    // failure of 0x81 sets bit 1.
    conv.convert(std::string_view(&byte, 1), [&](std::string_view, std::string&) {
      failed = true;
      return std::size_t{1};
    });
    if (failed) mask |= std::uint32_t{1} << (b - 0x80);
  }
  std::lock_guard lock(mutex);
  masks[cp] = mask;
  return mask;
}

// The unassigned C1 bytes of a code page; computed before a conversion
// starts, since the converters are not reentrant.
std::uint32_t c1_passthrough_mask(unsigned cp) { return maps_unassigned_c1(cp) ? unassigned_c1_mask(cp) : 0; }

bool in_mask(std::uint32_t mask, char32_t c) {
  return c >= 0x80 && c < 0xA0 && (mask & (std::uint32_t{1} << (c - 0x80))) != 0;
}

std::u32string decode_symbol(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Control bytes keep their value; 0x41 becomes U+F041.
    out.push_back(b < 0x20 ? char32_t{b} : char32_t{0xF000} + b);
  }
  return out;
}

std::string encode_symbol(std::u32string_view text, bool& used_default) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Accepts just what decode_symbol produces: an ordinary U+0041 is not in the symbol range and
    // turns into '?'.
    if (c < 0x20) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xF020 && c <= 0xF0FF) {
      out.push_back(static_cast<char>(c - 0xF000));
    } else {
      out.push_back(kDefaultChar);
      used_default = true;
    }
  }
  return out;
}

}  // namespace

UnsupportedCodePage::UnsupportedCodePage(unsigned code_page)
    : PlatformError("unsupported code page " + std::to_string(code_page), ErrorKind::unsupported),
      code_page_(code_page) {}

unsigned system_ansi_code_page() {
  const char* text = std::getenv("QUILLPRESS_ANSI_CODEPAGE");
  if (text && *text) {
    const std::string_view s(text);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be a number: 1251 is taken, while 1251x or 437 falls through to 1252.
    if (ec == std::errc() && end == s.data() + s.size() && is_ansi_code_page(value)) return value;
  }
  return 1252;
}

unsigned resolve_code_page(unsigned code_page) {
  switch (code_page) {
    case kAnsiCodePage:
    case kThreadAnsiCodePage:
      return system_ansi_code_page();
    case kOemCodePage:
      return oem_for(system_ansi_code_page());
    case kMacCodePage:
      return 10000;
    default:
      return code_page;
  }
}

bool is_supported_code_page(unsigned code_page) {
  const unsigned cp = resolve_code_page(code_page);
  return cp == kSymbolCodePage || cp == kUtf8CodePage || find_iconv_page(cp) != nullptr;
}

std::u32string decode(std::string_view bytes, unsigned code_page) {
  const unsigned cp = resolve_code_page(code_page);
  if (cp == kUtf8CodePage) return utf8_to_utf32(bytes);
  if (cp == kSymbolCodePage) return decode_symbol(bytes);
  const std::uint32_t c1 = c1_passthrough_mask(cp);
  const IconvConverter& conv = converter_for(cp, true);
  const std::string raw = conv.convert(bytes, [c1](std::string_view rest, std::string& out) {
    const auto b = static_cast<unsigned char>(rest.front());
    // Skipping one byte at a time lets the byte after a bad lead byte be decoded on its own.
    append_utf32le(out, in_mask(c1, b) ? char32_t{b} : kReplacementChar);
    return std::size_t{1};
  });
  std::u32string out;
  out.reserve(raw.size() / 4);
  for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
    out.push_back(read_utf32le(std::string_view(raw).substr(i, 4)));
  }
  return out;
}

std::u16string to_utf16(std::string_view bytes, unsigned code_page) {
  return utf32_to_utf16(decode(bytes, code_page));
}

std::string to_utf8(std::string_view bytes, unsigned code_page) {
  return utf32_to_utf8(decode(bytes, code_page));
}

std::string encode(std::u32string_view text, unsigned code_page, bool* used_default) {
  const unsigned cp = resolve_code_page(code_page);
  bool defaulted = false;
  std::string out;
  if (cp == kUtf8CodePage) {
    out = utf32_to_utf8(text, &defaulted);
  } else if (cp == kSymbolCodePage) {
    out = encode_symbol(text, defaulted);
  } else {
    const std::uint32_t c1 = c1_passthrough_mask(cp);
    const IconvConverter& conv = converter_for(cp, false);
    std::string in;
    in.reserve(text.size() * 4);
    for (char32_t c : text) append_utf32le(in, c);
    // The input is UTF-32, so the callback skips four bytes to stay on a code point boundary and
    // gives one '?' per refused character. A C1 control in the mask goes out as its own byte and
    // does not count as a default.
    out = conv.convert(in, [c1, &defaulted](std::string_view rest, std::string& o) {
      const char32_t c = read_utf32le(rest);
      if (in_mask(c1, c)) {
        o.push_back(static_cast<char>(c));
      } else {
        o.push_back(kDefaultChar);
        defaulted = true;
      }
      return std::size_t{4};
    });
  }
  // Written on success even when nothing was replaced, so a caller need not clear it first.
  if (used_default) *used_default = defaulted;
  return out;
}

std::string from_utf16(std::u16string_view text, unsigned code_page, bool* used_default) {
  // Unpaired surrogates are kept so that encode sees and flags them. Turned into U+FFFD here, they
  // would pass as valid characters and a UTF-8 target would report no loss.
  return encode(utf16_to_utf32(text, true), code_page, used_default);
}

std::string from_utf8(std::string_view utf8, unsigned code_page, bool* used_default) {
  bool malformed = false;
  const std::u32string text = utf8_to_utf32(utf8, &malformed);
  std::string out = encode(text, code_page, used_default);
  // The decoder has already put U+FFFD in place of bad bytes, and UTF-8 can hold that character,
  // so encode alone would not notice the damage.
  if (used_default && malformed) *used_default = true;
  return out;
}

bool can_express(std::u16string_view text, unsigned code_page) {
  bool defaulted = false;
  // The bytes are thrown away; just the flag matters. An empty text can be expressed, and an
  // unsupported page throws.
  from_utf16(text, code_page, &defaulted);
  return !defaulted;
}

bool can_express_utf8(std::string_view utf8, unsigned code_page) {
  bool defaulted = false;
  from_utf8(utf8, code_page, &defaulted);
  return !defaulted;
}

}  // namespace qp::platform::codepage

/*
 * Decodes and encodes UTF-8 and UTF-16, with UTF-32 code points as the form in between. The
 * decoders work out how many units each character takes, and the encoders append one code point at
 * a time. Bad input is replaced by U+FFFD, unless the caller keeps lone surrogates, and is
 * reported through an optional flag. That flag is set but never cleared, so the caller must start
 * it at false.
 */
#include "platform/codepage/unicode.hpp"

#include <cstddef>
#include <cstdint>

namespace qp::platform::codepage {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void set_flag(bool* flag) {
  if (flag) *flag = true;
}


}  // namespace

// The lead byte carries the top bits, each later byte six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (!is_scalar_value(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u32string utf8_to_utf32(std::string_view utf8, bool* had_errors) {
  std::u32string out;
  out.reserve(utf8.size());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<std::uint8_t>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (Unicode table 3-7).
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t c = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      c = b0 & 0x0F;
      // The narrowed bounds keep out overlong forms (E0 80, F0 80), surrogates (ED A0) and values
      // above U+10FFFF (F4 90).
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      c = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out.push_back(kReplacement);
      set_flag(had_errors);
      ++i;
      continue;
    }
    std::size_t k = 1;
    bool ok = true;
    for (; k < len; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<std::uint8_t>(utf8[i + k]);
      const std::uint8_t min = k == 1 ? lo : 0x80;
      const std::uint8_t max = k == 1 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    if (ok) {
      out.push_back(c);
      i += len;
    } else {
      // The maximal subpart (the valid prefix) is replaced as one unit.
      out.push_back(kReplacement);
      set_flag(had_errors);
      // k is at least 1, so the loop moves on. The byte that broke the sequence is read again: E2
      // 82 41 gives one U+FFFD and then the letter A.
      i += k;
    }
  }
  return out;
}

void append_utf16(std::u16string& out, char32_t c) {
  if (!is_scalar_value(c)) c = kReplacement;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

Utf16Char utf16_char_at(std::u16string_view text, std::size_t i, bool keep_lone_surrogates) {
  const char32_t u = text[i];
  // The length test comes before text[i + 1] is read, so a high surrogate at the end counts as
  // unpaired.
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF)
    return {0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
  if (u >= 0xD800 && u <= 0xDFFF && !keep_lone_surrogates) return {kReplacement, 1};
  return {u, 1};
}

std::u32string utf16_to_utf32(std::u16string_view utf16, bool keep_lone_surrogates,
                              bool* had_errors) {
  std::u32string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const Utf16Char ch = utf16_char_at(utf16, i, keep_lone_surrogates);
    // Tests the input unit, not the result, so the flag is set whether the surrogate was kept or
    // replaced.
    if (ch.units == 1 && utf16[i] >= 0xD800 && utf16[i] <= 0xDFFF) set_flag(had_errors);
    out.push_back(ch.code_point);
    i += ch.units;
  }
  return out;
}

std::string utf32_to_utf8(std::u32string_view text, bool* had_errors) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // append_utf8 would replace the value too; the check is here to set the flag.
    if (!is_scalar_value(c)) {
      set_flag(had_errors);
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf32_to_utf16(std::u32string_view text, bool* had_errors) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // The flag is set here because append_utf16 replaces the value silently.
    if (!is_scalar_value(c)) set_flag(had_errors);
    append_utf16(out, c);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) { return utf32_to_utf16(utf8_to_utf32(utf8)); }

std::string utf16_to_utf8(std::u16string_view utf16) { return utf32_to_utf8(utf16_to_utf32(utf16)); }

}  // namespace qp::platform::codepage

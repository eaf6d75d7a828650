/*
 * Checks conversion between UTF-8, UTF-16 and UTF-32, mainly at the edges where the input is not
 * valid Unicode. Bad input becomes U+FFFD and can raise an error flag, while a separate switch
 * keeps lone surrogates as they are. The last tests cover the single-character steps: reading one
 * at a position and appending one.
 */
#include "platform/codepage/unicode.hpp"

#include <gtest/gtest.h>

namespace cp = qp::platform::codepage;

namespace {

// A truncated but valid start counts as one error, so E2 82 gives one mark. E0 may not be followed
// by 80, so in E0 80 AF each byte fails alone and gives its own.
TEST(Unicode, Utf8DecodingReplacesMaximalSubparts) {
  const struct {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"abc", U"abc"},
      {"\xC3\xA9", U"é"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},    // overlong
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", U"\uFFFD"},                    // cut short
      {"\xF0\x9F\x98" "a", U"\uFFFDa"},
      {"\xFF", U"\uFFFD"},
      {"\x80\x80", U"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    bool errors = false;
    EXPECT_EQ(cp::utf8_to_utf32(c.in, &errors), c.out) << c.in;
    EXPECT_EQ(errors, c.out.find(U'\uFFFD') != std::u32string::npos) << c.in;
  }
}

TEST(Unicode, Utf16RoundTripWithSurrogatePairs) {
  const std::string utf8 = "a\xF0\x9F\x98\x80z\xE2\x82\xAC";
  const std::u16string utf16 = cp::utf8_to_utf16(utf8);
  // U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(utf16, (std::u16string{u'a', 0xD83D, 0xDE00, u'z', 0x20AC}));
  EXPECT_EQ(cp::utf16_to_utf8(utf16), utf8);
}

TEST(Unicode, LoneSurrogates) {
  const std::u16string text = {0xDC00, u'x', 0xD800};
  EXPECT_EQ(cp::utf16_to_utf32(text), U"\uFFFDx\uFFFD");
  EXPECT_EQ(cp::utf16_to_utf32(text, true), (std::u32string{0xDC00, U'x', 0xD800}));
  bool errors = false;
  EXPECT_EQ(cp::utf32_to_utf8(std::u32string{0xD800, 0x110000}, &errors), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(errors);
}

TEST(Unicode, CharacterAtAPosition) {
  // a, a pair, a low surrogate alone, a high surrogate before a non-surrogate, a high surrogate last.
  const std::u16string text = {u'a', 0xD83D, 0xDE00, 0xDC01, 0xD801, u'b', 0xDBFF};
  struct Case {
    std::size_t at;
    char32_t code_point, kept;
    std::size_t units;
  };
  // Position 2 is the second half of the pair at 1, and it is read as a lone surrogate because the
  // function does not look back. To walk a text, step on by the returned units.
  const Case cases[] = {
      {0, U'a', U'a', 1},   {1, 0x1F600, 0x1F600, 2}, {2, 0xFFFD, 0xDE00, 1}, {3, 0xFFFD, 0xDC01, 1},
      {4, 0xFFFD, 0xD801, 1}, {5, U'b', U'b', 1},       {6, 0xFFFD, 0xDBFF, 1},
  };
  for (const auto& c : cases) {
    const cp::Utf16Char replaced = cp::utf16_char_at(text, c.at);
    const cp::Utf16Char kept = cp::utf16_char_at(text, c.at, true);
    EXPECT_EQ(replaced.code_point, c.code_point) << c.at;
    EXPECT_EQ(kept.code_point, c.kept) << c.at;
    EXPECT_EQ(replaced.units, c.units) << c.at;
    EXPECT_EQ(kept.units, c.units) << c.at;
  }
}

// U+FFFF is the last code point stored in one unit and U+10000 the first that needs two. A
// surrogate value or one above U+10FFFF adds a single U+FFFD.
TEST(Unicode, AppendUtf16) {
  std::u16string out;
  for (char32_t c : {char32_t{'A'}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF},
                     char32_t{0xD800}, char32_t{0x110000}})
    cp::append_utf16(out, c);
  EXPECT_EQ(out, (std::u16string{u'A', 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF, 0xFFFD, 0xFFFD}));
}

}  // namespace

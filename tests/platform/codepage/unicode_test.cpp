#include "platform/codepage/unicode.hpp"

#include <gtest/gtest.h>

namespace cp = qp::platform::codepage;

namespace {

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

}  // namespace

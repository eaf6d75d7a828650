/*
 * Runs text through the code page converter in both directions, from fixed samples and malformed
 * bytes to pseudo-random input. The sample table feeds both the round-trip test and the threaded
 * one, which picks its rows by position. Decoding marks bad input with U+FFFD, while encoding
 * writes a question mark, or U+FFFD in UTF-8, and raises the defaulted flag. Tests that depend on
 * the system code page set the environment variable through ScopedEnv first.
 */
#include "platform/codepage/codepage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/unicode.hpp"
#include "tests/platform/system/scoped_env.hpp"

namespace cp = qp::platform::codepage;

namespace {

// One text in both forms. The bytes must be exactly what encoding gives, since the sample is
// compared in both directions.
struct Sample {
  unsigned code_page;
  const char* utf8;
  std::string bytes;  // the text in the code page, from an independent encoder
};

// Expected bytes come from Python's codecs, not from iconv.
const Sample kSamples[] = {
    {437, "café Ñandú ½", "\x63\x61\x66\x82\x20\xA5\x61\x6E\x64\xA3\x20\xAB"},
    {850, "Ærø þorn ©", "\x92\x72\x9B\x20\xE7\x6F\x72\x6E\x20\xB8"},
    {852, "Łódź Žluťoučký", "\x9D\xA2\x64\xAB\x20\xA6\x6C\x75\x9C\x6F\x75\x9F\x6B\xEC"},
    {866, "Привет мир", "\x8F\xE0\xA8\xA2\xA5\xE2\x20\xAC\xA8\xE0"},
    {874, "สวัสดีครับ", "\xCA\xC7\xD1\xCA\xB4\xD5\xA4\xC3\xD1\xBA"},
    {932, "日本語のテキスト ｶﾀｶﾅ",
     "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x20\xB6\xC0\xB6\xC5"},
    {936, "简体中文测试", "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"},
    {949, "한국어 테스트", "\xC7\xD1\xB1\xB9\xBE\xEE\x20\xC5\xD7\xBD\xBA\xC6\xAE"},
    {950, "繁體中文測試", "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5"},
    {1250, "Zażółć gęślą jaźń",
     "\x5A\x61\xBF\xF3\xB3\xE6\x20\x67\xEA\x9C\x6C\xB9\x20\x6A\x61\x9F\xF1"},
    {1251, "Съешь же ещё этих",
     "\xD1\xFA\xE5\xF8\xFC\x20\xE6\xE5\x20\xE5\xF9\xB8\x20\xFD\xF2\xE8\xF5"},
    {1252, "Grüße € „quoted“ œ",
     "\x47\x72\xFC\xDF\x65\x20\x80\x20\x84\x71\x75\x6F\x74\x65\x64\x93\x20\x9C"},
    {1253, "Καλημέρα κόσμε", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1\x20\xEA\xFC\xF3\xEC\xE5"},
    {1254, "Ağaç şüphe İğne", "\x41\xF0\x61\xE7\x20\xFE\xFC\x70\x68\x65\x20\xDD\xF0\x6E\x65"},
    {1255, "שלום עולם", "\xF9\xEC\xE5\xED\x20\xF2\xE5\xEC\xED"},
    {1256, "مرحبا بالعالم", "\xE3\xD1\xCD\xC8\xC7\x20\xC8\xC7\xE1\xDA\xC7\xE1\xE3"},
    {1257, "Ąžuolas ėglė Rīga",
     "\xC0\xFE\x75\x6F\x6C\x61\x73\x20\xEB\x67\x6C\xEB\x20\x52\xEE\x67\x61"},
    {1258, "Vi\xC3\xAAt \xC4\x91\xC3\xB4ng", "\x56\x69\xEA\x74\x20\xF0\xF4\x6E\x67"},
    {1361, "한국어", "\xD0\x65\x8A\x82\xB4\xE1"},
    {10000, "Café ∂√π", "\x43\x61\x66\x8E\x20\xB6\xC3\xB9"},
    {65001, "Grüße 日本 \xF0\x9F\x98\x80", "Grüße 日本 \xF0\x9F\x98\x80"},
};

class CodePageRoundTrip : public ::testing::TestWithParam<Sample> {};

TEST_P(CodePageRoundTrip, EncodesAndDecodesTheSample) {
  const Sample& s = GetParam();
  // The flag starts at the opposite of the expected value, so the test fails if the call leaves it
  // untouched.
  bool defaulted = true;
  EXPECT_EQ(cp::from_utf8(s.utf8, s.code_page, &defaulted), s.bytes);
  EXPECT_FALSE(defaulted);
  EXPECT_EQ(cp::to_utf8(s.bytes, s.code_page), s.utf8);

  // The UTF-16 route must give the same bytes as the UTF-8 route, and can_express must agree that
  // nothing was lost.
  const std::u16string wide = cp::utf8_to_utf16(s.utf8);
  EXPECT_EQ(cp::to_utf16(s.bytes, s.code_page), wide);
  EXPECT_EQ(cp::from_utf16(wide, s.code_page), s.bytes);
  EXPECT_TRUE(cp::can_express(wide, s.code_page));
}

// Test names are built from the page number alone, so a page may appear only once in kSamples.
INSTANTIATE_TEST_SUITE_P(AllPages, CodePageRoundTrip, ::testing::ValuesIn(kSamples),
                         [](const auto& p) { return "cp" + std::to_string(p.param.code_page); });

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  struct Case {
    unsigned code_page;
    const char* utf8;
    const char* expected;
  };
  const Case cases[] = {
      {1252, "a日b", "a?b"},       {1251, "Zażółć", "Za????"}, {932, "A한B", "A?B"},
      {437, "€uro", "?uro"},        {874, "x\xF0\x9F\x98\x80y", "x?y"},
      {42, "A", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    bool defaulted = false;
    EXPECT_EQ(cp::from_utf8(c.utf8, c.code_page, &defaulted), c.expected);
    EXPECT_TRUE(defaulted);
    EXPECT_FALSE(cp::can_express_utf8(c.utf8, c.code_page));
  }
}

TEST(CodePage, LoneSurrogatesAreReplaced) {
  // The surrogates are given as numbers because a string literal cannot hold one on its own.
  const std::u16string text = {u'a', 0xD800, u'b', 0xDC00};
  bool defaulted = false;
  EXPECT_EQ(cp::from_utf16(text, 1252, &defaulted), "a?b?");
  EXPECT_TRUE(defaulted);
  // The literal is split before the b, since b is a hex digit and would otherwise be read as part
  // of the \xBD escape. UTF-8 has room for U+FFFD, so no question mark is used here.
  EXPECT_EQ(cp::from_utf16(text, cp::kUtf8CodePage), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_FALSE(cp::can_express(text, cp::kUtf8CodePage));
}

// How much input one U+FFFD replaces is the point of these rows. After 0x93 the newline survives,
// because only the lead byte is dropped. E2 82 is a valid start cut short and gives one mark,
// while ED A0 80 would spell a surrogate, so its bytes are replaced one by one.
TEST(CodePage, MalformedMultiByteInputIsReplaced) {
  struct Case {
    unsigned code_page;
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      // A lead byte cut off at the end of the text.
      {932, "ab\x93", u"ab\uFFFD"},
      {936, "\xBC", u"\uFFFD"},
      {949, "x\xC7", u"x\uFFFD"},
      {950, "\xC1", u"\uFFFD"},
      // A lead byte followed by a byte that cannot follow it.
      {932, "\x93\x0A" "z", u"\uFFFD\nz"},
      // Bytes with no character at all.
      {932, "\xFD" "a", u"\uFFFDa"},
      {65001, "a\xC3", u"a\uFFFD"},
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {65001, "\xE2\x82" "x", u"\uFFFDx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(cp::to_utf16(c.bytes, c.code_page), c.expected);
  }
}

TEST(CodePage, EveryByteOfTheWindowsAnsiPagesDecodesAndRoundTrips) {
  const unsigned pages[] = {874, 1250, 1251, 1252, 1253, 1254, 1256, 1257};
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (unsigned page : pages) {
    SCOPED_TRACE(page);
    const std::u16string wide = cp::to_utf16(all, page);
    // Each byte must give exactly one unit, because the code below uses a position in wide as the
    // byte's value and indexes it up to 0x9F.
    ASSERT_EQ(wide.size(), 256u);
    std::string back;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      // Bytes that decode to U+FFFD are left out of both strings, as the replacement does not lead
      // back to its byte.
      if (wide[i] != 0xFFFD) back.push_back(static_cast<char>(i));
    }
    std::u16string mapped;
    for (char16_t c : wide) {
      if (c != 0xFFFD) mapped.push_back(c);
    }
    EXPECT_EQ(cp::from_utf16(mapped, page), back);
    // Unassigned bytes 0x80-0x9F keep their value as C1 controls.
    for (int b = 0x80; b < 0xA0; ++b) EXPECT_NE(wide[b], 0xFFFD) << b;
  }
  EXPECT_EQ(cp::to_utf16("\x81\x8D\x8F\x90\x9D", 1252), u"\u0081\u008D\u008F\u0090\u009D");
  // U+0081 returns to its byte because 0x81 is unassigned in 1252. U+0080 has no such place, since
  // byte 0x80 is the euro sign there.
  EXPECT_EQ(cp::from_utf16(u"\u0081\u0080", 1252), "\x81?");
}

// Bytes from 0x20 up are shifted by 0xF000, so 'A' (0x41) becomes U+F041, while the control byte
// 0x01 keeps its value.
TEST(CodePage, SymbolPageMapsToThePrivateUseArea) {
  EXPECT_EQ(cp::to_utf16("\x01 A\xFF", cp::kSymbolCodePage), u"\u0001\uF020\uF041\uF0FF");
  EXPECT_EQ(cp::from_utf16(u"\u0001\uF020\uF041\uF0FF", cp::kSymbolCodePage), "\x01 A\xFF");
}

// The variable changes several times within one process, so the system page must not be remembered
// from the first call.
TEST(CodePage, AnsiCodePageFollowsTheEnvironment) {
  {
    qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", nullptr);
    EXPECT_EQ(cp::system_ansi_code_page(), 1252u);
    EXPECT_EQ(cp::resolve_code_page(cp::kAnsiCodePage), 1252u);
    // The OEM page is derived from the ANSI page: 1252 pairs with 437, and 1251 below with 866.
    EXPECT_EQ(cp::resolve_code_page(cp::kOemCodePage), 437u);
    EXPECT_EQ(cp::to_utf8("\x80", cp::kAnsiCodePage), "€");
    // Without a page argument the system page decides: 0x93 is an ordinary character in 1252 but a
    // lead byte once the page is 932.
    EXPECT_FALSE(cp::is_dbcs_lead_byte(0x93));
  }
  {
    qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", "1251");
    EXPECT_EQ(cp::system_ansi_code_page(), 1251u);
    EXPECT_EQ(cp::resolve_code_page(cp::kOemCodePage), 866u);
    EXPECT_EQ(cp::to_utf8("\xC0", cp::kAnsiCodePage), "А");
  }
  {
    qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", "932");
    EXPECT_TRUE(cp::is_dbcs_lead_byte(0x93));
    EXPECT_TRUE(cp::is_dbcs_code_page(cp::kAnsiCodePage));
  }
  // Values that are not a whole number naming an ANSI page fall back to 1252. That covers trailing
  // text, a sign, a number too large to hold, and known pages of another sort such as 437 and 42.
  for (const char* bad : {"", "437", "1252x", "-1", "99999999999", "42"}) {
    qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", bad);
    EXPECT_EQ(cp::system_ansi_code_page(), 1252u) << bad;
  }
}

// Conversion throws for an unknown page in either direction instead of falling back, and the
// exception carries the number for the caller.
TEST(CodePage, UnknownCodePagesAreRejectedClearly) {
  EXPECT_FALSE(cp::is_supported_code_page(12345));
  EXPECT_TRUE(cp::is_supported_code_page(cp::kAnsiCodePage));
  EXPECT_THROW(cp::to_utf16("abc", 12345), cp::UnsupportedCodePage);
  EXPECT_THROW(cp::from_utf8("abc", 7), cp::UnsupportedCodePage);
  try {
    cp::decode("x", 12345);
  } catch (const cp::UnsupportedCodePage& e) {
    EXPECT_EQ(e.code_page(), 12345u);
    EXPECT_STREQ(e.what(), "unsupported code page 12345");
  }
}

TEST(CodePage, EmptyAndNulTextPassThrough) {
  EXPECT_EQ(cp::to_utf16("", 932), u"");
  EXPECT_EQ(cp::from_utf16(u"", 950), "");
  // The explicit lengths are needed on both sides, as a string built from the bare literal would
  // end at the NUL.
  EXPECT_EQ(cp::to_utf16(std::string("a\0b", 3), 1252), std::u16string(u"a\0b", 3));
}

TEST(CodePage, ConvertsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed, and the slots are read after the
  // joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      // Rows 5 to 8 of kSamples are meant, so inserting a row before them changes the pages
      // tested. With eight threads each page is used by two at once, for example 932 by threads 0
      // and 4.
      const Sample& s = kSamples[t % 4 + 5];  // 932, 936, 949, 950
      for (int i = 0; i < 200; ++i) {
        if (cp::to_utf8(s.bytes, s.code_page) != s.utf8) ++failures[t];
        if (cp::from_utf8(s.utf8, s.code_page) != s.bytes) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// 20,000 bytes grow to 30,000 in UTF-8, so an output limited to the input's size would be cut
// short.
TEST(CodePage, LongTextConvertsWhole) {
  std::string bytes;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    bytes += "\x93\xFA\x96\x7B";
    utf8 += "日本";
  }
  EXPECT_EQ(cp::to_utf8(bytes, 932), utf8);
  EXPECT_EQ(cp::from_utf8(utf8, 932), bytes);
}

}  // namespace

namespace {

TEST(CodePage, ArbitraryInputNeverBreaksAnyPage) {
  // Deterministic pseudo-random bytes and UTF-16 units, including lone
  // surrogates, through every supported page in both directions.
  std::uint32_t state = 12345;
  // The unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
  // platform. The low eight bits are dropped because they repeat with a very short period in a
  // generator of this kind.
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  std::string bytes;
  std::u16string units;
  for (int i = 0; i < 4000; ++i) {
    bytes.push_back(static_cast<char>(next() & 0xFF));
    units.push_back(static_cast<char16_t>(next() & 0xFFFF));
  }
  for (unsigned page : {437u, 850u, 852u, 866u, 874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u,
                        1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 1361u, 10000u, 42u, 65001u}) {
    SCOPED_TRACE(page);
    const std::u16string wide = cp::to_utf16(bytes, page);
    EXPECT_FALSE(wide.empty());
    // A byte may yield at most two UTF-16 units.
    EXPECT_LE(wide.size(), bytes.size() * 2);
    // What decoding produced, minus the replacements, encodes without loss.
    std::u16string mapped;
    for (char16_t c : wide) {
      if (c != 0xFFFD) mapped.push_back(c);
    }
    if (page != 1255 && page != 1258) {  // these two pages compose characters
      bool defaulted = true;
      cp::from_utf16(mapped, page, &defaulted);
      EXPECT_FALSE(defaulted);
    }
    bool defaulted = false;
    const std::string narrow = cp::from_utf16(units, page, &defaulted);
    // About one unit in 32 is a surrogate, some 125 of the 4000, and most have no partner. So even
    // UTF-8, which can hold every real character, has something to replace.
    EXPECT_TRUE(defaulted);
    EXPECT_FALSE(narrow.empty());
  }
}

}  // namespace

/*
 * Checks the mapping between charset numbers and code pages in both directions, and how the
 * QUILLPRESS_ANSI_CODEPAGE variable steers the default. Each test fixes the variable through
 * ScopedEnv before its first lookup, because the default charset and system_charset depend on it.
 * The two tables are not mirror images: several charsets share page 1252, and pages without a
 * charset of their own give 0.
 */
#include "platform/codepage/charsets.hpp"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.hpp"
#include "tests/platform/system/scoped_env.hpp"

namespace cp = qp::platform::codepage;

namespace {

TEST(Charsets, CharsetToCodePage) {
  qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", nullptr);
  const struct {
    unsigned charset;
    unsigned code_page;
  } cases[] = {
      {0, 1252},  {1, 1252},   {2, 42},     {128, 932},  {129, 949},  {130, 1361}, {134, 936},
      {136, 950}, {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
      {204, 1251}, {222, 874}, {238, 1250}, {255, 437},  {77, 10000}, {99, 1252},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp::charset_to_code_page(c.charset), c.code_page) << c.charset;
    // The fallback counts too: unknown charset 99 gives 1252, which the converter must support.
    EXPECT_TRUE(cp::is_supported_code_page(cp::charset_to_code_page(c.charset))) << c.charset;
  }
}

// Only the default charset moves with the system page; the ANSI charset stays at 1252 even when
// the system page is 936.
TEST(Charsets, DefaultCharsetFollowsTheSystemCodePage) {
  qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", "936");
  EXPECT_EQ(cp::charset_to_code_page(cp::kDefaultCharset), 936u);
  EXPECT_EQ(cp::charset_to_code_page(cp::kAnsiCharset), 1252u);
  EXPECT_EQ(cp::system_charset(), cp::kGb2312Charset);
}

// Going back can lose information: charset 255 gives page 437, but 437 gives charset 0.
TEST(Charsets, CodePageToCharset) {
  qp::test::ScopedEnv env("QUILLPRESS_ANSI_CODEPAGE", nullptr);
  const struct {
    unsigned code_page;
    unsigned charset;
  } cases[] = {
      {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136}, {1250, 238},
      {1251, 204}, {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186},
      {1258, 163}, {1361, 130}, {1252, 0},   {437, 0},    {65001, 0}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cp::code_page_to_charset(c.code_page), c.charset) << c.code_page;
  EXPECT_EQ(cp::system_charset(), cp::kAnsiCharset);
}

}  // namespace

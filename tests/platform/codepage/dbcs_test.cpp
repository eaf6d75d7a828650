/*
 * Checks which bytes count as the first half of a double-byte character, page by page. The first
 * test compares all 256 byte values with a table of ranges, and the second confirms that the
 * converter reads a lead byte and its trail byte as one character.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/codepage/codepage.hpp"

namespace cp = qp::platform::codepage;

namespace {


TEST(Dbcs, LeadByteRangesMatchThePublishedTables) {
  // Each page's lead bytes as ranges; every other byte is not a lead byte.
  const struct {
    unsigned code_page;
    std::vector<std::pair<unsigned, unsigned>> ranges;
  } pages[] = {
      {932, {{0x81, 0x9F}, {0xE0, 0xFC}}},
      {936, {{0x81, 0xFE}}},
      {949, {{0x81, 0xFE}}},
      {950, {{0x81, 0xFE}}},
      {1361, {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}},
      {1252, {}},
      {1251, {}},
      {874, {}},
      {65001, {}},
      {12345, {}},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.code_page);
    // Pages without ranges must report that they are not double-byte. Unknown page 12345 is among
    // them: these queries answer false where conversion would throw.
    EXPECT_EQ(cp::is_dbcs_code_page(page.code_page), !page.ranges.empty());
    for (unsigned b = 0; b < 256; ++b) {
      bool expected = false;
      // Both ends of a range are included, and gaps count as well: for 1361, 0xDF lies between two
      // ranges and is no lead byte.
      for (const auto& [first, last] : page.ranges) expected = expected || (b >= first && b <= last);
      EXPECT_EQ(cp::is_dbcs_lead_byte(page.code_page, static_cast<unsigned char>(b)), expected) << b;
    }
  }
}

TEST(Dbcs, LeadBytesAgreeWithTheConverter) {
  // A lead byte followed by a valid trail byte decodes to one character.
  const struct {
    unsigned code_page;
    const char* pair;
  } cases[] = {{932, "\x93\xFA"}, {936, "\xBC\xF2"}, {949, "\xC7\xD1"}, {950, "\xC1\x63"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(cp::is_dbcs_lead_byte(c.code_page, static_cast<unsigned char>(c.pair[0])));
    EXPECT_EQ(cp::to_utf16(c.pair, c.code_page).size(), 1u) << c.code_page;
  }
}

}  // namespace

// Region objects of META_CREATEREGION: rectangles written as scans and read
// back, touching rectangles of a band joined, and the format's size limit.
#include <gtest/gtest.h>

#include <vector>

#include "platform/metafile/wmf_region.hpp"

namespace qp::platform::wmf {
namespace {

// Encodes lists of rectangles with encode_region, decodes the bytes again and compares rectangles
// and bounds. Rectangles that touch within a band come back as one and empty ones disappear, so
// each case gives input and output separately. The other tests cover a region too large to encode
// and scan data that ends early.
TEST(WmfRegion, RectanglesGoOutAsScansAndComeBack) {
  const struct {
    const char* name;
    std::vector<RectS> in, out;
    RectS bounds;
  } cases[] = {
      {"one", {{1, 2, 30, 40}}, {{1, 2, 30, 40}}, {1, 2, 30, 40}},
      {"two bands", {{0, 0, 10, 10}, {20, 10, 40, 20}}, {{0, 0, 10, 10}, {20, 10, 40, 20}}, {0, 0, 40, 20}},
      {"two spans of one band", {{0, 0, 10, 5}, {20, 0, 30, 5}}, {{0, 0, 10, 5}, {20, 0, 30, 5}}, {0, 0, 30, 5}},
      {"touching spans joined", {{0, 0, 10, 5}, {10, 0, 30, 5}}, {{0, 0, 30, 5}}, {0, 0, 30, 5}},
      {"empty ones dropped", {{5, 5, 5, 9}, {0, 0, 4, 4}}, {{0, 0, 4, 4}}, {0, 0, 4, 4}},
      {"negative coordinates", {{-30, -20, -10, -5}}, {{-30, -20, -10, -5}}, {-30, -20, -10, -5}},
  };
  for (const auto& c : cases) {
    const auto bytes = encode_region(c.in);
    const auto back = decode_region(bytes);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->rects, c.out) << c.name;
    EXPECT_EQ(back->bounds, c.bounds) << c.name;
    // RegionSize counts the whole object.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), static_cast<int>(bytes.size())) << c.name;
  }
}

TEST(WmfRegion, TooManyScansAreOverTheLimit) {
  std::vector<RectS> rows;
  // Each row is a band one unit high, and its width cycles from 1 to 7, so neighbouring rows never
  // have equal spans.
  for (std::int16_t y = 0; y < 4000; ++y) rows.push_back({0, y, static_cast<std::int16_t>(y % 7 + 1), static_cast<std::int16_t>(y + 1)});
  try {
    (void)encode_region(rows);
    FAIL() << "no error";
  } catch (const WmfError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::limit);
  }
}

TEST(WmfRegion, DamagedScansLeaveTheBoundingBox) {
  auto bytes = encode_region(std::vector<RectS>{{0, 0, 10, 10}, {0, 10, 20, 20}});
  // The first scan is still whole, yet decoding gives neither original rectangle, just one
  // covering the bounds of both.
  bytes.resize(bytes.size() - 6);  // the last scan cut short
  const auto back = decode_region(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rects, (std::vector<RectS>{{0, 0, 20, 20}}));
  EXPECT_FALSE(decode_region(std::vector<std::uint8_t>(12, 0)));
}

}  // namespace
}  // namespace qp::platform::wmf

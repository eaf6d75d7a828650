/*
 * Checks a region of rectangles by its covered area, its bounds and single probe points, so most
 * expectations hold however the region splits itself up; the last test alone looks at the stored
 * rectangles.
 */
#include "engine/metafile_region.hpp"

#include <gtest/gtest.h>

namespace qp::mfp {
namespace {

double area(const MfpRegion& r) {
  // The sum is the true area only while rects() are disjoint, so an overlap left in would count
  // twice and fail the area checks.
  double a = 0;
  for (const auto& x : r.rects()) a += (x.right - x.left) * (x.bottom - x.top);
  return a;
}

TEST(MfpRegion, ClipRegionOfSeveralRectanglesIsTheirUnion) {
  MfpRegion r({{0, 0, 100, 50}, {0, 50, 200, 100}});
  EXPECT_TRUE(r.contains(50, 25));
  EXPECT_TRUE(r.contains(150, 75));
  EXPECT_FALSE(r.contains(150, 25));
  EXPECT_DOUBLE_EQ(area(r), 100 * 50 + 200 * 50);
  EXPECT_EQ(r.bounds(), (MfpRect{0, 0, 200, 100}));
}

struct CombineCase {
  std::uint32_t mode;
  double area;
  bool inside_both, inside_only_a, inside_only_b;
};

TEST(MfpRegion, CombineModesGiveGdiResults) {
  // a = [0,0,100,100], b = [50,50,150,150]: overlap 50x50.
  const CombineCase cases[] = {
      {1, 2500, true, false, false},   {2, 17500, true, true, true},
      {3, 15000, false, true, true},   {4, 7500, false, true, false},
      {5, 10000, true, false, true},
  };
  for (const auto& c : cases) {
    MfpRegion a({{0, 0, 100, 100}});
    ASSERT_TRUE(a.combine(MfpRegion({{50, 50, 150, 150}}), c.mode));
    EXPECT_DOUBLE_EQ(area(a), c.area) << c.mode;
    EXPECT_EQ(a.contains(75, 75), c.inside_both) << c.mode;
    EXPECT_EQ(a.contains(25, 25), c.inside_only_a) << c.mode;
    EXPECT_EQ(a.contains(125, 125), c.inside_only_b) << c.mode;
  }
  MfpRegion a({{0, 0, 1, 1}});
  // Mode 9 lies outside 1 to 5, and combine reports that by returning false.
  EXPECT_FALSE(a.combine(MfpRegion(), 9));
}

TEST(MfpRegion, InvertedAndEmptyRectanglesAreDroppedAndOverlapsMerged) {
  // The first rectangle is inverted and the second has no width. The other two overlap from x 5 to
  // 10 over the same rows, so they join into one.
  MfpRegion r({{10, 10, 0, 0}, {0, 0, 0, 5}, {0, 0, 10, 10}, {5, 0, 20, 10}});
  ASSERT_EQ(r.rects().size(), 1u);
  EXPECT_EQ(r.rects()[0], (MfpRect{0, 0, 20, 10}));
}

}  // namespace
}  // namespace qp::mfp

// Which pages a watermark stamps and where each item lands: the page-range
// rules with hostile page lists, angles brought into 0..359, and the
// placement of turned text and picture boxes by anchor and offset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frontend/twWatermarkGeometry.hpp"

namespace qp::frontend {
namespace {

// Checks the geometry functions on plain numbers, without a document or a drawn page. The struct
// tables hold a name, the inputs and the expected result per row, and the name is printed with a
// failure so the row can be found. Page rows go through Stamped, which parses the list and then
// asks about the job's pages in turn. Placement rows compare the outer box with expected edges,
// then rebuild its centre from the reference corner, so the two descriptions of one position must
// agree. The tests share constant sizes but no changing state.
struct PageCase {
  const char* name;
  std::int32_t range;
  const char* list;
  int page_count;
  std::vector<int> expected;
  std::size_t warnings;
};

// Parses the list once, ahead of the page loop, so a bad item warns once and not once per page.
// The result is ascending and holds a page at most once, whatever the list repeats.
std::vector<int> Stamped(std::int32_t range, const char* list, int count, std::vector<std::string>& warnings) {
  const TtwWatermarkPageList pages(list, &warnings);
  std::vector<int> out;
  for (int n = 1; n <= count; ++n)
    if (twWatermarkPageSelected(range, pages, n, count)) out.push_back(n);
  return out;
}

TEST(WatermarkPages, RangesAndListsSelectTheirPages) {
  // A lone number outside the job's possible pages is dropped with a warning, while a range is cut
  // to the job silently: "0" warns, but "0-2" gives 1 and 2. A malformed item is dropped whole, so
  // "2a" does not count as 2 and "1-2-3" costs one warning. An unknown range value selects
  // nothing, even beside the valid list "1-".
  const PageCase cases[] = {
      {"all", wprAll, "", 3, {1, 2, 3}, 0},
      {"even", wprEven, "", 5, {2, 4}, 0},
      {"odd", wprOdd, "", 5, {1, 3, 5}, 0},
      {"first", wprFirst, "", 3, {1}, 0},
      {"last of five", wprLast, "", 5, {5}, 0},
      {"custom list", wprCustom, "2,4-5", 6, {2, 4, 5}, 0},
      {"blanks separate too", wprCustom, "1 3", 4, {1, 3}, 0},
      {"quotes group", wprCustom, "\"2-3\",5", 5, {2, 3, 5}, 0},
      {"trailing hyphen: to the end", wprCustom, "1-", 3, {1, 2, 3}, 0},
      {"from 2 on", wprCustom, "2-", 4, {2, 3, 4}, 0},
      {"empty list", wprCustom, "", 3, {}, 0},
      {"empty items", wprCustom, ",,3,, ,", 3, {3}, 0},
      {"letter item skipped", wprCustom, "1,2a,3", 3, {1, 3}, 1},
      {"hostile items", wprCustom, "0,-3,a,99999999999", 3, {}, 4},
      {"range from 0 starts at 1", wprCustom, "0-2", 3, {1, 2}, 0},
      {"huge end reaches the end", wprCustom, "2-99999999999", 3, {2, 3}, 0},
      {"reversed range", wprCustom, "3-1", 3, {}, 1},
      {"two hyphens", wprCustom, "1-2-3", 3, {}, 1},
      {"unknown range value", 9, "1-", 3, {}, 0},
      {"negative range value", -1, "1-", 3, {}, 0},
  };
  for (const auto& c : cases) {
    // Fresh for each row, since the count below must not include warnings of earlier rows.
    std::vector<std::string> warnings;
    EXPECT_EQ(Stamped(c.range, c.list, c.page_count, warnings), c.expected) << c.name;
    EXPECT_EQ(warnings.size(), c.warnings) << c.name;
  }
}

TEST(WatermarkPages, NoPageZeroOrBeyondTheJob) {
  const TtwWatermarkPageList none;
  EXPECT_FALSE(twWatermarkPageSelected(wprAll, none, 0, 3));
  // With no pages, page 0 equals the page count, so a bare "is it the last page" comparison would
  // wrongly accept it.
  EXPECT_FALSE(twWatermarkPageSelected(wprLast, none, 0, 0));
}

TEST(WatermarkAngles, BroughtIntoOneTurn) {
  // A C++ remainder keeps the sign of its dividend, so negative angles need one more turn: -725
  // leaves -5, which becomes 355. For 1000000000 the remainder is 280, and its negative gives 360
  // - 280 = 80.
  const std::pair<std::int64_t, int> cases[] = {
      {0, 0},       {45, 45},   {-30, 330},         {725, 5},           {360, 0},
      {-360, 0},    {-725, 355}, {1000000000, 280}, {-1000000000, 80},
      {std::numeric_limits<std::int32_t>::min(), 232},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(twNormalizeWatermarkAngle(in), out) << in;
}

// Unknown values fall back to Start. The two mappings differ in their range: 4 still means Centre
// for a picture.
TEST(WatermarkAnchors, TextAndImageValues) {
  EXPECT_EQ(twTextAnchor(1), TtwStampAnchor::Centre);
  EXPECT_EQ(twTextAnchor(2), TtwStampAnchor::End);
  EXPECT_EQ(twTextAnchor(3), TtwStampAnchor::Start);
  EXPECT_EQ(twTextAnchor(99), TtwStampAnchor::Start);
  EXPECT_EQ(twImageAnchor(3), TtwStampAnchor::Start);
  EXPECT_EQ(twImageAnchor(4), TtwStampAnchor::Centre);
  EXPECT_EQ(twImageAnchor(-2), TtwStampAnchor::Start);
}

constexpr double kW = 800, kH = 1000, kTextW = 200, kTextH = 50;

// The four edges are those of the upright box around the item after turning, with y growing down
// the page.
struct PlaceCase {
  const char* name;
  int angle;
  TtwStampAnchor horiz, vert;
  bool text;
  double left, top, right, bottom;  // NaN: not checked
};

TEST(WatermarkPlacement, TurnedBoxesSitAgainstTheirAnchors) {
  using A = TtwStampAnchor;
  const double n = std::nan("");
  const double s45 = std::sqrt(0.5);
  // A turned box is w × cos a + h × sin a wide and w × sin a + h × cos a high. At 45 degrees both
  // come to (200 + 50) × 0.7071, about 176.8.
  const double bw = (kTextW + kTextH) * s45;  // width and height of the box turned by 45
  // End differs by kind: text stops one unit short of the page edge, a picture reaches it.
  // Unturned, the text spans 599 to 799 across and the picture 600 to 800. A quarter turn swaps
  // the sides, so text at 270 is 50 wide and 200 high.
  const PlaceCase cases[] = {
      {"text left top 0", 0, A::Start, A::Start, true, 0, 0, kTextW, kTextH},
      {"text right bottom 0", 0, A::End, A::End, true, kW - 1 - kTextW, kH - 1 - kTextH, kW - 1, kH - 1},
      {"text centre 0", 0, A::Centre, A::Centre, true, 300, 475, 500, 525},
      {"text left top 45", 45, A::Start, A::Start, true, 0, 0, bw, bw},
      {"text right bottom 45", 45, A::End, A::End, true, kW - 1 - bw, kH - 1 - bw, kW - 1, kH - 1},
      {"text centre 45", 45, A::Centre, A::Centre, true, 400 - bw / 2, 500 - bw / 2, 400 + bw / 2, 500 + bw / 2},
      {"text left top 330", 330, A::Start, A::Start, true, 0, 0, n, n},
      {"text right bottom 180", 180, A::End, A::End, true, kW - 1 - kTextW, kH - 1 - kTextH, kW - 1, kH - 1},
      {"text left bottom 270", 270, A::Start, A::End, true, 0, kH - 1 - kTextW, kTextH, kH - 1},
      {"image left top 0", 0, A::Start, A::Start, false, 0, 0, kTextW, kTextH},
      {"image right bottom 0", 0, A::End, A::End, false, kW - kTextW, kH - kTextH, kW, kH},
      {"image right bottom 45", 45, A::End, A::End, false, kW - bw, kH - bw, kW, kH},
      {"image centre 90", 90, A::Centre, A::Centre, false, 400 - 25, 500 - 100, 400 + 25, 500 + 100},
  };
  for (const auto& c : cases) {
    // The offsets are left at their defaults, which must be zero for the expected edges to hold.
    TtwStampRequest r;
    r.PageWidth = kW;
    r.PageHeight = kH;
    r.Width = kTextW;
    r.Height = kTextH;
    r.Angle = c.angle;
    r.Horiz = c.horiz;
    r.Vert = c.vert;
    r.Text = c.text;
    const TtwStampPlacement p = twPlaceStamp(r);
    // A comparison with NaN is never true, so an unchecked edge has to be skipped or EXPECT_NEAR
    // would fail.
    if (!std::isnan(c.left)) {
      EXPECT_NEAR(p.Left, c.left, 1e-6) << c.name;
    }
    if (!std::isnan(c.top)) {
      EXPECT_NEAR(p.Top, c.top, 1e-6) << c.name;
    }
    if (!std::isnan(c.right)) {
      EXPECT_NEAR(p.Right, c.right, 1e-6) << c.name;
    }
    if (!std::isnan(c.bottom)) {
      EXPECT_NEAR(p.Bottom, c.bottom, 1e-6) << c.name;
    }
    // The reference corner is the box's top-left corner turned.
    double cx = 0, cy = 0;
    // Goes half the width and half the height along the turned axes. For centred text at angle 0
    // that is 300 + 100 and 475 + 25, the page centre.
    twTurnedPoint(p.X, p.Y, c.angle, kTextW / 2, kTextH / 2, cx, cy);
    EXPECT_NEAR(cx, p.CentreX, 1e-6) << c.name;
    EXPECT_NEAR(cy, p.CentreY, 1e-6) << c.name;
  }
}

// A counter-clockwise turn lifts the far end of the text by 200 × 0.7071, about 141.4. The
// reference point must start that far down for the highest corner to touch the page top.
TEST(WatermarkPlacement, TextAtFortyFiveStartsWhereTheRulesSay) {
  // Left/top at 45 degrees: the reference point lowered by w × sin a.
  TtwStampRequest r{kW, kH, kTextW, kTextH, 45, TtwStampAnchor::Start, TtwStampAnchor::Start, 0, 0, true};
  const auto p = twPlaceStamp(r);
  EXPECT_NEAR(p.X, 0, 1e-9);
  EXPECT_NEAR(p.Y, kTextW * std::sqrt(0.5), 1e-9);
}

TEST(WatermarkPlacement, OffsetsMoveTextAlongThePageAndPicturesAlongTheirAxes) {
  TtwStampRequest r{kW, kH, kTextW, kTextH, 90, TtwStampAnchor::Centre, TtwStampAnchor::Centre, 30, 10, true};
  // The same stamp without offsets; subtracting it leaves only the movement the offsets cause.
  const auto base = [&] {
    auto q = r;
    q.OffsetX = q.OffsetY = 0;
    return twPlaceStamp(q);
  }();
  auto p = twPlaceStamp(r);
  EXPECT_NEAR(p.CentreX - base.CentreX, 30, 1e-9);
  EXPECT_NEAR(p.CentreY - base.CentreY, 10, 1e-9);
  // The same offsets now follow the picture's axes. Its downward axis points right on the page, so
  // the 10 moves it right and the 30 moves it up.
  r.Text = false;
  auto ibase = r;
  ibase.OffsetX = ibase.OffsetY = 0;
  const auto i0 = twPlaceStamp(ibase);
  p = twPlaceStamp(r);
  // Turned by 90 counter-clockwise: the picture's x axis points up the page.
  EXPECT_NEAR(p.CentreX - i0.CentreX, 10, 1e-9);
  EXPECT_NEAR(p.CentreY - i0.CentreY, -30, 1e-9);
}

TEST(WatermarkPlacement, TextWiderThanThePageStartsAtItsNearEdge) {
  // End alignment alone would put the start at 799 - 3000 = -2201 and lose the beginning of the
  // text, so it is held at 0. Centring has no such limit.
  TtwStampRequest r{kW, kH, 3000, kTextH, 0, TtwStampAnchor::End, TtwStampAnchor::Start, 0, 0, true};
  EXPECT_EQ(twPlaceStamp(r).X, 0);
  r.Horiz = TtwStampAnchor::Centre;
  EXPECT_LT(twPlaceStamp(r).X, 0);  // centred: both ends cut by the page edges
}

TEST(WatermarkPlacement, NonNumbersCountAsZero) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  TtwStampRequest r{kW, kH, nan, inf, 30, TtwStampAnchor::Centre, TtwStampAnchor::End, nan, -inf, false};
  const auto p = twPlaceStamp(r);
  for (double v : {p.X, p.Y, p.Left, p.Top, p.Right, p.Bottom, p.CentreX, p.CentreY})
    EXPECT_TRUE(std::isfinite(v));
  // At 30 degrees both picture offsets would contribute to x, so a centre of exactly 400 shows
  // that NaN and minus infinity were each taken as zero.
  EXPECT_NEAR(p.CentreX, kW / 2, 1e-9);
}

struct BoxCase {
  const char* name;
  double width, height;
  bool aspect, cover;
  int pw, ph;
  double ew, eh;
};

// With aspect, the picture is scaled by the smaller of the two side ratios: 40 x 20 in a 100 x 100
// box grows by 2.5 to 100 x 50. Cover replaces the given box with the page first, so a square
// picture becomes 800 x 800. A box with a zero, negative or NaN side gives 0 x 0, not a partial
// size.
TEST(WatermarkImageBox, SizeByAspectAndCover) {
  const double nan = std::nan("");
  const BoxCase cases[] = {
      {"aspect: wide box, square picture", 200, 100, true, false, 50, 50, 100, 100},
      {"aspect: tall box, square picture", 100, 200, true, false, 50, 50, 100, 100},
      {"aspect: wide picture in a square box", 100, 100, true, false, 40, 20, 100, 50},
      {"no aspect keeps the box", 200, 100, false, false, 50, 50, 200, 100},
      {"cover takes the page", 200, 100, false, true, 50, 50, kW, kH},
      {"cover with aspect fits the page", 200, 100, true, true, 100, 100, kW, kW},
      {"picture without height counts square", 200, 100, true, false, 10, 0, 100, 100},
      {"no area", 0, 100, false, false, 10, 10, 0, 0},
      {"negative", -20, 100, false, false, 10, 10, 0, 0},
      {"not a number", nan, 100, true, false, 10, 10, 0, 0},
  };
  for (const auto& c : cases) {
    const auto b = twWatermarkImageBox(kW, kH, c.width, c.height, c.aspect, c.cover, c.pw, c.ph);
    EXPECT_EQ(b.Width, c.ew) << c.name;
    EXPECT_EQ(b.Height, c.eh) << c.name;
  }
}

}  // namespace
}  // namespace qp::frontend

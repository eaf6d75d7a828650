// The drawing surface on its own: sizes, the pixel-exact clip, hatches,
// one-pixel pens and their dashes, pictures, the mix layer.
#include "platform/graphics/surface.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.hpp"

namespace qp::platform::graphics {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

std::string text(const Surface& s) {
  std::string out;
  for (int y = 0; y < s.height(); ++y) {
    for (std::uint32_t px : s.row(y)) {
      switch (px & 0xFFFFFF) {
        case kWhite: out.push_back('.'); break;
        case kRed: out.push_back('r'); break;
        case kBlue: out.push_back('b'); break;
        case 0: out.push_back('#'); break;
        default: out.push_back('?'); break;
      }
    }
    out.push_back('\n');
  }
  return out;
}

Surface blank(int w, int h) {
  Surface s(w, h, false);
  s.clear(kWhite);
  return s;
}

Figure square(double l, double t, double r, double b) { return {{{l, t}, {r, t}, {r, b}, {l, b}}, true}; }

TEST(Surface, RefusesSizesWithoutPixelsOrBeyondTheLimit) {
  EXPECT_THROW(Surface(0, 10, true), OverLimit);
  EXPECT_THROW(Surface(10, -1, true), OverLimit);
  EXPECT_THROW(Surface(200000, 10, true), OverLimit);
  Surface s(3, 2, true);
  EXPECT_EQ(s.row(1).size(), 3u);
  EXPECT_TRUE(s.row(2).empty());
}

TEST(Surface, ClipOfRectanglesAndAPathIsPixelExact) {
  Surface s = blank(6, 4);
  Clip c;
  c.rects = std::vector<Rect>{{0, 0, 2, 4}, {4.4, 0, 5.6, 4}};  // rounded to whole pixels
  c.paths.push_back({{square(0, 1, 6, 3)}, FillRule::alternate});
  s.set_clip(c);
  s.fill({square(0, 0, 6, 4)}, FillRule::winding, Paint{kRed});
  EXPECT_EQ(text(s), "......\nrr..rr\nrr..rr\n......\n");
  s.set_clip({});
  s.fill({square(2, 0, 3, 1)}, FillRule::winding, Paint{kBlue});
  EXPECT_EQ(text(s), "..b...\nrr..rr\nrr..rr\n......\n");
}

TEST(Surface, HatchFollowsTheBrushOrigin) {
  Surface s = blank(8, 4);
  Paint p{kRed, Hatch::vertical, kBlue, nullptr, {-2, 0}};  // the line at column 4 of the cell, moved to 2
  s.fill({square(0, 0, 8, 2)}, FillRule::winding, p);
  EXPECT_EQ(text(s), "bbrbbbbb\nbbrbbbbb\n........\n........\n");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(hatch_pixel(Hatch::forward_diagonal, i, i + 8), true);
}

TEST(Surface, OnePixelPenCountsDashesInPixelsAndFillsGapsWhenOpaque) {
  Surface s = blank(10, 2);
  Pen pen;
  pen.color = kRed;
  pen.dashes = {3, 2};
  s.stroke({{{{0, 0}, {10, 0}}, false}}, pen);
  pen.gap_color = kBlue;
  s.stroke({{{{0, 1}, {9, 1}}, false}}, pen);
  EXPECT_EQ(text(s), "rrr..rrr..\nrrrbbrrrb.\n");
  // A line from far off the surface keeps its place in the pattern.
  Surface far = blank(10, 1);
  pen.gap_color.reset();
  far.stroke({{{{-999999, 0}, {1e8, 0}}, false}}, pen);
  EXPECT_EQ(text(far), ".rrr..rrr.\n");  // pixel 0 is step 999999 of the pattern 3 + 2
}

TEST(Surface, PictureByNearestPixelOnAParallelogram) {
  Surface s = blank(4, 4);
  Image img{2, 1, {0xFFFF0000, 0xFF0000FF}};
  // Turned a quarter: the picture's top row runs down the page.
  s.draw_image(img, {2, 0}, {2, 4}, {0, 0}, false);
  EXPECT_EQ(text(s), "rr..\nrr..\nbb..\nbb..\n");
}

TEST(Surface, MixLayerHandsOverOnlyTheCoveredPixels) {
  Surface s = blank(4, 1);
  s.fill({square(0, 0, 2, 1)}, FillRule::winding, Paint{kRed});
  s.begin_mix();
  s.fill({square(1, 0, 3, 1)}, FillRule::winding, Paint{kBlue});
  s.end_mix([](int, int, std::uint32_t drawn, std::uint32_t below) { return drawn ^ below; });
  // red ^ blue is magenta (shown '?'), white ^ blue is yellow.
  const auto row = s.row(0);
  EXPECT_EQ(row[0] & 0xFFFFFF, kRed);
  EXPECT_EQ(row[1] & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(row[2] & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(row[3] & 0xFFFFFF, kWhite);
}

TEST(Surface, FarCoordinatesAreCutToTheSurfaceFirst) {
  // Beyond cairo's fixed point: the figures are cut before cairo sees them.
  Surface s = blank(4, 2);
  s.fill({square(-5e8, -5e8, 5e8, 1)}, FillRule::alternate, Paint{kRed});
  Pen wide;
  wide.cosmetic = false;
  wide.width = 1;
  wide.color = kBlue;
  s.stroke({{{{-7e8, 1}, {9e8, 1}}, false}}, wide);
  Clip c;
  c.paths.push_back({{{{{-9e8, -9e8}, {2, -9e8}, {2, 9e8}, {-9e8, 9e8}}, true}}, FillRule::winding});
  s.set_clip(c);
  s.draw_image(Image{1, 1, {0xFF000000}}, {-8e8, -8e8}, {8e8, -8e8}, {-8e8, 8e8}, false);
  EXPECT_EQ(text(s), "##rr\n##bb\n");
}

TEST(Surface, NonsenseCoordinatesDrawNothingAndDoNotFail) {
  Surface s = blank(4, 2);
  const double inf = std::numeric_limits<double>::infinity();
  s.fill({{{{0, 0}, {inf, 0}, {1e300, 1e300}}, true}}, FillRule::winding, Paint{kRed});
  s.stroke({{{{-1e12, 0}, {1e12, 1}}, false}}, Pen{});
  s.draw_image(Image{1, 1, {0xFF000000}}, {0, 0}, {0, 0}, {0, 0}, false);
  s.draw_image(Image{5, 5, {}}, {0, 0}, {1, 0}, {0, 1}, false);  // fewer pixels than the size says
  s.gradient_rect({{0, 0}}, {{inf, 2}}, true);
  EXPECT_EQ(s.row(1).size(), 4u);
}

}  // namespace
}  // namespace qp::platform::graphics

// The pixels a colour-key mask hides carry the picture's own colours, so a
// viewer that smooths the masked picture shows no fringe of the key colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/twBitmap.hpp"
#include "pdf/twPDFImageXObject.hpp"

namespace qp {
namespace {

constexpr TColor K = 0xFF00FF;  // the key
constexpr TColor A = 0x000000, B = 0x123456, C = 0xFFFFFF;

struct FillCase {
  const char* name;
  int width;
  std::vector<TColor> before, after;  // rows top-down
};

class FillUnderKey : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillUnderKey, HiddenPixelsTakeTheirNeighboursColours) {
  const auto& c = GetParam();
  const int height = static_cast<int>(c.before.size()) / c.width;
  TBitmap bmp(c.width, height);
  for (int i = 0; i < c.width * height; ++i) bmp.SetPixel(i % c.width, i / c.width, c.before[static_cast<std::size_t>(i)]);
  FillUnderColorKey(bmp, K);
  std::vector<TColor> got(bmp.Pixels().begin(), bmp.Pixels().end());
  EXPECT_EQ(got, c.after);
  // The mask is made before the fill: the key must not survive it.
  for (TColor p : got) EXPECT_NE(p, K);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FillUnderKey,
    ::testing::Values(FillCase{"LeadingTakesFirstShown", 4, {K, K, A, B}, {A, A, A, B}},
                      FillCase{"AfterTakesLastShown", 5, {A, K, K, B, K}, {A, A, A, B, B}},
                      FillCase{"HiddenRowTakesRowAbove", 2, {A, B, K, K, C, K}, {A, B, A, B, C, C}},
                      FillCase{"LeadingHiddenRowsTakeRowBelow", 2, {K, K, K, K, B, C}, {B, C, B, C, B, C}},
                      FillCase{"NoKeyUnchanged", 3, {A, B, C}, {A, B, C}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FillUnderKeyAll, AllHiddenStaysHidden) {
  // Nothing is shown: there is no colour to take; the mask hides it all.
  TBitmap bmp(3, 2);
  bmp.Fill(K);
  FillUnderColorKey(bmp, K);
  for (TColor p : bmp.Pixels()) EXPECT_EQ(p, K);
}

}  // namespace
}  // namespace qp

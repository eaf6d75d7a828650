/*
 * Checks how metafile logical coordinates become page pixels. Each test builds an MfpTransform,
 * picks a map mode, sets extents, origins or a world matrix where it needs them, and compares
 * to_page with a point worked out by hand. The mode is set before the extents because it decides
 * whether they are accepted.
 */
#include "engine/metafile_transform.hpp"

#include <gtest/gtest.h>

namespace qp::mfp {
namespace {

// A 96-dpi reference device: 1920 x 1080 px on 508 x 285.75 mm.
MfpTransform screen() { return MfpTransform(MfpDevice{1920, 1080, 508, 285.75}, 1, 1); }

struct FixedModeCase {
  std::uint32_t mode;
  double units_per_10mm;
};

TEST(MfpTransform, FixedModesScaleTenMillimetresToTheirPixelsWithYUp) {
  // Ten millimetres are 10 * 1920 / 508 = 37.795 pixels across, and 10 * 1080 / 285.75 gives the
  // same figure down.
  const FixedModeCase cases[] = {
      {2, 100}, {3, 1000}, {4, 100 / 2.54}, {5, 1000 / 2.54}, {6, 14400 / 25.4}};
  for (const auto& c : cases) {
    MfpTransform t = screen();
    t.set_map_mode(c.mode);
    MfpPoint p = t.to_page(c.units_per_10mm, c.units_per_10mm);
    EXPECT_NEAR(p.x, 37.795, 0.01) << c.mode;
    EXPECT_NEAR(p.y, -37.795, 0.01) << c.mode;
  }
}

TEST(MfpTransform, FixedModesIgnoreExtentsAndTextModeResetsThem) {
  MfpTransform t = screen();
  t.set_map_mode(3);
  EXPECT_FALSE(t.set_window_ext(5, 5));
  t.set_map_mode(8);
  EXPECT_TRUE(t.set_window_ext(10, 10));
  EXPECT_TRUE(t.set_viewport_ext(20, 40));
  EXPECT_EQ(t.to_page(1, 1), (MfpPoint{2, 4}));
  t.set_map_mode(1);
  EXPECT_EQ(t.to_page(1, 1), (MfpPoint{1, 1}));
}

TEST(MfpTransform, IsotropicKeepsSquaresSquare) {
  MfpTransform t = screen();
  t.set_map_mode(7);
  t.set_window_ext(1000, 1000);
  t.set_viewport_ext(800, 600);
  // The axis ratios are 0.8 and 0.6; the smaller one serves both axes, so 1000 maps to 600.
  MfpPoint p = t.to_page(1000, 1000);
  EXPECT_DOUBLE_EQ(p.x, 600);
  EXPECT_DOUBLE_EQ(p.y, 600);
}

TEST(MfpTransform, ZeroExtentsAndDenominatorsAreRefused) {
  MfpTransform t = screen();
  t.set_map_mode(8);
  EXPECT_FALSE(t.set_window_ext(0, 10));
  EXPECT_FALSE(t.set_viewport_ext(10, 0));
  EXPECT_FALSE(t.scale_window_ext(1, 0, 1, 1));
  EXPECT_FALSE(t.scale_viewport_ext(0, 1, 1, 1));
  // The refused calls left the extents as they were, so the mapping is still one to one.
  EXPECT_EQ(t.to_page(3, 4), (MfpPoint{3, 4}));
}

TEST(MfpTransform, OriginsWorldTransformAndDeviceScaleCombine) {
  MfpTransform t(MfpDevice{}, 0.5, 0.5);  // a 192-dpi device on a 96-dpi page
  t.set_map_mode(8);
  t.set_window_org(100, 100);
  t.set_viewport_org(10, 20);
  t.set_window_ext(1, 1);
  t.set_viewport_ext(2, 2);
  t.set_world(MfpXForm{1, 0, 0, 1, 5, 5});
  // ((x + 5 - 100) * 2 + 10) / 2
  EXPECT_EQ(t.to_page(100, 100), (MfpPoint{10, 15}));
  t.modify_world(MfpXForm{2, 0, 0, 2, 0, 0}, 2);  // scale first, then translate
  // x is ((50 * 2 + 5 - 100) * 2 + 10) / 2 = 10; y has 20 in place of 10 and gives 15.
  EXPECT_EQ(t.to_page(50, 50), (MfpPoint{10, 15}));
  t.modify_world({}, 1);
  EXPECT_EQ(t.world(), MfpXForm{});
}

}  // namespace
}  // namespace qp::mfp

// The metafile processor's device-context handling: mapping modes, objects,
// saved states and clipping.
#include "engine/twMetafileProcessor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/mfp_play.hpp"

namespace qp {
namespace {

namespace emf = platform::emf;
using test::MfpPlay;
using test::metafile;

// Checks the state the processor keeps while it plays: mapping, selected objects, clip and the
// stack of saved states. Each test records calls on a canvas, or lists raw records where it needs
// exact object numbers, plays them through MfpPlay and reads the state back from the items. Shapes
// reveal the mapping, pen and brush, while clip items reveal the clip after each change. Order
// matters throughout, since a record acts on the state left by those before it.
struct MapModeCase {
  std::uint32_t mode;
  std::int32_t ten_mm;  // logical units in 10 mm
};

// The lower edge is recorded at a negative y because y grows upwards in these modes; a positive
// result shows that the axis was flipped. At 96 dpi, 10 mm is 10 / 25.4 * 96, about 37.8 pixels.
TEST(MetafileProcessor, EveryMappingModeScalesAsGdiWithTheYAxisUp) {
  // The counts are rounded to whole units: 10 mm is 39.37 hundredths of an inch, or 566.9 twips at
  // 1440 to the inch.
  const MapModeCase cases[] = {{emf::MM_LOMETRIC, 100}, {emf::MM_HIMETRIC, 1000},
                               {emf::MM_LOENGLISH, 39}, {emf::MM_HIENGLISH, 394},
                               {emf::MM_TWIPS, 567}};
  for (const auto& c : cases) {
    emf::MetafileCanvas canvas;  // 96-dpi reference device
    canvas.set_map_mode(c.mode);
    canvas.rectangle({0, 0, c.ten_mm, -c.ten_mm});
    MfpPlay p;
    p.play(canvas.finish());
    auto shapes = p.all<TtwShapeItem>();
    ASSERT_EQ(shapes.size(), 1u) << c.mode;
    // The tolerance has to cover that rounding: 39 hundredths of an inch give 37.44 pixels, 0.36
    // short.
    EXPECT_NEAR(shapes[0]->Points[1].X, 37.8, 0.4) << c.mode;
    EXPECT_NEAR(shapes[0]->Points[1].Y, 37.8, 0.4) << c.mode;
  }
}

// Isotropic mode shrinks the wider side of the 800 x 600 viewport to 600, so 1000 units map to 600
// on both axes. Extents left over after the return to text mode would show as 6 instead of 10 in
// the second rectangle.
TEST(MetafileProcessor, IsotropicModeStaysSquareAndTextModeResetsTheMapping) {
  emf::MetafileCanvas canvas;
  canvas.set_map_mode(emf::MM_ISOTROPIC);
  canvas.set_window_ext({1000, 1000});
  canvas.set_viewport_ext({800, 600});
  canvas.rectangle({0, 0, 1000, 1000});
  canvas.set_map_mode(emf::MM_ANISOTROPIC);
  canvas.set_window_org({50, 50});
  canvas.set_map_mode(emf::MM_TEXT);
  // Sets the origin of 50 back explicitly, so the second rectangle tests the scale alone.
  canvas.set_window_org({0, 0});
  canvas.rectangle({0, 0, 10, 10});
  MfpPlay p;
  p.play(canvas.finish());
  auto shapes = p.all<TtwShapeItem>();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_DOUBLE_EQ(shapes[0]->Points[1].X, 600);
  EXPECT_DOUBLE_EQ(shapes[0]->Points[1].Y, 600);
  EXPECT_DOUBLE_EQ(shapes[1]->Points[1].X, 10);
}

// The offset is added to the mapped points: (1, 2) played at (100, 200) gives (101, 202).
TEST(MetafileProcessor, PlayOffsetMovesEveryItem) {
  emf::MetafileCanvas canvas;
  canvas.rectangle({1, 2, 3, 4});
  MfpPlay p;
  p.play(canvas.finish(), 100, 200);
  auto shapes = p.all<TtwShapeItem>();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0]->Points[0], (TtwPoint{101, 202}));
}

// Stock objects are selected without being created. A null pen appears as the clear style, a null
// brush as no brush object at all, so code that reads Brush has to allow for null. The second pair
// shows that selecting real stock objects ends both states.
TEST(MetafileProcessor, StockNullPenAndNullBrushGiveClearShapes) {
  emf::MetafileCanvas canvas;
  canvas.select_object(emf::NULL_PEN);
  canvas.select_object(emf::NULL_BRUSH);
  canvas.rectangle({0, 0, 10, 10});
  canvas.select_object(emf::BLACK_PEN);
  canvas.select_object(emf::GRAY_BRUSH);
  canvas.rectangle({0, 0, 10, 10});
  MfpPlay p;
  p.play(canvas.finish());
  auto s = p.all<TtwShapeItem>();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->Pen.Style, TPenStyle::psClear);
  EXPECT_EQ(s[0]->Brush, nullptr);
  EXPECT_EQ(s[1]->Pen.Style, TPenStyle::psSolid);
  ASSERT_NE(s[1]->Brush, nullptr);
  EXPECT_EQ(s[1]->Brush->Color, 0x808080u);
}

TEST(MetafileProcessor, ObjectsKeepTheirRecordedIndices) {
  // A pen created under index 5 into an empty table, then selected by that index;
  // index 0 is refused without harm.
  auto emf_bytes = metafile({
      emf::CreatePenRecord{5, {emf::PS_SOLID, 1, 0x0000FF}},
      emf::CreatePenRecord{0, {emf::PS_SOLID, 1, 0x00FF00}},
      emf::ValueRecord{emf::EMR_SELECTOBJECT, 0},
      emf::ValueRecord{emf::EMR_SELECTOBJECT, 5},
      emf::ValueRecord{emf::EMR_DELETEOBJECT, 0},
      emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 5, 5}},
      emf::ValueRecord{emf::EMR_DELETEOBJECT, 5},
      emf::ValueRecord{emf::EMR_SELECTOBJECT, 5},  // deleted: the pen stays
      emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 5, 5}},
  });
  MfpPlay p;
  EXPECT_TRUE(p.play(emf_bytes));
  auto s = p.all<TtwShapeItem>();
  ASSERT_EQ(s.size(), 2u);
  // If the pen under index 0 had been stored and selected, this would be 0x00FF00.
  EXPECT_EQ(s[0]->Pen.Color, 0x0000FFu);
  // Same colour after the delete: selecting an empty slot leaves the current pen in place.
  EXPECT_EQ(s[1]->Pen.Color, 0x0000FFu);
}

// The viewport is three times the window, so a width of 4 becomes 12 and the line's end moves from
// (10, 10) to (30, 30).
TEST(MetafileProcessor, GeometricPenWidthsFollowTheMapping) {
  auto emf_bytes = metafile({
      emf::ValueRecord{emf::EMR_SETMAPMODE, emf::MM_ANISOTROPIC},
      emf::PointRecord{emf::EMR_SETWINDOWEXTEX, {10, 10}},
      emf::PointRecord{emf::EMR_SETVIEWPORTEXTEX, {30, 30}},
      emf::CreatePenRecord{1, {emf::PS_SOLID, 4, 0}},
      emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
      emf::PointRecord{emf::EMR_LINETO, {10, 10}},
  });
  MfpPlay p;
  p.play(emf_bytes);
  auto s = p.all<TtwShapeItem>();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]->Pen.Width, 12);
  EXPECT_EQ(s[0]->Points[1], (TtwPoint{30, 30}));
}

// An index past the end gives an empty list, so a missing clip fails the comparison instead of
// reading out of bounds.
std::vector<TRect> clip_rects(MfpPlay& p, std::size_t i) {
  auto clips = p.all<TtwClipItem>();
  if (i >= clips.size()) return {};
  return clips[i]->Rects;
}

// The rectangles stay separate in the item instead of being merged into one bounding box, which
// would wrongly include the area right of x = 100 in the upper half.
TEST(MetafileProcessor, ClipRegionOfSeveralRectanglesIsTheirUnion) {
  emf::MetafileCanvas canvas;
  canvas.select_clip_region({{0, 0, 100, 50}, {0, 50, 200, 100}}, emf::RGN_COPY);
  MfpPlay p;
  p.play(canvas.finish());
  auto clips = p.all<TtwClipItem>();
  // At least one, not exactly one, because the end of the play adds an item that lifts the clip.
  ASSERT_GE(clips.size(), 1u);
  EXPECT_EQ(clips[0]->Kind, 0);
  EXPECT_EQ(clips[0]->Rects, (std::vector<TRect>{{0, 0, 100, 50}, {0, 50, 200, 100}}));
  EXPECT_EQ(clips[0]->Count, 2);
  EXPECT_EQ(clips.back()->Kind, 1);  // the end of the metafile leaves no clip behind
}

// Each of the five calls gives one item holding the resulting clip, not the operation: the second
// has the overlap 50 to 100, the fourth what is left after 200 to 250 is cut away.
TEST(MetafileProcessor, IntersectClipRectNarrowsTheClipAndCopyReplacesIt) {
  emf::MetafileCanvas canvas;
  canvas.intersect_clip_rect({0, 0, 100, 100});
  canvas.intersect_clip_rect({50, 50, 150, 150});
  canvas.select_clip_region({{200, 200, 300, 300}}, emf::RGN_COPY);
  canvas.exclude_clip_rect({200, 200, 250, 300});
  // Copying an empty region removes the clip. Since none is then active, the end of the metafile
  // adds no sixth item.
  canvas.select_clip_region({}, emf::RGN_COPY);
  MfpPlay p;
  p.play(canvas.finish());
  auto clips = p.all<TtwClipItem>();
  ASSERT_EQ(clips.size(), 5u);
  EXPECT_EQ(clip_rects(p, 0), (std::vector<TRect>{{0, 0, 100, 100}}));
  EXPECT_EQ(clip_rects(p, 1), (std::vector<TRect>{{50, 50, 100, 100}}));
  EXPECT_EQ(clip_rects(p, 2), (std::vector<TRect>{{200, 200, 300, 300}}));
  EXPECT_EQ(clip_rects(p, 3), (std::vector<TRect>{{250, 200, 300, 300}}));
  EXPECT_EQ(clips[4]->Kind, 1);
  // All are marked as a copy, even those recorded as an intersection or exclusion, because the
  // rectangles are already the final result.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(clips[i]->Mode, int(emf::RGN_COPY));
}

// Each case draws a single rectangle, last, and its pen colour tells which state was current by
// then.
struct SavedStateCase {
  const char* name;
  std::vector<emf::Record> records;
  TColor second_pen;  // the colour of the rectangle drawn last
};

// Negative numbers count back from the newest saved state, positive ones from the oldest.
// Restoring a state also removes it and the newer ones from the stack.
TEST(MetafileProcessor, SaveAndRestoreDcKeepWhatGdiKeeps) {
  // Cases give each pen a colour equal to its index, so the colour found names the pen that was
  // selected.
  auto pen = [](std::uint32_t h, TColor c) { return emf::CreatePenRecord{h, {emf::PS_SOLID, 1, c}}; };
  auto select = [](std::uint32_t h) { return emf::ValueRecord{emf::EMR_SELECTOBJECT, h}; };
  auto save = emf::NoArgRecord{emf::EMR_SAVEDC};
  // The record stores the number unsigned; the cast turns -1 into 0xFFFFFFFF, which the processor
  // has to read as signed again.
  auto restore = [](std::int32_t n) { return emf::ValueRecord{emf::EMR_RESTOREDC, static_cast<std::uint32_t>(n)}; };
  auto rect = emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 5, 5}};
  // After two saves the stack holds pens 1 and 2 while pen 3 is selected. Restoring -1 gives pen 2
  // and leaves pen 1 stored, so a second -1 gives pen 1. Restoring -2 gives pen 1 and empties the
  // stack, so the -1 after it finds nothing and pen 1 stays. In the last case numbers 5 and 0
  // match no saved state, and pen 2 remains.
  const SavedStateCase cases[] = {
      {"restore -1 after two saves restores the second",
       {pen(1, 1), pen(2, 2), pen(3, 3), select(1), save, select(2), save, select(3), restore(-1), rect},
       2},
      {"the first state stays stored",
       {pen(1, 1), pen(2, 2), pen(3, 3), select(1), save, select(2), save, select(3), restore(-1),
        restore(-1), rect},
       1},
      {"restore -2 drops the newer state too",
       {pen(1, 1), pen(2, 2), pen(3, 3), select(1), save, select(2), save, select(3), restore(-2),
        restore(-1), rect},
       1},
      {"a positive number is absolute",
       {pen(1, 1), pen(2, 2), pen(3, 3), select(1), save, select(2), save, select(3), restore(1), rect},
       1},
      {"a state that is not stored changes nothing",
       {pen(1, 1), pen(2, 2), select(1), save, select(2), restore(5), restore(0), rect},
       2},
  };
  for (const auto& c : cases) {
    MfpPlay p;
    p.play(metafile(c.records));
    auto s = p.all<TtwShapeItem>();
    ASSERT_EQ(s.size(), 1u) << c.name;
    EXPECT_EQ(s[0]->Pen.Color, c.second_pen) << c.name;
  }
}

// Text colour and clip are part of the saved state, so both must return: the second text is black,
// the default, and the wide clip applies again.
TEST(MetafileProcessor, RestoreDcBringsBackColoursAndTheClip) {
  emf::MetafileCanvas canvas;
  canvas.intersect_clip_rect({0, 0, 100, 100});
  canvas.save_dc();
  canvas.set_text_color(0x0000FF);
  canvas.intersect_clip_rect({10, 10, 20, 20});
  // The text lies outside the 10 to 20 clip but is still expected as an item; clipping is left to
  // the clip items.
  canvas.ext_text_out({30, 30}, 0, std::nullopt, u"red");
  canvas.restore_dc(-1);
  canvas.ext_text_out({30, 30}, 0, std::nullopt, u"black");
  MfpPlay p;
  p.play(canvas.finish());
  auto texts = p.all<TtwTextItem>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->Font.Color, 0x0000FFu);
  EXPECT_EQ(texts[1]->Font.Color, 0u);
  auto clips = p.all<TtwClipItem>();
  ASSERT_GE(clips.size(), 3u);
  // The third clip item comes from the restore, which has to issue the earlier clip again after
  // the two intersections.
  EXPECT_EQ(clips[2]->Rects, (std::vector<TRect>{{0, 0, 100, 100}}));
}

TEST(MetafileProcessor, ContentSwitchesAreFixedAtCreation) {
  emf::MetafileCanvas canvas;
  canvas.rectangle({0, 0, 5, 5});
  canvas.ext_text_out({0, 0}, 0, std::nullopt, u"x");
  auto bytes = canvas.finish();
  MfpPlay p;
  // Set before the play begins. With text alone requested, the rectangle must leave no item, while
  // the end item still has to come.
  p.engine.ItemsToRender = irText;
  p.play(bytes);
  EXPECT_EQ(p.all<TtwShapeItem>().size(), 0u);
  EXPECT_EQ(p.all<TtwTextItem>().size(), 1u);
  EXPECT_EQ(p.all<TtwEOFItem>().size(), 1u);
  EXPECT_EQ(p.all<TtwEOFItem>()[0]->Value, 1);
}

}  // namespace
}  // namespace qp

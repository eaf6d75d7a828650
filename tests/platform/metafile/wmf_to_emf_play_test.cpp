// WMF written with the WMF writer → EMF → metafile processor: the page items
// land where the WMF put them on its placeable frame.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "platform/metafile/wmf_writer.hpp"

namespace qp::platform::wmf {
namespace {

// Plays converted WMFs into a document and checks the position, text, colour and kind of the
// resulting items. Page holds an engine with a document already begun, plays an EMF into it and
// collects the items of one type from both of the engine's lists. The tests share a 2 x 1 inch
// placeable frame, on which 15 WMF units make one page pixel, so expected values are the WMF
// coordinates divided by 15.
struct Page {
  TtwCustomDocumentEngine engine;
  Page() {
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.BeginDoc();
  }
  bool play(const std::vector<std::uint8_t>& emf) {
    TtwMetafileProcessor p(engine);
    const bool ok = p.Play(emf, 0, 0);
    // A method that returns a value cannot use ASSERT, so the failure is recorded here and callers
    // assert on the result.
    EXPECT_TRUE(ok) << p.Error();
    return ok;
  }
  template <class T>
  std::vector<const T*> all() {
    // The pointers are borrowed from the engine's lists and must not be used after the Page is
    // gone.
    std::vector<const T*> out;
    for (auto* list : {&engine.CurrentItems(), &engine.CurrentTextList()})
      for (const auto& i : *list)
        if (const auto* t = dynamic_cast<const T*>(i.get())) out.push_back(t);
    return out;
  }
};

std::u16string text_of(const TtwTextItem& t) {
  std::u16string s;
  for (int i = 0; i < t.Lines.Count(); ++i) s += t.Lines.Get(i);
  return s;
}

CreateFont font(std::int16_t height, std::uint8_t charset) {
  CreateFont f;
  f.font.height = height;
  f.font.weight = 400;
  f.font.charset = charset;
  f.font.face_name = "Arial";
  return f;
}

// A 2 x 1 inch picture at 1440 units per inch: 192 x 96 page pixels.
WriteOptions two_by_one_inch() {
  WriteOptions o;
  o.placeable = PlaceableOptions{{0, 0, 2880, 1440}, 1440};
  return o;
}

struct ShapeCase {
  const char* name;
  Body shape;
  std::uint8_t kind;
  std::vector<TtwPoint> points;
};

TEST(WmfToEmfPlay, ShapesLandOnThePlaceableFrame) {
  // The rectangle corner (1440, 720) divided by 15 gives (96, 48), and the ellipse corner (720,
  // 360) gives (48, 24). Rectangles and ellipses are expected as two opposite corners.
  const std::vector<ShapeCase> cases{
      {"rectangle", RectRecord{Function::Rectangle, {1440, 720, 2880, 1440}}, skRectangle, {{96, 48}, {192, 96}}},
      {"ellipse", RectRecord{Function::Ellipse, {0, 0, 720, 360}}, skEllipse, {{0, 0}, {48, 24}}},
      {"polyline", PolyRecord{Function::Polyline, {{0, 0}, {2880, 1440}}}, skPolyline, {{0, 0}, {192, 96}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Body> body{PointRecord{Function::SetWindowOrg, {0, 0}},
                                 PointRecord{Function::SetWindowExt, {2880, 1440}}, c.shape};
    // A new page for each case, so that exactly one shape can be expected.
    Page page;
    ASSERT_TRUE(page.play(wmf_to_emf(write_wmf(body, two_by_one_inch()))));
    const auto shapes = page.all<TtwShapeItem>();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Kind, c.kind);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(shapes[0]->Points.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR(shapes[0]->Points[i].X, c.points[i].X, 0.01) << "point " << i;
      EXPECT_NEAR(shapes[0]->Points[i].Y, c.points[i].Y, 0.01) << "point " << i;
    }
  }
}

TEST(WmfToEmfPlay, TextKeepsPositionCharactersAndColour) {
  // The two fonts take slots 0 and 1, and each must be selected before its text because its
  // charset decides the decoding: byte E9 is U+00E9 in Windows-1252, while CC E8 F0 are three
  // Cyrillic letters in Windows-1251.
  const std::vector<Body> body{
      PointRecord{Function::SetWindowOrg, {0, 0}}, PointRecord{Function::SetWindowExt, {2880, 1440}},
      font(-240, 0), ObjectRecord{Function::SelectObject, 0}, ColorRecord{Function::SetTextColor, {0, 0, 0xFF, 0}},
      TextOut{{1440, 0}, "Caf\xE9"}, font(-240, 204), ObjectRecord{Function::SelectObject, 1},
      ExtTextOut{{0, 720}, 0, std::nullopt, "\xCC\xE8\xF0", {}}};
  Page page;
  ASSERT_TRUE(page.play(wmf_to_emf(write_wmf(body, two_by_one_inch()))));
  const auto texts = page.all<TtwTextItem>();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(text_of(*texts[0]), u"Caf\u00E9");
  EXPECT_NEAR(texts[0]->X, 96, 0.01);
  EXPECT_NEAR(texts[0]->Y, 0, 0.01);
  // Colours keep red in the low byte, so the pure blue set in the WMF reads 0xFF0000.
  EXPECT_EQ(texts[0]->Font.Color, 0xFF0000u);
  EXPECT_EQ(std::abs(texts[0]->Font.Height), 16);  // 240 twips = 1/6 inch = 16 px
  EXPECT_EQ(text_of(*texts[1]), u"\u041C\u0438\u0440");
  EXPECT_NEAR(texts[1]->X, 0, 0.01);
  EXPECT_NEAR(texts[1]->Y, 48, 0.01);
}

TEST(WmfToEmfPlay, PenAndBrushFromTheObjectTable) {
  // Pen and brush land in slots 0 and 1 by creation order. No window origin is set, so it comes
  // from the frame.
  const std::vector<Body> body{
      PointRecord{Function::SetWindowExt, {2880, 1440}}, CreatePen{0, {15, 0}, {0xFF, 0, 0, 0}},
      CreateBrush{0, {0, 0x80, 0, 0}, 0}, ObjectRecord{Function::SelectObject, 0},
      ObjectRecord{Function::SelectObject, 1}, RectRecord{Function::Rectangle, {0, 0, 1440, 1440}}};
  Page page;
  ASSERT_TRUE(page.play(wmf_to_emf(write_wmf(body, two_by_one_inch()))));
  const auto shapes = page.all<TtwShapeItem>();
  ASSERT_EQ(shapes.size(), 1u);
  // Red 0xFF sits in the low byte; the brush's green 0x80 sits in the middle one, giving 0x008000.
  EXPECT_EQ(shapes[0]->Pen.Color, 0x0000FFu);
  ASSERT_TRUE(shapes[0]->Brush);
  EXPECT_EQ(shapes[0]->Brush->Color, 0x008000u);
}

}  // namespace
}  // namespace qp::platform::wmf

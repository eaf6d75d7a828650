// The metafile processor's text: characters, glyph indices, advances, the
// text anchor and rules folded into the text.
#include <gtest/gtest.h>

#include "platform/fonts/font_catalog.hpp"
#include "tests/engine/mfp_play.hpp"

namespace qp {
namespace {

namespace emf = platform::emf;
namespace fonts = platform::fonts;
using test::MfpPlay;
using test::metafile;

// Checks how text records become text items: position, angle, characters, advances, weight and
// styles. Each test records text in a font made by the helper here, plays it through MfpPlay and
// reads the resulting items. Expected positions are not fixed numbers but come from the platform's
// own font metrics, so a second helper must ask the font catalog for the same face, height, weight
// and character set as the recorded font.
emf::LogFontW arial(std::int32_t height, std::int32_t weight = 400, std::uint8_t charset = 0) {
  emf::LogFontW f;
  f.height = height;
  f.weight = weight;
  f.char_set = charset;
  f.face_name = u"Arial";
  return f;
}

// Its fields must stay in step with arial(); if one of them changed alone, the measured widths and
// ascents would belong to another font than the one played.
std::shared_ptr<const fonts::Font> platform_arial(std::int32_t height) {
  fonts::FontRequest r;
  r.face_name = "Arial";
  r.height = height;
  r.weight = 400;
  r.charset = 0;
  return fonts::FontCatalog::system().create_font(r.normalized());
}

// The factors say how many text widths, ascents and heights lie between the reference point and
// the top-left corner. Centred baseline text has 0.5, 1 and 0, so with the reference at (200, 100)
// X is 200 - w / 2 and Y is 100 - ascent.
struct AnchorCase {
  std::uint32_t align;
  double dx_widths, dy_ascents, dy_heights;  // top-left = ref - w*dx - ascent*dy - height*dy
};

// The items store a top-left corner whatever the alignment was, so the same reference point must
// give a different X or Y in each case but the first.
TEST(MetafileProcessorText, AlignmentMovesTheReferencePointToTheTopLeft) {
  auto f = platform_arial(-16);
  double w = f->text_extent(u"Hello").cx, asc = f->text_metrics().tmAscent, h = f->text_metrics().tmHeight;
  const AnchorCase cases[] = {
      {emf::TA_TOP | emf::TA_LEFT, 0, 0, 0},     {emf::TA_BASELINE, 0, 1, 0},
      {emf::TA_BOTTOM, 0, 0, 1},                 {emf::TA_RIGHT, 1, 0, 0},
      {emf::TA_CENTER | emf::TA_BASELINE, 0.5, 1, 0},
  };
  for (const auto& c : cases) {
    emf::MetafileCanvas canvas;
    canvas.select_object(canvas.create_font(arial(-16)));
    canvas.set_text_align(c.align);
    canvas.ext_text_out({200, 100}, 0, std::nullopt, u"Hello");
    MfpPlay p;
    p.play(canvas.finish());
    auto t = p.all<TtwTextItem>();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0]->X, 200 - w * c.dx_widths, 0.01) << c.align;
    EXPECT_NEAR(t[0]->Y, 100 - asc * c.dy_ascents - h * c.dy_heights, 0.01) << c.align;
    // Alignment moves only the position; the recorded height keeps its sign, which in GDI marks a
    // character height rather than a cell height.
    EXPECT_EQ(t[0]->Font.Height, -16);
    EXPECT_TRUE(t[0]->FromMetafile);
  }
}

// Turned by 90 degrees, the text's up direction points left on the page. The step from baseline to
// top therefore changes X by the ascent and leaves Y alone; unrotated text would change Y instead.
TEST(MetafileProcessorText, RotatedBaselineTextMovesAlongItsOwnAxis) {
  auto f = platform_arial(-16);
  double asc = f->text_metrics().tmAscent;
  auto font = arial(-16);
  // Escapement is in tenths of a degree, counter-clockwise, while the item's angle is in whole
  // degrees.
  font.escapement = 900;
  emf::MetafileCanvas canvas;
  canvas.select_object(canvas.create_font(font));
  canvas.set_text_align(emf::TA_BASELINE);
  canvas.ext_text_out({100, 100}, 0, std::nullopt, u"Up");
  MfpPlay p;
  p.play(canvas.finish());
  auto t = p.all<TtwTextItem>();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->Angle, 90);
  EXPECT_NEAR(t[0]->X, 100 - asc, 0.01);
  EXPECT_NEAR(t[0]->Y, 100, 0.01);
}

// A mapping that flips one axis reverses the sense of rotation, so the angle becomes 360 minus
// itself: 900 gives 270, 2700 gives 90 and 450 gives 315. Flipping both axes is a half turn
// without mirroring, and the angle stays 90. An angle of 0 must stay 0 and not become 360.
TEST(MetafileProcessorText, AMirroringMappingTurnsTheEscapementTheOtherWay) {
  struct Case {
    std::int32_t ext_x, ext_y, escapement;
    int angle;
  };
  const Case cases[] = {
      {100, 100, 900, 90}, {100, -100, 900, 270}, {100, -100, 2700, 90},
      {-100, 100, 450, 315}, {-100, -100, 900, 90}, {100, -100, 0, 0},
  };
  for (const auto& c : cases) {
    auto font = arial(-16);
    font.escapement = c.escapement;
    emf::MetafileCanvas canvas;
    // The mode comes first because the extents take effect only in the isotropic and anisotropic
    // modes.
    canvas.set_map_mode(emf::MM_ANISOTROPIC);
    canvas.set_window_ext({c.ext_x, c.ext_y});
    canvas.set_viewport_ext({100, 100});
    canvas.select_object(canvas.create_font(font));
    canvas.ext_text_out({10, 10}, 0, std::nullopt, u"Up");
    MfpPlay p;
    p.play(canvas.finish());
    auto t = p.all<TtwTextItem>();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->Angle, c.angle) << c.ext_x << " " << c.ext_y << " " << c.escapement;
  }
}

// Each case must yield exactly one text item, whose first line is compared.
struct TextCase {
  const char* name;
  std::vector<emf::Record> records;
  std::u16string expected;
};

TEST(MetafileProcessorText, CharactersComeFromTheRecordThroughTheRightConversion) {
  auto f = platform_arial(-16);
  emf::TextRun glyphs;
  glyphs.options = emf::ETO_GLYPH_INDEX;
  // The indices come from the same platform font that the processor should find, so mapping them
  // back must give the original characters.
  for (char16_t c : std::u16string(u"Hi!")) glyphs.text.push_back(f->glyph_index(c));
  emf::TextRun wide;
  // Mixes an ideograph, a plain letter and an accented one; the text must come through whether or
  // not the font has a glyph for each.
  wide.text = u"\u4E00x\u00E9";
  emf::TextRun greek;
  // In the Greek Windows code page these bytes are alpha and beta; in the Western one they would
  // be accented forms of a.
  greek.ansi = "\xE1\xE2";
  emf::TextRun west;
  // The explicit length of 5 keeps the NUL in the string, so dropping it is left to the processor.
  west.ansi = std::string("caf\xE9\0", 5);
  emf::SmallTextOutRecord small;
  small.options = emf::ETO_SMALL_CHARS | emf::ETO_NO_RECT;
  small.text = u"ab";
  emf::PolyTextOutRecord poly;
  poly.runs.resize(2);
  poly.runs[0].text = u"one";
  poly.runs[1].text = u"two";
  // Creating and selecting the font must come before the text, because the selected font's
  // character set decides how ANSI bytes are read.
  auto font = [](std::uint8_t charset) {
    return std::vector<emf::Record>{emf::CreateFontRecord{1, arial(-16, 400, charset), {}},
                                    emf::ValueRecord{emf::EMR_SELECTOBJECT, 1}};
  };
  // Takes the list by value, so each case extends its own copy.
  auto with = [](std::vector<emf::Record> v, emf::Record r) {
    v.push_back(std::move(r));
    return v;
  };
  const TextCase cases[] = {
      {"glyph indices map back to characters", with(font(0), emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, glyphs}), u"Hi!"},
      {"wide text keeps every character", with(font(0), emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, wide}), u"\u4E00x\u00E9"},
      {"ANSI text of a Greek font is Greek", with(font(161), emf::TextOutRecord{emf::EMR_EXTTEXTOUTA, {}, 1, 0, 0, greek}), u"\u03B1\u03B2"},
      {"ANSI text without NULs", with(font(0), emf::TextOutRecord{emf::EMR_EXTTEXTOUTA, {}, 1, 0, 0, west}), u"caf\u00E9"},
      {"small text out", with(font(0), small), u"ab"},
  };
  for (const auto& c : cases) {
    MfpPlay p;
    p.play(metafile(c.records));
    auto t = p.all<TtwTextItem>();
    ASSERT_EQ(t.size(), 1u) << c.name;
    EXPECT_EQ(t[0]->Lines.Get(0), c.expected) << c.name;
  }
  // Played apart from the table because a poly-text record gives one item for each of its runs,
  // here two.
  MfpPlay p;
  p.play(metafile(with(font(0), poly)));
  auto t = p.all<TtwTextItem>();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1]->Lines.Get(0), u"two");
}

// With ETO_PDY the list 10, 3, 12, 4 holds two x, y pairs, of which the item keeps 10 and 12.
// Without the flag the values are used as they are.
TEST(MetafileProcessorText, AdvancesTakeTheXOfEachPairWithEtoPdy) {
  emf::MetafileCanvas canvas;
  canvas.ext_text_out({0, 0}, emf::ETO_PDY, std::nullopt, u"ab", {10, 3, 12, 4});
  canvas.ext_text_out({0, 0}, 0, std::nullopt, u"ab", {7, 9});
  MfpPlay p;
  p.play(canvas.finish());
  auto t = p.all<TtwTextItem>();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]->Advances, (std::vector<double>{10, 12}));
  EXPECT_EQ(t[1]->Advances, (std::vector<double>{7, 9}));
}

// The limit lies at 600: weight 400 must not set fsBold, while 600, 700 and 900 must.
TEST(MetafileProcessorText, SemiboldAndHeavierWeightsAreBold) {
  for (std::int32_t weight : {400, 600, 700, 900}) {
    emf::MetafileCanvas canvas;
    canvas.select_object(canvas.create_font(arial(-16, weight)));
    canvas.ext_text_out({0, 0}, 0, std::nullopt, u"w");
    MfpPlay p;
    p.play(canvas.finish());
    auto t = p.all<TtwTextItem>();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->Font.Has(fsBold), weight >= 600) << weight;
  }
}

// With TA_UPDATECP the record's own reference point, (0, 0) here, is ignored. The first text
// starts at the current position (10, 20) and moves it right by its width, which is where the
// second one starts.
TEST(MetafileProcessorText, UpdateCurrentPositionPlacesTextAfterTextBefore) {
  auto f = platform_arial(-16);
  emf::MetafileCanvas canvas;
  canvas.select_object(canvas.create_font(arial(-16)));
  canvas.set_text_align(emf::TA_UPDATECP);
  canvas.move_to({10, 20});
  canvas.ext_text_out({0, 0}, 0, std::nullopt, u"ab");
  canvas.ext_text_out({0, 0}, 0, std::nullopt, u"cd");
  MfpPlay p;
  p.play(canvas.finish());
  auto t = p.all<TtwTextItem>();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_DOUBLE_EQ(t[0]->X, 10);
  EXPECT_DOUBLE_EQ(t[1]->X, 10 + f->text_extent(u"ab").cx);
  EXPECT_DOUBLE_EQ(t[1]->Y, 20);
}

struct RuleCase {
  const char* name;
  double top_below_baseline;  // of a 40 x 1 rule starting at the text's left
  // Also decides the shape count: a style means the rule was absorbed and no shape remains, 0
  // means one shape is left.
  std::uint8_t style;         // expected font style; 0: the rule stays a rectangle
};

// Some programs draw underlines as thin filled rectangles. Such a rule has to turn into a font
// style when it lies where that line would be, and stay a shape when it does not.
TEST(MetafileProcessorText, RulesAtTheUnderlineOrStrikeOutFoldIntoTheText) {
  auto f = platform_arial(-16);
  // The text is top-aligned at y = 10, so its baseline is one ascent lower. With an ascent of 15
  // that is 25, which puts the three rules at 26, 20 and 55.
  double baseline = 10 + f->text_metrics().tmAscent;
  const RuleCase cases[] = {{"underline", 1, fsUnderline},
                            {"strike-out", -5, fsStrikeOut},
                            {"far below", 30, 0}};
  for (const auto& c : cases) {
    emf::BltRecord rule;
    rule.rop = 0x00F00021;  // PATCOPY
    rule.x_dest = 10;
    rule.y_dest = static_cast<std::int32_t>(baseline + c.top_below_baseline);
    rule.cx_dest = 40;
    rule.cy_dest = 1;
    emf::TextRun run;
    run.reference = {10, 10};
    run.text = u"Rule";
    MfpPlay p;
    // The rule comes after the text because it is folded into an item that already exists.
    p.play(metafile({emf::CreateFontRecord{1, arial(-16), {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
                     emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, run}, rule}));
    auto t = p.all<TtwTextItem>();
    ASSERT_EQ(t.size(), 1u) << c.name;
    // Compares the whole style set, so a second style set by mistake fails as well.
    EXPECT_EQ(t[0]->Font.Style, c.style) << c.name;
    EXPECT_EQ(p.all<TtwShapeItem>().size(), c.style ? 0u : 1u) << c.name;
  }
}

}  // namespace
}  // namespace qp

// The metafile canvas: records as called, header fields, handles, bounds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/metafile/canvas.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "tests/support/dib_builder.hpp"

using namespace qp::platform::emf;

namespace {

// Drops the header and the end record, so that index i is the record of the i-th call, counted
// from 0. The first expectation reports a damaged metafile with the reader's message, and the last
// one checks that the end record really closes the list.
std::vector<Record> body(const std::vector<std::uint8_t>& bytes) {
  auto r = read_records(bytes);
  EXPECT_TRUE(r.ok()) << (r.error ? r.error->message : "");
  std::vector<Record> out;
  for (std::size_t i = 1; i + 1 < r.records.size(); ++i) out.push_back(r.records[i].record);
  EXPECT_TRUE(std::holds_alternative<EofRecord>(r.records.back().record));
  return out;
}

// A header that cannot be read fails the expectation but still yields a default record, so the
// test goes on to its other checks.
HeaderRecord header(const std::vector<std::uint8_t>& bytes) {
  auto h = read_header(bytes);
  EXPECT_TRUE(h.has_value());
  return h.value_or(HeaderRecord{});
}

// A row of two 24-bit pixels takes 6 bytes and is padded to 8, so two rows need 16.
Dib tiny_dib() {
  Dib d;
  d.info = qp::test::dib_header(2, 2, 24);
  d.bits.assign(16, 0x80);
  return d;
}

}  // namespace

// Makes 51 calls and expects 51 records in the same order, then looks into selected ones by index.
// A call inserted in the middle shifts the indices after it, so the type list and the recs[...]
// numbers below must change with it.
TEST(Canvas, RecordsEveryCallAsTheMatchingTypedRecord) {
  MetafileCanvas c;
  LogFontW font;
  font.height = -20;
  font.face_name = u"Arial";
  const XForm rot{0, 1, -1, 0, 5, 6};
  const std::vector<RectL> region = {{0, 0, 100, 50}, {0, 50, 200, 100}};
  std::uint32_t pen = c.create_pen({PS_DASH, 3, 0xFF});
  std::uint32_t brush = c.create_brush({BS_HATCHED, 0xFF00, HS_CROSS});
  std::uint32_t f = c.create_font(font);
  c.select_object(pen);
  c.select_object(NULL_BRUSH);
  c.select_object(f);
  c.set_map_mode(MM_ANISOTROPIC);
  c.set_window_org({1, 2});
  c.set_window_ext({1000, 1000});
  c.set_viewport_org({3, 4});
  c.set_viewport_ext({500, 500});
  c.set_world_transform(rot);
  c.modify_world_transform(XForm{}, MWT_IDENTITY);
  c.save_dc();
  c.set_text_color(0x123456);
  c.set_bk_color(0xABCDEF);
  c.set_bk_mode(OPAQUE);
  c.set_text_align(TA_BASELINE | TA_CENTER | TA_UPDATECP);
  c.set_poly_fill_mode(WINDING);
  c.restore_dc(-1);
  c.begin_path();
  c.move_to({0, 0});
  c.line_to({10, 10});
  c.close_figure();
  c.end_path();
  c.fill_path();
  c.begin_path();
  c.polyline({{0, 0}, {5, 5}});
  c.end_path();
  c.stroke_path();
  c.begin_path();
  c.polygon({{0, 0}, {5, 0}, {5, 5}});
  c.end_path();
  c.stroke_and_fill_path();
  c.intersect_clip_rect({0, 0, 100, 100});
  c.exclude_clip_rect({10, 10, 20, 20});
  c.select_clip_region(region, RGN_AND);
  // An empty region with RGN_COPY removes the clipping; the record then carries no region at all,
  // as checked at index 37.
  c.select_clip_region({}, RGN_COPY);
  c.ext_text_out({10, 20}, ETO_CLIPPED, RectL{0, 0, 50, 30}, u"Hi\u4E00", {8, 8, 16});
  // With ETO_PDY the advances come in pairs of x and y, so two characters need four numbers: (8,
  // 1) and (8, 2).
  c.ext_text_out({10, 40}, ETO_PDY, std::nullopt, u"ab", {8, 1, 8, 2});
  c.ext_text_out({10, 60}, ETO_GLYPH_INDEX, std::nullopt, u"\x0024", {9});
  // 40000 does not fit in 16 bits, so this polygon gets the 32-bit record while the small ones
  // around it get the 16-bit forms.
  c.polygon({{0, 0}, {40000, 0}, {0, 40000}});
  c.polyline({{-5, -5}, {5, 5}});
  c.poly_polygon({{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}});
  c.poly_bezier({{0, 0}, {1, 2}, {3, 4}, {5, 6}});
  c.rectangle({1, 2, 3, 4});
  c.ellipse({5, 6, 7, 8});
  c.stretch_dibits({0, 0, 20, 20}, {0, 0, 2, 2}, tiny_dib());
  const std::vector<std::uint8_t> comment = {'Q', 'P', 0, 1};
  c.gdi_comment(comment);
  c.select_object(brush);
  c.delete_object(brush);
  auto recs = body(c.finish());

  const std::vector<std::uint32_t> expected_types = {
      EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT,
      EMR_SELECTOBJECT, EMR_SELECTOBJECT, EMR_SETMAPMODE, EMR_SETWINDOWORGEX, EMR_SETWINDOWEXTEX,
      EMR_SETVIEWPORTORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM,
      EMR_SAVEDC, EMR_SETTEXTCOLOR, EMR_SETBKCOLOR, EMR_SETBKMODE, EMR_SETTEXTALIGN,
      EMR_SETPOLYFILLMODE, EMR_RESTOREDC, EMR_BEGINPATH, EMR_MOVETOEX, EMR_LINETO, EMR_CLOSEFIGURE,
      EMR_ENDPATH, EMR_FILLPATH, EMR_BEGINPATH, EMR_POLYLINE16, EMR_ENDPATH, EMR_STROKEPATH,
      EMR_BEGINPATH, EMR_POLYGON16, EMR_ENDPATH, EMR_STROKEANDFILLPATH, EMR_INTERSECTCLIPRECT,
      EMR_EXCLUDECLIPRECT, EMR_EXTSELECTCLIPRGN, EMR_EXTSELECTCLIPRGN, EMR_EXTTEXTOUTW,
      EMR_EXTTEXTOUTW, EMR_EXTTEXTOUTW, EMR_POLYGON, EMR_POLYLINE16, EMR_POLYPOLYGON16,
      EMR_POLYBEZIER16, EMR_RECTANGLE, EMR_ELLIPSE, EMR_STRETCHDIBITS, EMR_GDICOMMENT,
      EMR_SELECTOBJECT, EMR_DELETEOBJECT};
  // This must be an ASSERT, because the loop and the indexed checks below would run past the end
  // of a shorter list.
  ASSERT_EQ(recs.size(), expected_types.size());
  for (std::size_t i = 0; i < recs.size(); ++i)
    EXPECT_EQ(record_name(record_type(recs[i])), record_name(expected_types[i])) << "record " << i;

  // Pens, brushes and fonts draw their handles from one sequence, so these three objects get 1, 2
  // and 3.
  EXPECT_EQ(std::get<CreatePenRecord>(recs[0]), (CreatePenRecord{1, {PS_DASH, 3, 0xFF}}));
  EXPECT_EQ(std::get<CreateBrushRecord>(recs[1]), (CreateBrushRecord{2, {BS_HATCHED, 0xFF00, HS_CROSS}}));
  EXPECT_EQ(std::get<CreateFontRecord>(recs[2]).font, font);
  EXPECT_EQ(std::get<CreateFontRecord>(recs[2]).handle, 3u);
  EXPECT_EQ(std::get<ValueRecord>(recs[4]).value, static_cast<std::uint32_t>(NULL_BRUSH));
  EXPECT_EQ(std::get<PointRecord>(recs[8]).point, (PointL{1000, 1000}));
  EXPECT_EQ(std::get<TransformRecord>(recs[11]).xform, rot);
  EXPECT_EQ(std::get<TransformRecord>(recs[12]).mode, MWT_IDENTITY);
  EXPECT_EQ(std::get<ValueRecord>(recs[14]).value, 0x123456u);
  EXPECT_EQ(std::get<ValueRecord>(recs[17]).value, TA_BASELINE | TA_CENTER | TA_UPDATECP);
  // The value is kept unsigned, and as_int reads it back as the relative level -1.
  EXPECT_EQ(std::get<ValueRecord>(recs[19]).as_int(), -1);
  const auto& clip = std::get<ExtSelectClipRgnRecord>(recs[36]);
  EXPECT_EQ(clip.mode, RGN_AND);
  ASSERT_TRUE(clip.region);
  EXPECT_EQ(clip.region->rects, region);
  // The region's bounds are the union of its rectangles: the second is the wider, up to x = 200,
  // and reaches down to y = 100.
  EXPECT_EQ(clip.region->bounds, (RectL{0, 0, 200, 100}));
  EXPECT_FALSE(std::get<ExtSelectClipRgnRecord>(recs[37]).region);
  const auto& t1 = std::get<TextOutRecord>(recs[38]).run;
  EXPECT_EQ(t1.text, u"Hi\u4E00");
  EXPECT_EQ(t1.reference, (PointL{10, 20}));
  EXPECT_EQ(t1.options, ETO_CLIPPED);
  EXPECT_EQ(t1.rect, (RectL{0, 0, 50, 30}));
  EXPECT_EQ(t1.dx, (std::vector<std::int32_t>{8, 8, 16}));
  EXPECT_EQ(std::get<TextOutRecord>(recs[39]).run.dx, (std::vector<std::int32_t>{8, 1, 8, 2}));
  EXPECT_EQ(std::get<TextOutRecord>(recs[40]).run.options, ETO_GLYPH_INDEX);
  EXPECT_EQ(std::get<PolyRecord>(recs[41]).points[1], (PointL{40000, 0}));
  EXPECT_EQ(std::get<PolyRecord>(recs[42]).points[0], (PointL{-5, -5}));
  const auto& pp = std::get<PolyPolyRecord>(recs[43]);
  // The points of both polygons lie in one list, 3 + 4 = 7, and the counts tell where one ends and
  // the next begins.
  EXPECT_EQ(pp.counts, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(pp.points.size(), 7u);
  EXPECT_EQ(std::get<RectRecord>(recs[45]).rect, (RectL{1, 2, 3, 4}));
  const auto& sd = std::get<StretchDibitsRecord>(recs[47]);
  EXPECT_EQ(sd.dib, tiny_dib());
  EXPECT_EQ(sd.cx_dest, 20);
  EXPECT_EQ(sd.cx_src, 2);
  EXPECT_EQ(sd.rop, SRCCOPY);
  EXPECT_EQ(std::get<CommentRecord>(recs[48]).data, comment);
}

TEST(Canvas, HeaderCountsBytesRecordsHandlesAndDevice) {
  CanvasSetup s;
  // 1000 pixels over 250 mm and 800 over 200 mm both give 4 pixels per mm, which the frame check
  // below relies on.
  s.device = {1000, 800, 250, 200};
  s.description = std::u16string(u"App\0Doc\0\0", 9);
  MetafileCanvas c(s);
  c.rectangle({10, 20, 110, 70});
  c.line_to({300, 5});
  auto bytes = c.finish();
  auto r = read_records(bytes);
  ASSERT_TRUE(r.ok());
  const auto& h = std::get<HeaderRecord>(r.records[0].record);
  EXPECT_EQ(h.bytes, bytes.size());
  EXPECT_EQ(h.records, r.records.size());
  // Header, rectangle, line and end record.
  EXPECT_EQ(h.records, 4u);
  EXPECT_EQ(h.handles, 1);  // no objects: only the metafile's own slot
  EXPECT_EQ(h.device, (SizeL{1000, 800}));
  EXPECT_EQ(h.millimeters, (SizeL{250, 200}));
  EXPECT_EQ(h.micrometers, (SizeL{250000, 200000}));
  EXPECT_EQ(h.description, s.description);
  EXPECT_EQ(h.signature, kEmfSignature);
  // A rectangle leaves out its right and bottom edges, so its bottom 70 counts as 69, while the
  // line reaches x = 300 itself. As the setup names no frame, it is derived from these bounds: 300
  // / 4 = 75 mm, or 7500, and 69 / 4 = 17.25 mm, or 1725.
  EXPECT_EQ(h.bounds, (RectL{0, 0, 300, 69}));  // the line starts at (0, 0)
  // .01 mm at 4 pixels per mm.
  EXPECT_EQ(h.frame, (RectL{0, 0, 7500, 1725}));
  EXPECT_EQ(bytes.size() % 4, 0u);
}

TEST(Canvas, EmptyPictureHasEmptyBounds) {
  MetafileCanvas c;
  auto h = header(c.finish());
  // Right and bottom lie below left and top, which marks bounds that hold nothing; all zeros would
  // mean the single pixel (0, 0).
  EXPECT_EQ(h.bounds, (RectL{0, 0, -1, -1}));
  EXPECT_EQ(h.records, 2u);
}

TEST(Canvas, BoundsFollowTheMappingAndWorldTransform) {
  struct Case {
    const char* what;
    void (*setup)(MetafileCanvas&);
    RectL expected;
  };
  // The line from (10, 10) to (20, 20) is drawn under each mapping. A viewport origin is added and
  // a window origin subtracted: 10 + 100 = 110, 10 - 5 = 5. The world scale gives x = 2 * 10 + 1 =
  // 21 and y = 3 * 10 + 1 = 31. In himetric, 10 units are 0.1 mm, one pixel at 10 pixels per mm,
  // and y changes sign, so top is -2 and bottom -1.
  const Case cases[] = {
      {"text mode", [](MetafileCanvas&) {}, {10, 10, 20, 20}},
      {"anisotropic half", [](MetafileCanvas& c) {
         // Window 200 by 100 onto viewport 100 by 100 halves x and leaves y alone.
         c.set_map_mode(MM_ANISOTROPIC);
         c.set_window_ext({200, 100});
         c.set_viewport_ext({100, 100});
       }, {5, 10, 10, 20}},
      {"viewport origin", [](MetafileCanvas& c) { c.set_viewport_org({100, 200}); }, {110, 210, 120, 220}},
      {"window origin", [](MetafileCanvas& c) { c.set_window_org({5, 5}); }, {5, 5, 15, 15}},
      {"world scale", [](MetafileCanvas& c) { c.set_world_transform({2, 0, 0, 3, 1, 1}); }, {21, 31, 41, 61}},
      {"himetric (y up)", [](MetafileCanvas& c) { c.set_map_mode(MM_HIMETRIC); }, {1, -2, 2, -1}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    // A device of 1000 pixels over 100 mm keeps the himetric case in whole pixels.
    MetafileCanvas c(CanvasSetup{{1000, 1000, 100, 100}, std::nullopt, {}});
    cs.setup(c);
    c.polyline({{10, 10}, {20, 20}});
    auto bytes = c.finish();
    EXPECT_EQ(header(bytes).bounds, cs.expected);
    // The polyline is drawn last, after the mapping records, so it is the last one in the body;
    // its own bounds must agree with the header's.
    auto recs = body(bytes);
    EXPECT_EQ(std::get<PolyRecord>(recs.back()).bounds, cs.expected);
  }
}

// A figure drawn between begin_path and end_path is not painted until the path is filled, so the
// fill record has to carry the area the polygon covered, and the header takes in the same area.
TEST(Canvas, PathBoundsGoToTheFillRecordAndHeader) {
  MetafileCanvas c;
  c.begin_path();
  c.polygon({{5, 5}, {50, 5}, {50, 40}});
  c.end_path();
  c.fill_path();
  auto bytes = c.finish();
  auto recs = body(bytes);
  EXPECT_EQ(std::get<RectRecord>(recs.back()).rect, (RectL{5, 5, 50, 40}));
  EXPECT_EQ(header(bytes).bounds, (RectL{5, 5, 50, 40}));
}

TEST(Canvas, HandlesReuseTheLowestFreeIndex) {
  MetafileCanvas c;
  EXPECT_EQ(c.create_pen({}), 1u);
  EXPECT_EQ(c.create_brush({}), 2u);
  EXPECT_EQ(c.create_pen({}), 3u);
  // 2 is freed before 1, yet the next object gets 1: the lowest free handle wins, not the one
  // freed last. With 3 still in use, the third new object gets 4.
  c.delete_object(2);
  c.delete_object(1);
  EXPECT_EQ(c.create_font({}), 1u);
  EXPECT_EQ(c.create_brush({}), 2u);
  EXPECT_EQ(c.create_brush({}), 4u);
  // 9 was not created, 0 is the metafile's own slot, and stock objects such as BLACK_PEN can be
  // selected but not deleted.
  EXPECT_THROW(c.select_object(9), std::invalid_argument);
  EXPECT_THROW(c.delete_object(0), std::invalid_argument);
  EXPECT_THROW(c.delete_object(BLACK_PEN), std::invalid_argument);
  c.delete_object(4);
  // Deleting 4 does not lower the count, since a player needs a table large enough for handles 0
  // to 4.
  EXPECT_EQ(header(c.finish()).handles, 5);  // highest handle ever used + 1
}

TEST(Canvas, SixteenBitFormsOnlyWhenEveryPointFits) {
  struct Case {
    std::vector<PointL> pts;
    std::uint32_t type;
  };
  // 32767 and -32768 are the limits of a signed 16-bit number. One coordinate beyond them moves
  // the whole record to the 32-bit form, and the points must come back unchanged either way.
  const Case cases[] = {
      {{{0, 0}, {32767, -32768}}, EMR_POLYLINE16},
      {{{0, 0}, {32768, 0}}, EMR_POLYLINE},
      {{{0, -32769}, {1, 1}}, EMR_POLYLINE},
  };
  for (const auto& cs : cases) {
    MetafileCanvas c;
    c.polyline(cs.pts);
    auto recs = body(c.finish());
    const auto& p = std::get<PolyRecord>(recs.back());
    EXPECT_EQ(p.type, cs.type);
    EXPECT_EQ(p.points, cs.pts);
  }
}

// finish ends the canvas: drawing afterwards throws, and so does a second finish, so the bytes
// have to be kept from the first call.
TEST(Canvas, FinishedCanvasRefusesMoreCalls) {
  MetafileCanvas c;
  c.finish();
  EXPECT_THROW(c.rectangle({0, 0, 1, 1}), std::logic_error);
  EXPECT_THROW(c.finish(), std::logic_error);
}

// Two separate canvases must agree to the byte, so nothing that varies between runs of the same
// calls, such as a clock or unset padding, may reach the output. The comparison with
// samples/hello.emf depends on this.
TEST(Canvas, SameCallsGiveTheSameBytes) {
  auto make = [] {
    MetafileCanvas c;
    c.select_object(c.create_font({.height = -12, .face_name = u"Arial"}));
    c.ext_text_out({1, 2}, 0, std::nullopt, u"x", {7});
    c.ellipse({0, 0, 10, 10});
    return c.finish();
  };
  EXPECT_EQ(make(), make());
}

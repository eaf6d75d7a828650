// WMF records → EMF records: each WMF written with the WMF writer, converted,
// and the EMF read back record by record.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "platform/metafile/wmf_writer.hpp"
#include "tests/platform/metafile/wmf_test_util.hpp"

namespace qp::platform::wmf {
namespace {

// Compares converted metafiles with expected EMF records field by field. A list of WMF bodies is
// written, converted and read back, then split into the header, the opening mapping records and
// the remaining records. A parameterised table covers one-to-one conversions, with small builders
// for the WMF input and the matching wide-character EMF values. Separate tests cover what needs
// more than a list of records: frame and mapping, handle count, regions, bitmaps, pattern brushes,
// errors and repeatability.
constexpr std::size_t kPrelude = 5;  // map mode, window org/ext, viewport org/ext

struct Converted {
  emf::HeaderRecord header;
  std::vector<emf::Record> prelude;
  std::vector<emf::Record> records;  // after the prelude, without EMR_EOF
};

// Checks that hold for every conversion are made here, so each test built on this helper gets them
// too. With too few records it reports a failure and returns an empty result, since a function
// with a return value cannot use ASSERT.
Converted convert(const std::vector<Body>& body, const WriteOptions& options = {}) {
  const std::vector<std::uint8_t> emf_bytes = wmf_to_emf(write_wmf(body, options));
  const emf::ReadResult read = emf::read_records(emf_bytes);
  // The message is evaluated only when the check fails, so the error is not touched after a good
  // read.
  EXPECT_TRUE(read.ok()) << read.error->message;
  Converted c;
  EXPECT_GE(read.records.size(), kPrelude + 2);
  // The smallest valid result has 7 records: the header, five mapping records and the end record.
  if (read.records.size() < kPrelude + 2) return c;
  c.header = std::get<emf::HeaderRecord>(read.records.front().record);
  // Both header totals cover the whole file, with the header and end record included.
  EXPECT_EQ(c.header.bytes, emf_bytes.size());
  EXPECT_EQ(c.header.records, read.records.size());
  EXPECT_EQ(emf::record_type(read.records.back().record), emf::EMR_EOF);
  // Index 0 is the header and the last is the end record. With 9 records, 1 to 5 go to the prelude
  // and 6 and 7 to the records under test.
  for (std::size_t i = 1; i < read.records.size() - 1; ++i)
    (i <= kPrelude ? c.prelude : c.records).push_back(read.records[i].record);
  return c;
}

// Height, weight and the default face must stay equal to those in wide_font, because the expected
// font records are compared whole.
CreateFont font(std::uint8_t charset, const char* face = "Arial") {
  CreateFont f;
  f.font.height = -16;
  f.font.weight = 400;
  f.font.charset = charset;
  f.font.face_name = face;
  return f;
}

emf::TextOutRecord wide_text(emf::PointL at, std::u16string text, std::vector<std::int32_t> dx = {},
                             std::uint32_t options = 0, emf::RectL rect = {0, 0, -1, -1}) {
  emf::TextOutRecord t;
  // A right edge left of the left edge marks an empty rectangle. The default clipping rectangle
  // uses the same form for text without one.
  t.bounds = {0, 0, -1, -1};
  t.run.reference = at;
  t.run.options = options;
  t.run.rect = rect;
  t.run.text = std::move(text);
  t.run.dx = std::move(dx);
  return t;
}

emf::LogFontW wide_font(std::uint8_t charset) {
  emf::LogFontW w;
  w.height = -16;
  w.weight = 400;
  w.char_set = charset;
  w.face_name = u"Arial";
  return w;
}

// Carries raw parameter bytes for functions used here without a typed body. The words go in file
// order, which is the reverse of the usual arguments: y before x and height before width.
GenericRecord generic(Function f, std::vector<std::uint8_t> params) {
  return {static_cast<std::uint16_t>(f), std::move(params)};
}

std::vector<std::uint8_t> words(std::initializer_list<std::uint16_t> ws) {
  std::vector<std::uint8_t> b;
  for (auto w : ws) test::put16(b, w);
  return b;
}

// One table row. The name also becomes part of the test's name, so two names must still differ
// once their punctuation is replaced by underscores.
struct Case {
  const char* name;
  std::vector<Body> wmf;
  std::vector<emf::Record> expected;
};

std::vector<Case> cases() {
  // Expected colours hold red in the low byte, so this one becomes 0x0000FF. Expected handles are
  // the WMF slot plus one, because EMF handle 0 is reserved: slot 0 gives handle 1, and a slot
  // freed by a delete gives its handle to the next object created.
  const ColorRef red{0xFF, 0, 0, 0};
  // Raw records show the reversed order: OffsetClipRgn {20, 10} becomes the point (10, 20), and
  // PatBlt with height 20, width 30, y 2, x 1 gives bounds 1, 2, 31, 22. RestoreDC -1 is widened
  // with its sign to 0xFFFFFFFF. In the Shift-JIS row the two bytes 82 A0 become one character, so
  // advances 10, 6, 6 become 10, 12. A character extra of 2 turns each advance of 5 into 7.
  return {
      {"state records carry over",
       {PointRecord{Function::SetWindowOrg, {10, 20}}, PointRecord{Function::SetWindowExt, {1000, 500}},
        PointRecord{Function::SetViewportOrg, {1, 2}}, PointRecord{Function::SetViewportExt, {300, 150}},
        ModeRecord{Function::SetMapMode, 8}, ModeRecord{Function::SetBkMode, 1},
        ModeRecord{Function::SetTextAlign, 24}, ModeRecord{Function::SetPolyFillMode, 2},
        ModeRecord{Function::SetRop2, 13}, ModeRecord{Function::SetStretchBltMode, 3},
        ColorRecord{Function::SetBkColor, red}, ColorRecord{Function::SetTextColor, {0, 0, 0xFF, 0}},
        SaveDC{}, RestoreDC{-1}},
       {emf::PointRecord{emf::EMR_SETWINDOWORGEX, {10, 20}},
        emf::PointRecord{emf::EMR_SETWINDOWEXTEX, {1000, 500}},
        emf::PointRecord{emf::EMR_SETVIEWPORTORGEX, {1, 2}},
        emf::PointRecord{emf::EMR_SETVIEWPORTEXTEX, {300, 150}}, emf::ValueRecord{emf::EMR_SETMAPMODE, 8},
        emf::ValueRecord{emf::EMR_SETBKMODE, 1}, emf::ValueRecord{emf::EMR_SETTEXTALIGN, 24},
        emf::ValueRecord{emf::EMR_SETPOLYFILLMODE, 2}, emf::ValueRecord{emf::EMR_SETROP2, 13},
        emf::ValueRecord{emf::EMR_SETSTRETCHBLTMODE, 3}, emf::ValueRecord{emf::EMR_SETBKCOLOR, 0x0000FF},
        emf::ValueRecord{emf::EMR_SETTEXTCOLOR, 0xFF0000}, emf::NoArgRecord{emf::EMR_SAVEDC},
        emf::ValueRecord{emf::EMR_RESTOREDC, 0xFFFFFFFF}}},
      {"shapes",
       {PointRecord{Function::MoveTo, {1, 2}}, PointRecord{Function::LineTo, {30, 40}},
        RectRecord{Function::Rectangle, {10, 20, 110, 220}}, RectRecord{Function::Ellipse, {0, 0, 5, 6}},
        RoundRect{{1, 2, 3, 4}, 7, 8}, ArcRecord{Function::Pie, {0, 0, 100, 100}, {100, 50}, {50, 0}},
        PolyRecord{Function::Polygon, {{0, 0}, {10, 0}, {10, 10}}},
        PolyRecord{Function::Polyline, {{5, 5}, {-5, 7}}},
        PolyPolygon{{{{0, 0}, {4, 0}, {4, 4}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
        SetPixel{{3, 4}, red}},
       {emf::PointRecord{emf::EMR_MOVETOEX, {1, 2}}, emf::PointRecord{emf::EMR_LINETO, {30, 40}},
        emf::RectRecord{emf::EMR_RECTANGLE, {10, 20, 110, 220}}, emf::RectRecord{emf::EMR_ELLIPSE, {0, 0, 5, 6}},
        emf::RoundRectRecord{{1, 2, 3, 4}, {7, 8}},
        emf::ArcRecord{emf::EMR_PIE, {0, 0, 100, 100}, {100, 50}, {50, 0}},
        emf::PolyRecord{emf::EMR_POLYGON16, {0, 0, 10, 10}, {{0, 0}, {10, 0}, {10, 10}}},
        emf::PolyRecord{emf::EMR_POLYLINE16, {-5, 5, 5, 7}, {{5, 5}, {-5, 7}}},
        emf::PolyPolyRecord{emf::EMR_POLYPOLYGON16, {0, 0, 4, 4}, {3, 4},
                            {{0, 0}, {4, 0}, {4, 4}, {1, 1}, {2, 1}, {2, 2}, {1, 2}}},
        emf::SetPixelRecord{{3, 4}, 0x0000FF}}},
      {"clip records",
       {RectRecord{Function::IntersectClipRect, {1, 2, 3, 4}}, RectRecord{Function::ExcludeClipRect, {5, 6, 7, 8}},
        generic(Function::OffsetClipRgn, words({20, 10}))},
       {emf::RectRecord{emf::EMR_INTERSECTCLIPRECT, {1, 2, 3, 4}},
        emf::RectRecord{emf::EMR_EXCLUDECLIPRECT, {5, 6, 7, 8}},
        emf::PointRecord{emf::EMR_OFFSETCLIPRGN, {10, 20}}}},
      // Slots: pen 0, brush 1; deleting the pen frees slot 0, which the font then takes.
      {"object slots are reused lowest first",
       {CreatePen{0, {3, 0}, red}, CreateBrush{0, {0, 0xFF, 0, 0}, 0}, ObjectRecord{Function::SelectObject, 1},
        ObjectRecord{Function::DeleteObject, 0}, font(0), ObjectRecord{Function::SelectObject, 0},
        CreatePen{5, {1, 0}, {}}, ObjectRecord{Function::SelectObject, 2}},
       {emf::CreatePenRecord{1, {0, 3, 0x0000FF}}, emf::CreateBrushRecord{2, {0, 0x00FF00, 0}},
        emf::ValueRecord{emf::EMR_SELECTOBJECT, 2}, emf::ValueRecord{emf::EMR_DELETEOBJECT, 1},
        emf::CreateFontRecord{1, wide_font(0), {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
        emf::CreatePenRecord{3, {5, 1, 0}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 3}}},
      {"selecting or deleting an empty slot does nothing",
       {ObjectRecord{Function::SelectObject, 4}, ObjectRecord{Function::DeleteObject, 0},
        RectRecord{Function::Rectangle, {0, 0, 1, 1}}},
       {emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 1, 1}}}},
      {"palette",
       {CreatePalette{0x0300, {{1, 2, 3, 0}, {4, 5, 6, 0}}}, ObjectRecord{Function::SelectPalette, 0},
        generic(Function::RealizePalette, {})},
       {emf::CreatePaletteRecord{1, 0x0300, {{1, 2, 3, 0}, {4, 5, 6, 0}}},
        emf::ValueRecord{emf::EMR_SELECTPALETTE, 1}, emf::NoArgRecord{emf::EMR_REALIZEPALETTE}}},
      {"ANSI text through Windows-1252",
       {font(0), ObjectRecord{Function::SelectObject, 0}, TextOut{{10, 20}, "caf\xE9 \x80"}},
       {emf::CreateFontRecord{1, wide_font(0), {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
        wide_text({10, 20}, u"caf\u00E9 \u20AC")}},
      {"Cyrillic charset text through Windows-1251, with advances",
       {font(204), ObjectRecord{Function::SelectObject, 0},
        ExtTextOut{{5, 6}, kEtoClipped, RectS{0, 0, 50, 20}, "\xCF\xF0\xE8", {7, 8, 9}}},
       {emf::CreateFontRecord{1, wide_font(204), {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
        wide_text({5, 6}, u"\u041F\u0440\u0438", {7, 8, 9}, emf::ETO_CLIPPED, {0, 0, 50, 20})}},
      {"Greek charset, then a new font switches the code page",
       {font(161), ObjectRecord{Function::SelectObject, 0}, TextOut{{0, 0}, "\xE1"}, font(0),
        ObjectRecord{Function::SelectObject, 1}, TextOut{{0, 0}, "\xE1"}},
       {emf::CreateFontRecord{1, wide_font(161), {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
        wide_text({0, 0}, u"\u03B1"), emf::CreateFontRecord{2, wide_font(0), {}},
        emf::ValueRecord{emf::EMR_SELECTOBJECT, 2}, wide_text({0, 0}, u"\u00E1")}},
      {"Shift-JIS double-byte character takes both advances",
       {font(128), ObjectRecord{Function::SelectObject, 0},
        ExtTextOut{{0, 0}, 0, std::nullopt, "A\x82\xA0", {10, 6, 6}}},
       {emf::CreateFontRecord{1, wide_font(128), {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
        wide_text({0, 0}, u"A\u3042", {10, 12})}},
      {"character extra is added to the advances",
       {generic(Function::SetTextCharExtra, words({2})), ExtTextOut{{0, 0}, 0, std::nullopt, "ab", {5, 5}}},
       {wide_text({0, 0}, u"ab", {7, 7})}},
      {"escapes and unknown records are skipped",
       {Escape{15, {1, 2, 3, 4}}, generic(static_cast<Function>(0x0999), words({1, 2})),
        RectRecord{Function::Rectangle, {0, 0, 1, 1}}},
       {emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 1, 1}}}},
      {"pattern blit",
       {generic(Function::PatBlt, words({0x0049, 0x00F0, 20, 30, 2, 1}))},
       {emf::BltRecord{emf::EMR_BITBLT, {1, 2, 31, 22}, 1, 2, 30, 20, 0x00F00049, 0, 0, 0, 0, {}, 0, 0, {}}}},
  };
}

class WmfToEmfRecords : public ::testing::TestWithParam<Case> {};

TEST_P(WmfToEmfRecords, ConvertsToTheExpectedRecords) {
  const Case& c = GetParam();
  // A plain WMF with the default 1:1 mapping: MM_TEXT coordinates are device pixels.
  std::vector<Body> body{ModeRecord{Function::SetMapMode, 1}};
  body.insert(body.end(), c.wmf.begin(), c.wmf.end());
  Converted out = convert(body);
  ASSERT_FALSE(out.records.empty());
  // The map mode put in front of each case comes out as one record after the prelude. It is
  // checked and removed, so that the indices line up with the expected list.
  ASSERT_EQ(emf::record_type(out.records.front()), emf::EMR_SETMAPMODE);
  out.records.erase(out.records.begin());
  // This must stop the test on a mismatch, because the loop indexes both lists by the expected
  // size.
  ASSERT_EQ(out.records.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_EQ(out.records[i], c.expected[i]) << "record " << i << ": got "
                                             << emf::describe_record(out.records[i]) << ", expected "
                                             << emf::describe_record(c.expected[i]);
}

INSTANTIATE_TEST_SUITE_P(Table, WmfToEmfRecords, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           std::string n;
                           // Test names allow only letters, digits and underscores, so "Shift-JIS
                           // double-byte" becomes "Shift_JIS_double_byte". The cast is needed
                           // because isalnum is undefined for negative char values.
                           for (char ch : std::string(param_info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

struct FrameCase {
  const char* name;
  std::optional<PlaceableOptions> placeable;
  std::vector<Body> records;
  emf::RectL frame;
  emf::PointL window_org;
  emf::SizeL window_ext, viewport_ext;
};

TEST(WmfToEmf, FrameAndMappingFromThePlaceableHeaderOrTheWindow) {
  // Frames are in hundredths of a millimetre, 2540 to the inch, and viewports in pixels at 96 to
  // the inch. A width of 2880 units at 1440 per inch is 2 inches, giving 5080 and 192. At 1000 per
  // inch, 1000 x 500 units give 2540 x 1270 and 96 x 48. Without a placeable header a unit counts
  // as one pixel, so 960 units are 10 inches, or 25400.
  const std::vector<FrameCase> cases{
      {"placeable, 1440 per inch", PlaceableOptions{{0, 0, 2880, 1440}, 1440}, {}, {0, 0, 5080, 2540},
       {0, 0}, {2880, 1440}, {192, 96}},
      {"placeable, offset origin, 1000 per inch", PlaceableOptions{{-500, 100, 500, 600}, 1000}, {},
       {0, 0, 2540, 1270}, {-500, 100}, {1000, 500}, {96, 48}},
      {"plain, window extent at 96 dpi", std::nullopt,
       {PointRecord{Function::SetWindowOrg, {5, 6}}, PointRecord{Function::SetWindowExt, {960, 480}}},
       {0, 0, 25400, 12700}, {5, 6}, {960, 480}, {960, 480}},
      {"plain without window: the drawing's extent", std::nullopt,
       {RectRecord{Function::Rectangle, {0, 0, 192, 96}}}, {0, 0, 5080, 2540}, {0, 0}, {192, 96}, {192, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteOptions options;
    options.placeable = c.placeable;
    const Converted out = convert(c.records, options);
    EXPECT_EQ(out.header.frame, c.frame);
    // Bounds include their last pixel, so a viewport 192 wide ends at 191.
    EXPECT_EQ(out.header.bounds, (emf::RectL{0, 0, c.viewport_ext.x - 1, c.viewport_ext.y - 1}));
    // The order matters as well as the values. An offset picture such as (-500, 100) is moved by
    // the window origin alone, while the viewport origin stays at zero.
    const std::vector<emf::Record> prelude{
        emf::ValueRecord{emf::EMR_SETMAPMODE, emf::MM_ANISOTROPIC},
        emf::PointRecord{emf::EMR_SETWINDOWORGEX, c.window_org},
        emf::PointRecord{emf::EMR_SETWINDOWEXTEX, c.window_ext},
        emf::PointRecord{emf::EMR_SETVIEWPORTORGEX, {0, 0}},
        emf::PointRecord{emf::EMR_SETVIEWPORTEXTEX, c.viewport_ext}};
    EXPECT_EQ(out.prelude, prelude);
  }
}

TEST(WmfToEmf, HeaderCountsHandlesOfTheLargestSlot) {
  // Deleting slot 1 does not lower the count: the table must be large enough for the highest
  // handle ever used, not for the objects alive at the end.
  const Converted out = convert({CreatePen{}, CreateBrush{}, CreatePen{}, ObjectRecord{Function::DeleteObject, 1}});
  EXPECT_EQ(out.header.handles, 4);  // slots 0..2 are handles 1..3, plus handle 0
}

TEST(WmfToEmf, RegionSelectedAsClipInDeviceUnits) {
  // A region of one scan (y 10..20) with two spans: x 0..5 and 8..12.
  std::vector<std::uint8_t> region = words({0, 6, 0, 0, 0, 1, 20, 0, 10, 12, 20});
  // The scan starts with its count of 4 x values, then top 10 and bottom 20, then the x pairs 0, 5
  // and 8, 12, and ends with the count again.
  for (auto w : {4, 10, 20, 0, 5, 8, 12, 4}) test::put16(region, static_cast<std::uint16_t>(w));
  // A frame of 96 units at 96 per inch maps one unit to one pixel, so the region's numbers should
  // come out unchanged.
  const Converted out = convert({generic(Function::CreateRegion, region), ObjectRecord{Function::SelectClipRegion, 0},
                                 ObjectRecord{Function::SelectObject, 0}, ObjectRecord{Function::SelectClipRegion, 7}},
                                WriteOptions{PlaceableOptions{{0, 0, 96, 96}, 96}});
  const emf::Region expected{{0, 10, 12, 20}, {{0, 10, 5, 20}, {8, 10, 12, 20}}};
  // Creating the region yields no record of its own. It reaches the EMF when selected, and both
  // ways of selecting it give the same clip record.
  ASSERT_EQ(out.records.size(), 3u);
  EXPECT_EQ(out.records[0], emf::Record(emf::ExtSelectClipRgnRecord{emf::RGN_COPY, expected}));
  EXPECT_EQ(out.records[1], emf::Record(emf::ExtSelectClipRgnRecord{emf::RGN_COPY, expected}));
  // Slot 7 holds nothing, and selecting it as the clip gives a copy record without a region, which
  // resets clipping.
  EXPECT_EQ(out.records[2], emf::Record(emf::ExtSelectClipRgnRecord{emf::RGN_COPY, std::nullopt}));
}

TEST(WmfToEmf, DibBlitsBecomeStretchDibits) {
  // A 2x1 24-bit DIB.
  std::vector<std::uint8_t> dib;
  for (std::uint32_t v : {40u, 2u, 1u}) test::put32(dib, v);
  // One plane and 24 bits. With the three values before and the six zeros after, the header
  // reaches 40 bytes.
  test::put16(dib, 1), test::put16(dib, 24);
  for (int i = 0; i < 6; ++i) test::put32(dib, 0);
  // Two pixels of 3 bytes make 6, padded to 8 because DIB rows end on a 4-byte boundary.
  for (int i = 0; i < 8; ++i) dib.push_back(static_cast<std::uint8_t>(0x10 + i));
  // The fields keep the file's order: source height 1 and width 2, source y and x, then
  // destination height 50, width 100, y 10 and x 20. The expected values below list x before y and
  // width before height.
  DibStretchBlt stretch{0x00CC0020, 1, 2, 0, 0, 50, 100, 10, 20, dib};
  const Converted out = convert({stretch, DibBitBlt{0x00CC0020, 0, 0, 1, 2, 3, 4, dib}});
  ASSERT_EQ(out.records.size(), 2u);
  const auto* a = std::get_if<emf::StretchDibitsRecord>(&out.records[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((std::vector<std::int32_t>{a->x_dest, a->y_dest, a->cx_dest, a->cy_dest, a->cx_src, a->cy_src}),
            (std::vector<std::int32_t>{20, 10, 100, 50, 2, 1}));
  EXPECT_EQ(a->rop, 0x00CC0020u);
  // A 24-bit DIB has no colour table, so the info part is the bare header and the pixels start at
  // byte 40.
  EXPECT_EQ(a->dib.info.size(), 40u);
  EXPECT_EQ(a->dib.bits, std::vector<std::uint8_t>(dib.begin() + 40, dib.end()));
  const auto* b = std::get_if<emf::StretchDibitsRecord>(&out.records[1]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((std::vector<std::int32_t>{b->x_dest, b->y_dest, b->cx_dest, b->cy_dest}),
            (std::vector<std::int32_t>{4, 3, 2, 1}));
}

// A 2 x 2 device-dependent bitmap (Bitmap16) whose rows are the bytes
// 0x11.. (top) and 0x22.. (bottom), each row `width_bytes` long.
std::vector<std::uint8_t> bitmap16(std::uint8_t bpp, std::uint16_t width_bytes) {
  // The bitmap header is 10 bytes: type, width, height and bytes per row as words, then planes and
  // bits per pixel as single bytes.
  std::vector<std::uint8_t> b = words({0, 2, 2, width_bytes});
  b.push_back(1), b.push_back(bpp);
  for (std::uint8_t row : {0x11, 0x22})
    for (std::uint16_t i = 0; i < width_bytes; ++i) b.push_back(row);
  return b;
}

TEST(WmfToEmf, DeviceBitmapBlitsBecomeBottomUpDibs) {
  struct BitmapCase {
    std::uint8_t bpp;
    std::uint16_t width_bytes;
    std::size_t info_size;   // 0: the blit is dropped
    std::size_t stride;
  };
  // The info size is the 40-byte header plus 4 bytes per colour: 2 colours for 1 bit give 48, and
  // 16 for 4 bits give 104. Device rows are padded to 2 bytes but DIB rows to 4, so a 2-byte row
  // grows to 4 and a 6-byte row to 8. The 8-bit bitmap is expected to yield no record.
  const std::vector<BitmapCase> cases{
      {1, 2, 40 + 8, 4}, {4, 2, 40 + 64, 4}, {8, 2, 0, 0}, {16, 4, 40, 4}, {24, 6, 40, 8}, {32, 8, 40, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE("bits per pixel " + std::to_string(c.bpp));
    // META_BITBLT: rop, ySrc, xSrc, height, width, yDest, xDest, bitmap.
    std::vector<std::uint8_t> params = words({0x0020, 0x00CC, 0, 0, 2, 2, 7, 5});
    const auto bm = bitmap16(c.bpp, c.width_bytes);
    params.insert(params.end(), bm.begin(), bm.end());
    const Converted out = convert({generic(Function::BitBlt, params)});
    if (c.info_size == 0) {
      EXPECT_TRUE(out.records.empty());
      continue;
    }
    ASSERT_EQ(out.records.size(), 1u);
    const auto* r = std::get_if<emf::StretchDibitsRecord>(&out.records[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::vector<std::int32_t>{r->x_dest, r->y_dest, r->cx_dest, r->cy_dest}),
              (std::vector<std::int32_t>{5, 7, 2, 2}));
    EXPECT_EQ(r->dib.info.size(), c.info_size);
    emf::DibHeader h;
    ASSERT_TRUE(emf::parse_dib_header(r->dib, h));
    // A positive height marks a DIB as bottom-up, which is why the rows must be turned over.
    EXPECT_EQ((std::vector<int>{h.width, h.height, h.bit_count}), (std::vector<int>{2, 2, c.bpp}));
    ASSERT_EQ(r->dib.bits.size(), 2 * c.stride);
    EXPECT_EQ(r->dib.bits[0], 0x22);         // bottom row first
    EXPECT_EQ(r->dib.bits[c.stride], 0x11);
  }
}

TEST(WmfToEmf, PatternBrushes) {
  // BS_PATTERN with a monochrome device bitmap: a mono brush; BS_DIBPATTERNPT
  // with a 1-bit DIB keeps its colours; a bitmap that does not fit: a grey stand-in.
  std::vector<std::uint8_t> dib;
  for (std::uint32_t v : {40u, 2u, 2u}) test::put32(dib, v);
  test::put16(dib, 1), test::put16(dib, 1);
  for (int i = 0; i < 6; ++i) test::put32(dib, 0);
  // Two colours follow the 40-byte header, so the info part compared below is 48 bytes long.
  test::put32(dib, 0x0000FF), test::put32(dib, 0x00FF00);
  for (int i = 0; i < 8; ++i) dib.push_back(0xAA);
  auto broken = bitmap16(1, 2);
  // The 14-byte bitmap loses its second row while its header still claims two.
  broken.resize(broken.size() - 2);
  const Converted out = convert({DibCreatePatternBrush{emf::BS_PATTERN, 0, bitmap16(1, 2)},
                                 DibCreatePatternBrush{emf::BS_DIBPATTERNPT, 0, dib},
                                 DibCreatePatternBrush{emf::BS_PATTERN, 0, broken}});
  // The unusable bitmap must also produce a brush. Its slot then stays taken, and later objects
  // keep the handles that the WMF's slot numbers imply.
  ASSERT_EQ(out.records.size(), 3u);
  const auto* mono = std::get_if<emf::CreateDibBrushRecord>(&out.records[0]);
  ASSERT_NE(mono, nullptr);
  // A mono brush is drawn in the current text and background colours, unlike the DIB brush, which
  // brings its own.
  EXPECT_EQ(mono->type, emf::EMR_CREATEMONOBRUSH);
  EXPECT_EQ(mono->handle, 1u);
  const auto* pt = std::get_if<emf::CreateDibBrushRecord>(&out.records[1]);
  ASSERT_NE(pt, nullptr);
  EXPECT_EQ(pt->type, emf::EMR_CREATEDIBPATTERNBRUSHPT);
  EXPECT_EQ(pt->handle, 2u);
  EXPECT_EQ(pt->dib.info, std::vector<std::uint8_t>(dib.begin(), dib.begin() + 48));
  EXPECT_EQ(out.records[2], emf::Record(emf::CreateBrushRecord{3, {emf::BS_SOLID, 0x808080, 0}}));
}

TEST(WmfToEmf, DamagedOrForeignInputGivesTheReadersError) {
  std::vector<std::uint8_t> good = write_wmf(std::vector<Body>{RectRecord{Function::Rectangle, {0, 0, 5, 5}}});
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<std::uint8_t> bad_size = test::plain_header();
  // The size counts the size field and function number themselves, 3 words together, so 2 is too
  // small for any record.
  test::put_record(bad_size, 2, 0x041B);
  // The first two inputs are shorter than the 18-byte header, and the last has no valid header at
  // all.
  const std::vector<std::vector<std::uint8_t>> inputs{{}, {1, 2, 3}, truncated, bad_size,
                                                      std::vector<std::uint8_t>(64, 0xFF)};
  for (const auto& in : inputs) {
    try {
      wmf_to_emf(in);
      ADD_FAILURE() << "no error for " << in.size() << " bytes";
    } catch (const WmfError& e) {
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    }
  }
}

TEST(WmfToEmf, OutputIsDeterministic) {
  const std::vector<Body> body{font(204), ObjectRecord{Function::SelectObject, 0}, TextOut{{1, 2}, "\xC0"}};
  const auto wmf = write_wmf(body);
  // All bytes are compared, so a field left unset or taken from the clock could make the two
  // results differ.
  EXPECT_EQ(wmf_to_emf(wmf), wmf_to_emf(wmf));
}

}  // namespace
}  // namespace qp::platform::wmf

// Writer → reader round trips for every typed record, and the header fields
// the writer computes.
#include <gtest/gtest.h>

#include "platform/metafile/wmf_reader.hpp"
#include "platform/metafile/wmf_writer.hpp"

namespace qp::platform::wmf {
namespace {

// Passes records through write_wmf and read_wmf and expects equal values back, first one per file
// and then all in a single file. Other tests check what the writer derives from the records:
// sizes, the largest record, the number of object slots and the placeable checksum. The last test
// covers records that the writer must refuse with a WmfError. typed_records supplies the shared
// samples, and dib fills their bitmap bytes with a repeatable pattern that is not a real bitmap.
std::vector<std::uint8_t> dib(std::size_t n) {
  std::vector<std::uint8_t> d(n);
  // Gives 1, 8, 15 and so on, keeping the low 8 bits: index 36 gives 253 and index 37 wraps from
  // 260 to 4. Neighbouring bytes always differ, so shifted data is noticed.
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return d;
}

struct Case {
  const char* name;
  Body body;
};

// The samples favour edges: the extremes of 16-bit coordinates, text of odd and even length, empty
// point lists, and blits with and without a bitmap. A new sample is picked up by both round-trip
// tests.
std::vector<Case> typed_records() {
  const RectS rc{-10, 20, 300, 400};
  const ColorRef red{0xFF, 0x10, 0x20, 0};
  LogFont lf;
  lf.height = -24;
  lf.width = 3;
  lf.escapement = 900;
  lf.orientation = 900;
  lf.weight = 700;
  lf.italic = 1;
  lf.underline = 1;
  lf.strike_out = 1;
  lf.charset = 238;
  lf.out_precision = 3;
  lf.clip_precision = 2;
  lf.quality = 5;
  lf.pitch_and_family = 0x22;
  lf.face_name = "Times New Roman";
  LogFont long_face = lf;
  // 31 characters are the longest face name that fits, as the 32-byte field also holds the
  // terminating zero. The writer test shows 32 being refused.
  long_face.face_name = std::string(31, 'A');
  return {
      {"SetWindowOrg", PointRecord{Function::SetWindowOrg, {-5, 7}}},
      {"SetWindowExt", PointRecord{Function::SetWindowExt, {1000, -800}}},
      {"SetViewportOrg", PointRecord{Function::SetViewportOrg, {1, 2}}},
      {"SetViewportExt", PointRecord{Function::SetViewportExt, {32767, -32768}}},
      {"MoveTo", PointRecord{Function::MoveTo, {10, 20}}},
      {"LineTo", PointRecord{Function::LineTo, {30, 40}}},
      {"SetMapMode", ModeRecord{Function::SetMapMode, 8}},
      {"SetBkMode", ModeRecord{Function::SetBkMode, 1}},
      {"SetTextAlign", ModeRecord{Function::SetTextAlign, 0x18}},
      {"SetPolyFillMode", ModeRecord{Function::SetPolyFillMode, 2}},
      {"SetRop2", ModeRecord{Function::SetRop2, 13}},
      {"SetStretchBltMode", ModeRecord{Function::SetStretchBltMode, 3}},
      {"SetBkColor", ColorRecord{Function::SetBkColor, {1, 2, 3, 0}}},
      {"SetTextColor", ColorRecord{Function::SetTextColor, red}},
      {"Rectangle", RectRecord{Function::Rectangle, rc}},
      {"Ellipse", RectRecord{Function::Ellipse, rc}},
      {"IntersectClipRect", RectRecord{Function::IntersectClipRect, rc}},
      {"ExcludeClipRect", RectRecord{Function::ExcludeClipRect, rc}},
      {"RoundRect", RoundRect{rc, 15, 25}},
      {"Arc", ArcRecord{Function::Arc, rc, {1, 2}, {3, 4}}},
      {"Pie", ArcRecord{Function::Pie, rc, {5, 6}, {7, 8}}},
      {"Chord", ArcRecord{Function::Chord, rc, {9, 10}, {11, 12}}},
      {"Polygon", PolyRecord{Function::Polygon, {{0, 0}, {10, 0}, {10, 10}}}},
      {"PolylineEmpty", PolyRecord{Function::Polyline, {}}},
      {"Polyline", PolyRecord{Function::Polyline, {{-1, -2}, {3, 4}}}},
      {"PolyPolygon", PolyPolygon{{{{0, 0}, {1, 1}, {2, 0}}, {{5, 5}, {6, 6}, {7, 5}, {5, 5}}}}},
      {"TextOutOdd", TextOut{{100, 200}, "Hi!"}},
      {"TextOutEven", TextOut{{-1, 0}, "caf\xE9"}},
      {"ExtTextOutPlain", ExtTextOut{{5, 6}, 0, std::nullopt, "abc", {}}},
      {"ExtTextOutRectDx", ExtTextOut{{5, 6}, kEtoOpaque | kEtoClipped, rc, "abcd", {10, 11, 12, 13}}},
      {"ExtTextOutClippedOddDx", ExtTextOut{{5, 6}, kEtoClipped, rc, "xyz", {7, 8, 9}}},
      {"ExtTextOutEmpty", ExtTextOut{{0, 0}, kEtoOpaque, rc, "", {}}},
      {"CreatePen", CreatePen{5, {3, 0}, red}},
      {"CreateBrush", CreateBrush{2, {0, 0x80, 0xFF, 0}, 4}},
      {"CreateFont", CreateFont{lf}},
      {"CreateFontLongFace", CreateFont{long_face}},
      {"CreatePalette", CreatePalette{0x0300, {{1, 2, 3, 0}, {4, 5, 6, 1}}}},
      {"SelectObject", ObjectRecord{Function::SelectObject, 3}},
      {"DeleteObject", ObjectRecord{Function::DeleteObject, 0}},
      {"SelectPalette", ObjectRecord{Function::SelectPalette, 1}},
      {"SelectClipRegion", ObjectRecord{Function::SelectClipRegion, 2}},
      {"SaveDC", SaveDC{}},
      {"RestoreDC", RestoreDC{-2}},
      {"DibStretchBlt", DibStretchBlt{0x00CC0020, 10, 20, 1, 2, 100, 200, 30, 40, dib(48)}},
      {"DibStretchBltNoBitmap", DibStretchBlt{0x00F00021, 10, 20, 1, 2, 100, 200, 30, 40, {}}},
      {"DibBitBlt", DibBitBlt{0x00CC0020, 1, 2, 30, 40, 5, 6, dib(44)}},
      {"DibBitBltNoBitmap", DibBitBlt{0x00000042, 1, 2, 30, 40, 5, 6, {}}},
      {"StretchDib", StretchDib{0x00CC0020, 0, 8, 9, 0, 1, 80, 90, 10, 11, dib(60)}},
      {"DibCreatePatternBrush", DibCreatePatternBrush{5, 0, dib(52)}},
      {"Escape", Escape{15, {1, 2, 3, 4, 5}}},
      {"EscapeEmpty", Escape{0x0001, {}}},
      {"SetPixel", SetPixel{{7, 8}, red}},
      {"Generic", GenericRecord{static_cast<std::uint16_t>(Function::SetTextCharExtra), {4, 0}}},
      {"GenericUnknown", GenericRecord{0x7777, {1, 2, 3, 4}}},
  };
}

TEST(WmfRoundTrip, EveryTypedRecordComesBackEqual) {
  for (const auto& c : typed_records()) {
    SCOPED_TRACE(c.name);
    std::vector<Body> in{c.body};
    auto bytes = write_wmf(in);
    Metafile m = read_wmf(bytes);
    ASSERT_TRUE(m.ok()) << *m.error;
    EXPECT_TRUE(m.warnings.empty()) << m.warnings.front();
    // One record goes in and two come out, because the writer adds the META_EOF itself.
    ASSERT_EQ(m.records.size(), 2u);
    EXPECT_EQ(m.records[0].function, function_of(c.body));
    EXPECT_EQ(m.records[0].offset, 18u);
    EXPECT_TRUE(m.records[0].body == c.body);
    EXPECT_TRUE(m.records[0].problem.empty());
    EXPECT_EQ(m.records[1].function, 0);
    EXPECT_EQ(m.records[1].size_words, 3u);
  }
}

TEST(WmfRoundTrip, AllRecordsInOneFileKeepOrderAndOffsets) {
  std::vector<Body> in;
  for (auto& c : typed_records()) in.push_back(c.body);
  auto bytes = write_wmf(in, {PlaceableOptions{{0, 0, 2000, 1000}, 576}});
  Metafile m = read_wmf(bytes);
  ASSERT_TRUE(m.ok()) << *m.error;
  EXPECT_TRUE(m.warnings.empty());
  ASSERT_EQ(m.records.size(), in.size() + 1);
  // Records start after the 22-byte placeable header and the 18-byte WMF header.
  std::uint64_t offset = 22 + 18;
  std::uint32_t max_words = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_TRUE(m.records[i].body == in[i]) << i;
    EXPECT_EQ(m.records[i].offset, offset);
    offset += m.records[i].size_bytes();
    max_words = std::max(max_words, m.records[i].size_words);
  }
  // Only the 6-byte META_EOF may follow the last given record.
  EXPECT_EQ(offset + 6, bytes.size());
  ASSERT_TRUE(m.header);
  // The header's size is in 16-bit words and leaves out the placeable header, hence the 22 bytes
  // taken off first.
  EXPECT_EQ(m.header->size_words, (bytes.size() - 22) / 2);
  EXPECT_EQ(m.header->max_record_words, max_words);
}

TEST(WmfRoundTrip, HeaderCountsTheObjectTableAndIsDeterministic) {
  const ColorRef black{};
  std::vector<Body> in{
      CreatePen{0, {1, 0}, black},                   // slot 0
      CreateBrush{0, black, 0},                      // slot 1
      ObjectRecord{Function::DeleteObject, 0},       // frees 0
      CreateBrush{1, black, 0},                      // reuses 0
      CreatePalette{0x0300, {{1, 2, 3, 0}}},         // slot 2
      PolyRecord{Function::Polygon, std::vector<PointS>(100, PointS{1, 2})},
      GenericRecord{0, {}},                          // explicit META_EOF is kept, not doubled
  };
  auto bytes = write_wmf(in);
  EXPECT_EQ(bytes, write_wmf(in));
  Metafile m = read_wmf(bytes);
  ASSERT_TRUE(m.ok()) << *m.error;
  ASSERT_TRUE(m.header);
  EXPECT_EQ(m.header->type, kMemoryMetafile);
  EXPECT_EQ(m.header->version, kVersion3);
  // Four objects are created but slot 0 is used twice, so the count is the highest number of slots
  // in use, not the number of create records.
  EXPECT_EQ(m.header->object_count, 3);
  // The polygon is the largest record: 3 words of size and function, 1 for the count and 2 for
  // each of its 100 points, 204 in all.
  EXPECT_EQ(m.header->max_record_words, 3u + 1 + 200);
  EXPECT_EQ(m.header->size_words * 2u, bytes.size());
  // An added second META_EOF would make this one larger than the input.
  ASSERT_EQ(m.records.size(), in.size());
  EXPECT_EQ(m.records[0].object_index, 0);
  EXPECT_EQ(m.records[1].object_index, 1);
  EXPECT_EQ(m.records[3].object_index, 0);
  EXPECT_EQ(m.records[4].object_index, 2);
  // Only records that create an object carry a slot index; DeleteObject names one in its body
  // instead.
  EXPECT_FALSE(m.records[2].object_index);
}

TEST(WmfRoundTrip, PlaceableChecksumIsWrittenAndVerified) {
  std::vector<Body> in{PointRecord{Function::LineTo, {1, 1}}};
  auto bytes = write_wmf(in, {PlaceableOptions{{-100, -50, 2100, 2970}, 2540}});
  // The checksum is the XOR of the first ten words, computed here independently.
  std::uint16_t x = 0;
  // Joins byte pairs as little-endian words. Bytes 0 to 19 are covered and the checksum itself, at
  // 20 and 21, is left out.
  for (int i = 0; i < 20; i += 2) x ^= static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
  EXPECT_EQ(bytes[20] | (bytes[21] << 8), x);
  EXPECT_EQ(bytes[0], 0xD7);
  EXPECT_EQ(bytes[3], 0x9A);

  Metafile m = read_wmf(bytes);
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(m.placeable);
  EXPECT_TRUE(m.placeable->checksum_ok);
  EXPECT_EQ(m.placeable->bounds, (RectS{-100, -50, 2100, 2970}));
  EXPECT_EQ(m.placeable->inch, 2540);
  EXPECT_TRUE(m.warnings.empty());

  // Flipping a single bit is certain to make the stored value differ from the computed one.
  bytes[20] ^= 0x01;  // a wrong checksum is only a warning
  m = read_wmf(bytes);
  ASSERT_TRUE(m.ok());
  EXPECT_FALSE(m.placeable->checksum_ok);
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_NE(m.warnings[0].find("checksum"), std::string::npos);
  EXPECT_EQ(m.records.size(), 2u);
}

TEST(WmfWriter, RejectsRecordsItCannotEncode) {
  const RectS rc{0, 0, 1, 1};
  // The message is a fragment that must occur in the exception text, so each case shows that it
  // was refused for the intended reason.
  struct Bad {
    const char* name;
    Body body;
    const char* message;
  } cases[] = {
      {"point shape, rectangle function", PointRecord{Function::Rectangle, {}}, "META_RECTANGLE"},
      {"mode shape, line function", ModeRecord{Function::LineTo, 1}, "not a mode record"},
      {"colour shape", ColorRecord{Function::SetMapMode, {}}, "not a colour record"},
      {"rect shape", RectRecord{Function::Arc, rc}, "not a rectangle record"},
      {"arc shape", ArcRecord{Function::Ellipse, rc, {}, {}}, "not an arc record"},
      {"poly shape", PolyRecord{Function::PolyPolygon, {}}, "not a polygon"},
      {"object shape", ObjectRecord{Function::SaveDC, 0}, "not an object record"},
      {"rect without flag", ExtTextOut{{}, 0, rc, "a", {}}, "ETO_OPAQUE"},
      {"flag without rect", ExtTextOut{{}, kEtoClipped, std::nullopt, "a", {}}, "ETO_OPAQUE"},
      {"dx count", ExtTextOut{{}, 0, std::nullopt, "ab", {1}}, "dx"},
      {"face too long", CreateFont{LogFont{.face_name = std::string(32, 'x')}}, "face name"},
      {"odd generic", GenericRecord{0x0108, {1}}, "odd"},
      {"too many points", PolyRecord{Function::Polyline, std::vector<PointS>(40000)}, "too many points"},
  };
  // The cases fall into three groups: a function that does not belong to the record's type, fields
  // that contradict each other, such as a rectangle without its option flag, and data that does
  // not fit the format. The lone byte in the odd generic record, for instance, cannot fill a
  // 16-bit word.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Body> in{c.body};
    try {
      write_wmf(in);
      // ADD_FAILURE does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const WmfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // An explicit META_EOF is accepted only as the last record; here SaveDC would follow the end of
  // the metafile.
  std::vector<Body> eof_first{GenericRecord{0, {}}, SaveDC{}};
  EXPECT_THROW(write_wmf(eof_first), WmfError);
}

}  // namespace
}  // namespace qp::platform::wmf

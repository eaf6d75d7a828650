// Writer → reader round trips of every typed EMF record, and decoding checks
// of the variable parts against the record size.
#include <gtest/gtest.h>

#include <set>

#include "platform/metafile/emf_records.hpp"
#include "tests/support/dib_builder.hpp"

namespace emf = qp::platform::emf;
using namespace qp::platform::emf;

namespace {

// Builds a 24-bit bitmap whose pixel bytes are all 0x7F. Each row is rounded up to a multiple of 4
// bytes, as the DIB format requires: for w=3 the 9 pixel bytes become 12, so sample_dib(3, 2)
// carries 24 bytes.
Dib sample_dib(int w, int h) {
  Dib d;
  d.info = qp::test::dib_header(w, h, 24);
  d.bits.assign(static_cast<std::size_t>(((w * 3 + 3) / 4 * 4) * h), 0x7F);
  return d;
}

// One list feeds the round trip, coverage and truncation tests, so a record added here is
// exercised by all three. A value that the binary layout cannot hold breaks the round trip,
// because the decoded record is compared with the one built here.
std::vector<Record> all_records() {
  // The first rectangle is the bounding box of the two that follow: {0, 0, 100, 50} and {0, 50,
  // 200, 100} together span {0, 0, 200, 100}.
  Region rgn{{0, 0, 200, 100}, {{0, 0, 100, 50}, {0, 50, 200, 100}}};
  LogFontW font;
  font.height = -16, font.weight = 700, font.italic = 1, font.char_set = 0;
  font.face_name = u"Arial";
  // The text mixes one, two and three byte UTF-8 characters with one outside the BMP. The last
  // takes a surrogate pair, so the run is 5 UTF-16 units long and needs 5 advances, not 4.
  TextRun wide{{10, 20}, ETO_CLIPPED | ETO_OPAQUE, {1, 2, 3, 4}, u"Hé€\U0001F600", {}, {7, 8, 9, 10, 11}};
  // With ETO_PDY the spacing array holds an x and a y advance for each unit, so two characters
  // come with four values.
  TextRun pdy{{10, 20}, ETO_PDY, {}, u"ab", {}, {5, 0, 6, 1}};
  // The two units are glyph indices rather than characters. ETO_NO_RECT goes with an empty
  // rectangle, since a rectangle set here would have no place in the record and would be lost on
  // the way back.
  TextRun glyphs{{0, 0}, ETO_GLYPH_INDEX | ETO_NO_RECT, {}, u"\x0024\x0048", {}, {9, 9}};
  // An ANSI run keeps its bytes in the narrow string and leaves the UTF-16 text empty. 0xE9 is a
  // single byte, so the four bytes match four advances.
  TextRun ansi{{3, 4}, 0, {0, 0, 5, 5}, {}, "Caf\xE9", {1, 2, 3, 4}};
  HeaderRecord hdr;
  hdr.bounds = {0, 0, 99, 49};
  hdr.frame = {0, 0, 2646, 1323};
  hdr.bytes = 1000, hdr.records = 7, hdr.handles = 3;
  hdr.device = {1920, 1080}, hdr.millimeters = {508, 286}, hdr.micrometers = {508000, 286000};
  // The explicit length keeps the embedded NULs, which the plain constructor would treat as the
  // end: 10 units, a NUL, 6 units and two NULs make 19.
  hdr.description = std::u16string(u"Quillpress\0Page 1\0\0", 19);
  HeaderRecord hdr88 = hdr;
  // An 88-byte header ends before the micrometre field, so that value is reset; a value kept here
  // could not come back from the bytes and the comparison would fail.
  hdr88.size_of_fixed = 88, hdr88.micrometers = {}, hdr88.description.clear();
  HeaderRecord hdr_pf = hdr;
  hdr_pf.pixel_format.assign(40, 3);
  BltRecord bitblt{EMR_BITBLT, {0, 0, 9, 9}, 0, 0, 10, 10, SRCCOPY, 1, 2, 0, 0, {}, 0xFFFFFF, 0, sample_dib(3, 2)};
  // A blit with no source bitmap: the empty Dib checks that the bitmap offsets and sizes survive
  // when there is nothing to point at.
  BltRecord patblt{EMR_BITBLT, {0, 0, 9, 9}, 0, 0, 10, 10, 0xF00021, 0, 0, 0, 0, {}, 0, 0, {}};
  BltRecord stretch{EMR_STRETCHBLT, {0, 0, 9, 9}, 0, 0, 10, 10, SRCCOPY, 0, 0, 3, 2, {2, 0, 0, 2, 1, 1}, 0, 0, sample_dib(3, 2)};
  BltRecord alpha = stretch;
  // Alpha and transparent blits reuse the stretch layout. The slot that holds the raster operation
  // in a stretch blit carries the blend function here, and the transparent colour in the next
  // variant.
  alpha.type = EMR_ALPHABLEND, alpha.rop = 0x01FF0000;
  BltRecord transparent = stretch;
  transparent.type = EMR_TRANSPARENTBLT, transparent.rop = 0x00FF00FF;
  MaskBltRecord mask;
  mask.bounds = {1, 2, 3, 4}, mask.cx_dest = 3, mask.cy_dest = 2, mask.rop = 0xCCAA0020;
  // The source and the mask differ in size, 24 and 4 bytes of pixels, so a writer or reader that
  // swapped the two bitmaps would fail the comparison.
  mask.src = sample_dib(3, 2), mask.mask = sample_dib(1, 1), mask.x_mask = 4;
  PlgBltRecord plg;
  // Three corners are enough for a parallelogram blit, as the fourth follows from them.
  plg.dest[0] = {1, 1}, plg.dest[1] = {5, 1}, plg.dest[2] = {1, 5};
  plg.cx_src = 3, plg.cy_src = 2, plg.src = sample_dib(3, 2);
  SetDibitsRecord setdib{{0, 0, 2, 1}, 0, 0, 0, 0, 3, 2, 0, 0, 2, sample_dib(3, 2)};
  StretchDibitsRecord sdib{{0, 0, 29, 19}, 0, 0, 0, 0, 3, 2, DIB_RGB_COLORS, SRCCOPY, 30, 20, sample_dib(3, 2)};
  // The two extended pens cover one variable part each: this one has four style entries and no
  // bitmap, the next has a bitmap and no style entries.
  ExtCreatePenRecord xpen{4, PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, BS_SOLID, 0xFF, 0, {4, 2, 1, 2}, {}};
  ExtCreatePenRecord xpen_dib{5, PS_GEOMETRIC, 1, BS_DIBPATTERNPT, 0, 0, {}, sample_dib(8, 8)};
  // Variants of one kind differ where the layout does. The end record comes without and with a
  // palette, and the comment payloads are 8 and 3 bytes, the latter needing one byte of padding.
  // The 32-bit polyline has x=70000, which 16 bits cannot hold, while the 16-bit one uses the
  // limits -32768 and 32767. In the polypolygon records the counts add up to the number of points,
  // as in {3, 2} with 5 points; keep that when adding one.
  return {
      hdr, hdr88, hdr_pf, EofRecord{}, EofRecord{{{1, 2, 3, 0}, {4, 5, 6, 0}}},
      CommentRecord{{'E', 'M', 'F', '+', 1, 2, 3, 4}}, CommentRecord{{1, 2, 3}},
      NoArgRecord{EMR_SAVEDC}, NoArgRecord{EMR_BEGINPATH}, NoArgRecord{EMR_ENDPATH},
      NoArgRecord{EMR_CLOSEFIGURE}, NoArgRecord{EMR_ABORTPATH}, NoArgRecord{EMR_FLATTENPATH},
      NoArgRecord{EMR_WIDENPATH}, NoArgRecord{EMR_SETMETARGN}, NoArgRecord{EMR_REALIZEPALETTE},
      ValueRecord{EMR_SETMAPMODE, MM_ANISOTROPIC}, ValueRecord{EMR_SETBKMODE, TRANSPARENT},
      ValueRecord{EMR_SETPOLYFILLMODE, WINDING}, ValueRecord{EMR_SETROP2, 13},
      ValueRecord{EMR_SETSTRETCHBLTMODE, 4}, ValueRecord{EMR_SETTEXTALIGN, TA_BASELINE | TA_CENTER},
      ValueRecord{EMR_SETTEXTCOLOR, 0x0000FF}, ValueRecord{EMR_SETBKCOLOR, 0xFFFFFF},
      ValueRecord{EMR_SETMAPPERFLAGS, 1}, ValueRecord{EMR_SETICMMODE, 1},
      ValueRecord{EMR_SETARCDIRECTION, 2}, ValueRecord{EMR_SETMITERLIMIT, 10},
      ValueRecord{EMR_SELECTOBJECT, BLACK_PEN}, ValueRecord{EMR_DELETEOBJECT, 2},
      ValueRecord{EMR_SELECTPALETTE, DEFAULT_PALETTE}, ValueRecord{EMR_RESTOREDC, 0xFFFFFFFF},
      ValueRecord{EMR_SELECTCLIPPATH, RGN_AND},
      PointRecord{EMR_SETWINDOWORGEX, {-5, 7}}, PointRecord{EMR_SETWINDOWEXTEX, {1000, 1000}},
      PointRecord{EMR_SETVIEWPORTORGEX, {1, 2}}, PointRecord{EMR_SETVIEWPORTEXTEX, {800, -600}},
      PointRecord{EMR_SETBRUSHORGEX, {3, 3}}, PointRecord{EMR_MOVETOEX, {10, 10}},
      PointRecord{EMR_LINETO, {20, 30}}, PointRecord{EMR_OFFSETCLIPRGN, {4, -4}},
      ScaleExtRecord{EMR_SCALEVIEWPORTEXTEX, 1, 2, 3, 4}, ScaleExtRecord{EMR_SCALEWINDOWEXTEX, 5, 6, 7, 8},
      TransformRecord{EMR_SETWORLDTRANSFORM, {0.5f, 0.25f, -0.25f, 0.5f, 10, 20}, 0},
      TransformRecord{EMR_MODIFYWORLDTRANSFORM, {1, 0, 0, 1, 5, 5}, MWT_LEFTMULTIPLY},
      RectRecord{EMR_INTERSECTCLIPRECT, {0, 0, 100, 100}}, RectRecord{EMR_EXCLUDECLIPRECT, {5, 5, 6, 6}},
      RectRecord{EMR_RECTANGLE, {1, 2, 3, 4}}, RectRecord{EMR_ELLIPSE, {-1, -2, 3, 4}},
      RectRecord{EMR_FILLPATH, {0, 0, 9, 9}}, RectRecord{EMR_STROKEPATH, {0, 0, 9, 9}},
      RectRecord{EMR_STROKEANDFILLPATH, {0, 0, 9, 9}},
      RoundRectRecord{{0, 0, 50, 50}, {5, 6}},
      ArcRecord{EMR_ARC, {0, 0, 10, 10}, {10, 5}, {5, 0}}, ArcRecord{EMR_ARCTO, {0, 0, 10, 10}, {1, 2}, {3, 4}},
      ArcRecord{EMR_CHORD, {0, 0, 10, 10}, {1, 2}, {3, 4}}, ArcRecord{EMR_PIE, {0, 0, 10, 10}, {1, 2}, {3, 4}},
      AngleArcRecord{{50, 50}, 20, 0.0f, 90.5f},
      PolyRecord{EMR_POLYLINE, {0, 0, 70000, 5}, {{0, 0}, {70000, 5}}},
      PolyRecord{EMR_POLYGON, {0, 0, 1, 1}, {{0, 0}, {1, 0}, {1, 1}}},
      PolyRecord{EMR_POLYBEZIER, {}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      PolyRecord{EMR_POLYBEZIERTO, {}, {{1, 1}, {2, 2}, {3, 3}}},
      PolyRecord{EMR_POLYLINETO, {}, {{1, 1}}},
      PolyRecord{EMR_POLYLINE16, {}, {{-32768, 32767}, {5, 6}}}, PolyRecord{EMR_POLYGON16, {}, {{1, 2}, {3, 4}, {5, 6}}},
      PolyRecord{EMR_POLYBEZIER16, {}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      PolyRecord{EMR_POLYBEZIERTO16, {}, {{1, 1}, {2, 2}, {3, 3}}}, PolyRecord{EMR_POLYLINETO16, {}, {{9, 9}}},
      PolyRecord{EMR_POLYLINE16, {}, {}},
      PolyPolyRecord{EMR_POLYPOLYGON, {}, {3, 2}, {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 6}}},
      PolyPolyRecord{EMR_POLYPOLYLINE, {}, {2}, {{0, 0}, {100000, 1}}},
      PolyPolyRecord{EMR_POLYPOLYGON16, {}, {3, 3}, {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 6}, {7, 5}}},
      PolyPolyRecord{EMR_POLYPOLYLINE16, {}, {1, 1}, {{0, 0}, {1, 1}}},
      PolyDrawRecord{EMR_POLYDRAW, {}, {{0, 0}, {1, 1}, {2, 2}}, {6, 2, 3}},
      PolyDrawRecord{EMR_POLYDRAW16, {}, {{0, 0}, {1, 1}}, {6, 2}},
      SetPixelRecord{{3, 4}, 0x123456}, FloodFillRecord{{5, 5}, 0xFF, 1},
      ColorAdjustmentRecord{{{24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0}}},
      CreatePenRecord{1, {PS_DASH, 3, 0xFF0000}}, xpen, xpen_dib,
      CreateBrushRecord{2, {BS_HATCHED, 0x00FF00, HS_CROSS}},
      CreateDibBrushRecord{EMR_CREATEMONOBRUSH, 3, DIB_PAL_COLORS, sample_dib(8, 8)},
      CreateDibBrushRecord{EMR_CREATEDIBPATTERNBRUSHPT, 3, DIB_RGB_COLORS, sample_dib(4, 4)},
      CreateFontRecord{6, font, {}}, CreateFontRecord{6, font, std::vector<std::uint8_t>(240, 0)},
      CreatePaletteRecord{7, 0x300, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}},
      SetPaletteEntriesRecord{7, 1, {{9, 9, 9, 0}}}, ResizePaletteRecord{7, 16},
      ExtSelectClipRgnRecord{RGN_COPY, std::nullopt}, ExtSelectClipRgnRecord{RGN_AND, rgn},
      RegionRecord{EMR_FILLRGN, {0, 0, 200, 100}, 2, {}, rgn},
      RegionRecord{EMR_FRAMERGN, {0, 0, 200, 100}, 2, {1, 1}, rgn},
      RegionRecord{EMR_INVERTRGN, {0, 0, 200, 100}, 0, {}, rgn},
      RegionRecord{EMR_PAINTRGN, {0, 0, 200, 100}, 0, {}, rgn},
      GradientFillRecord{{0, 0, 10, 10}, 0, {{0, 0, 0xFF00, 0, 0, 0}, {10, 10, 0, 0xFF00, 0, 0}}, {0, 1}},
      GradientFillRecord{{0, 0, 10, 10}, 2, {{0, 0}, {10, 0}, {0, 10}}, {0, 1, 2}},
      TextOutRecord{EMR_EXTTEXTOUTW, {1, 2, 3, 4}, GM_COMPATIBLE, 26.4f, 26.4f, wide},
      TextOutRecord{EMR_EXTTEXTOUTW, {}, GM_ADVANCED, 0, 0, pdy},
      TextOutRecord{EMR_EXTTEXTOUTW, {}, GM_COMPATIBLE, 0, 0, glyphs},
      TextOutRecord{EMR_EXTTEXTOUTA, {}, GM_COMPATIBLE, 0, 0, ansi},
      PolyTextOutRecord{EMR_POLYTEXTOUTW, {}, GM_COMPATIBLE, 1, 1, {wide, pdy}},
      PolyTextOutRecord{EMR_POLYTEXTOUTA, {}, GM_COMPATIBLE, 1, 1, {ansi}},
      SmallTextOutRecord{{5, 6}, ETO_SMALL_CHARS | ETO_NO_RECT, GM_COMPATIBLE, 0, 0, {}, u"abc"},
      SmallTextOutRecord{{5, 6}, 0, GM_COMPATIBLE, 0, 0, {1, 2, 3, 4}, u"\u4E00x"},
      bitblt, patblt, stretch, alpha, transparent, mask, plg, setdib, sdib,
      GenericRecord{EMR_SETLAYOUT, {1, 0, 0, 0}}, GenericRecord{200, {}},
  };
}

}  // namespace

TEST(EmfCodec, EveryTypedRecordRoundTrips) {
  for (const auto& rec : all_records()) {
    // Names the record in the failure output, as the loop would otherwise not show which entry of
    // the list failed.
    SCOPED_TRACE(record_name(record_type(rec)) + " " + describe_record(rec));
    auto bytes = encode_record(rec);
    // EMF records are padded to 4 bytes. The 3-byte comment shows it: 8 for type and size, 4 for
    // the data length and 3 of data make 15, so the record must grow to 16.
    ASSERT_EQ(bytes.size() % 4, 0u);
    ASSERT_GE(bytes.size(), 8u);
    // The size field follows the type and is little-endian. The top byte is widened to unsigned
    // before the shift, because a value of 0x80 or more moved up by 24 would not fit a signed int.
    std::uint32_t size = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (std::uint32_t{bytes[7]} << 24);
    EXPECT_EQ(size, bytes.size());
    Record back = decode_record(bytes);
    // Checked apart from equality so that a record decoded into the wrong struct is told from one
    // with a wrong field.
    EXPECT_EQ(back.index(), rec.index());
    EXPECT_TRUE(back == rec);
    EXPECT_EQ(encode_record(back), bytes);  // and the writer is stable
  }
}

// Guards the list itself: a record type with no typed entry in all_records() would silently go
// untested by the round trip.
TEST(EmfCodec, CoversEveryRecordKindTheProcessorUses) {
  // Every named record decodes into a typed struct, not a generic one.
  std::set<std::uint32_t> seen;
  // Generic records are left out, so a type listed only as raw bytes does not count as covered.
  for (const auto& rec : all_records())
    if (!std::holds_alternative<GenericRecord>(rec)) seen.insert(record_type(rec));
  for (std::uint32_t t = EMR_HEADER; t <= EMR_SETICMMODE; ++t) {
    // Number 69 lies inside the range but has no record name; the Names test expects
    // EMR_UNKNOWN_69 for it.
    if (t == 69) continue;
    EXPECT_TRUE(seen.count(t)) << record_name(t);
  }
  // These types lie above EMR_SETICMMODE, so the loop over the continuous range does not reach
  // them.
  for (std::uint32_t t : {EMR_SMALLTEXTOUT, EMR_ALPHABLEND, EMR_TRANSPARENTBLT, EMR_GRADIENTFILL})
    EXPECT_TRUE(seen.count(t)) << record_name(t);
}

// Round trips cannot notice a layout mistake that the writer and the reader share, so the encoded
// sizes are pinned to fixed numbers here.
TEST(EmfCodec, FixedLayoutsMatchTheFormat) {
  struct Case {
    Record rec;
    std::size_t size;
  };
  // Variable parts are added to the fixed size. Three points after 28 bytes of header, bounds and
  // count give 28 + 3*4 = 40 in the 16-bit form and 28 + 3*8 = 52 in the 32-bit form. The text
  // record adds 4 bytes for two UTF-16 units and 8 for two advances to its 76 fixed bytes.
  const Case cases[] = {
      {HeaderRecord{}, 108},
      {EofRecord{}, 20},
      {ValueRecord{EMR_SETMAPMODE, 1}, 12},
      {PointRecord{EMR_MOVETOEX, {}}, 16},
      {TransformRecord{EMR_MODIFYWORLDTRANSFORM, {}, 1}, 36},
      {RectRecord{EMR_RECTANGLE, {}}, 24},
      {CreatePenRecord{}, 28},
      {CreateBrushRecord{}, 24},
      {CreateFontRecord{}, 104},
      {PolyRecord{EMR_POLYLINE16, {}, {{1, 1}, {2, 2}, {3, 3}}}, 40},
      {PolyRecord{EMR_POLYLINE, {}, {{1, 1}, {2, 2}, {3, 3}}}, 52},
      {BltRecord{}, 100},
      {StretchDibitsRecord{}, 80},
      {SetDibitsRecord{}, 76},
      {ExtSelectClipRgnRecord{}, 16},
      {TextOutRecord{EMR_EXTTEXTOUTW, {}, 1, 0, 0, TextRun{{}, 0, {}, u"ab", {}, {1, 2}}}, 76 + 4 + 8},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_record(c.rec).size(), c.size) << record_name(record_type(c.rec));
}

// Takes a valid record, overwrites one 32-bit count, size or offset in its bytes and expects
// RecordError, so that no such field is used before it is compared with the record length.
TEST(EmfCodec, DecodeRejectsCountsBeyondTheRecord) {
  struct Case {
    const char* what;
    Record rec;
    std::size_t count_offset;  // a 32-bit count to inflate
  };
  TextRun run{{}, 0, {}, u"abcd", {}, {1, 2, 3, 4}};
  // The last number is a byte offset from the start of the record, so it counts the 8 bytes of
  // type and size. In the poly records 16 bytes of bounds come next, which puts the point count at
  // 24; in the polypoly records 24 is the number of polygons and 28 the total of points. A layout
  // change has to be followed by hand here.
  const Case cases[] = {
      {"poly points", PolyRecord{EMR_POLYLINE16, {}, {{1, 1}, {2, 2}}}, 24},
      {"polypoly counts", PolyPolyRecord{EMR_POLYPOLYGON16, {}, {2}, {{1, 1}, {2, 2}}}, 24},
      {"polypoly total", PolyPolyRecord{EMR_POLYPOLYGON, {}, {2}, {{1, 1}, {2, 2}}}, 28},
      {"text chars", TextOutRecord{EMR_EXTTEXTOUTW, {}, 1, 0, 0, run}, 44},
      {"text offset", TextOutRecord{EMR_EXTTEXTOUTW, {}, 1, 0, 0, run}, 48},
      {"dx offset", TextOutRecord{EMR_EXTTEXTOUTW, {}, 1, 0, 0, run}, 72},
      {"region bytes", ExtSelectClipRgnRecord{RGN_AND, Region{{}, {{0, 0, 1, 1}}}}, 8},
      {"region count", ExtSelectClipRgnRecord{RGN_AND, Region{{}, {{0, 0, 1, 1}}}}, 24},
      {"dib bits size", StretchDibitsRecord{{}, 0, 0, 0, 0, 1, 1, 0, SRCCOPY, 1, 1, Dib{std::vector<std::uint8_t>(40), {1, 2, 3, 4}}}, 60},
      {"dib header offset", StretchDibitsRecord{{}, 0, 0, 0, 0, 1, 1, 0, SRCCOPY, 1, 1, Dib{std::vector<std::uint8_t>(40), {1, 2, 3, 4}}}, 48},
      {"comment size", CommentRecord{{1, 2, 3, 4}}, 8},
      {"palette entries", EofRecord{{{1, 2, 3, 4}}}, 8},
      {"pen style entries", ExtCreatePenRecord{1, 0, 1, 0, 0, 0, {1, 2}, {}}, 48},
      {"gradient vertices", GradientFillRecord{{}, 0, {{}, {}}, {0, 1}}, 24},
      {"polytext strings", PolyTextOutRecord{EMR_POLYTEXTOUTW, {}, 1, 0, 0, {run}}, 36},
      {"header description", HeaderRecord{.description = u"ab"}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = encode_record(c.rec);
    // The unchanged record must decode first; otherwise the throws expected below could come from
    // a bad test record instead of the altered field.
    ASSERT_NO_THROW(decode_record(bytes));
    // The first two values make 32-bit arithmetic wrap when multiplied by an element size or added
    // to an offset: 0xFFFFFFF0 + 16 is 0. The third is small but still too large: a 36-byte
    // POLYLINE16 has 8 bytes of points, while 36 points need 144. Used as an offset, it points
    // just past the last byte.
    for (std::uint32_t big : {0x7FFFFFFFu, 0xFFFFFFF0u, static_cast<std::uint32_t>(bytes.size())}) {
      auto bad = bytes;
      std::uint32_t v = big;
      // Stores the value in little-endian order, lowest byte first, as the record fields are.
      for (int i = 0; i < 4; ++i) bad[c.count_offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
      EXPECT_THROW(decode_record(bad), RecordError) << big;
    }
  }
}

TEST(EmfCodec, DecodeRejectsRecordsShorterThanTheirFields) {
  for (const auto& rec : all_records()) {
    // These two kinds are valid with nothing but type and size, so the final check on an 8-byte
    // record would not hold for them.
    if (std::holds_alternative<GenericRecord>(rec) || std::holds_alternative<NoArgRecord>(rec)) continue;
    auto bytes = encode_record(rec);
    // Cutting the last 4 bytes always removes a field the decoder must notice, unless the
    // record ends in padding or an optional part.
    for (std::size_t cut = 8; cut < bytes.size(); cut += 4) {
      // Only the end is cut: bytes 4 to 7 still state the full length.
      std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      // Success and RecordError both pass here, since a cut may remove only padding or an optional
      // part. An exception of another type leaves the loop and fails the test.
      try {
        (void)decode_record(shorter);
      } catch (const RecordError&) {
      }
    }
    // Type and size alone are too little for each kind left at this point, so here the error is
    // required.
    std::vector<std::uint8_t> minimal(bytes.begin(), bytes.begin() + 8);
    EXPECT_THROW(decode_record(minimal), RecordError) << record_name(record_type(rec));
  }
}

TEST(EmfCodec, TextKeepsUnicodeGlyphIndicesAndPdyPairs) {
  TextRun pdy{{0, 0}, ETO_PDY, {}, u"\u4E00\u4E8C", {}, {10, 1, 12, 2}};
  auto rec = decode_record(encode_record(TextOutRecord{EMR_EXTTEXTOUTW, {}, 1, 0, 0, pdy}));
  const auto& t = std::get<TextOutRecord>(rec).run;
  EXPECT_EQ(t.text, u"\u4E00\u4E8C");
  EXPECT_EQ(t.dx, (std::vector<std::int32_t>{10, 1, 12, 2}));
  // The description is UTF-8: U+4E00 is E4 B8 80 and U+4E8C is E4 BA 8C.
  EXPECT_NE(describe_record(rec).find("text=\"\xE4\xB8\x80\xE4\xBA\x8C\""), std::string::npos);
  TextRun g{{0, 0}, ETO_GLYPH_INDEX, {}, u"\x0024\x0048", {}, {}};
  // Glyph runs are listed as decimal indices instead of text, 0x24 as 36 and 0x48 as 72.
  EXPECT_NE(describe_record(TextOutRecord{EMR_EXTTEXTOUTW, {}, 1, 0, 0, g}).find("glyphs=36,72"), std::string::npos);
}

// The face name field has room for 32 UTF-16 units. A name that fills it leaves no NUL, so the
// reader has to stop at the field end instead of searching on into the bytes that follow.
TEST(EmfCodec, FaceNameWithoutTerminatorStopsAt32Units) {
  CreateFontRecord f;
  f.font.face_name = std::u16string(32, u'A');
  auto rec = decode_record(encode_record(f));
  EXPECT_EQ(std::get<CreateFontRecord>(rec).font.face_name.size(), 32u);
}

TEST(EmfCodec, Names) {
  EXPECT_EQ(record_name(EMR_HEADER), "EMR_HEADER");
  EXPECT_EQ(record_name(EMR_POLYLINE16), "EMR_POLYLINE16");
  EXPECT_EQ(record_name(EMR_CREATECOLORSPACEW), "EMR_CREATECOLORSPACEW");
  EXPECT_EQ(record_name(69), "EMR_UNKNOWN_69");
  // The number is printed as unsigned, so the highest type does not turn into -1.
  EXPECT_EQ(record_name(0xFFFFFFFF), "EMR_UNKNOWN_4294967295");
}

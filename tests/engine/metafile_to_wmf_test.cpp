// EMF → WMF: what each EMF record becomes, the picture's frame and units,
// damaged input, and the corpus read back by our WMF reader, by libwmf's
// wmf2svg and through the WMF → EMF conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <numbers>

#include "engine/metafile_to_wmf.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/metafile/canvas.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/dib_builder.hpp"
#include "tests/support/recording_logger.hpp"
#include "tests/support/svg_text.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::mfp {
namespace {

namespace emf = platform::emf;
namespace wmf = platform::wmf;
using F = wmf::Function;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<std::uint8_t> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 96-dpi recording device and a 10 × 10 inch frame: logical units are
// page pixels, and the WMF's units are the same pixels.
emf::CanvasSetup setup96() {
  // 960 pixels over 254 millimetres are 96 to the inch, and 25400 hundredths of a millimetre are
  // the same 254, so the frame covers all 960 × 960 pixels.
  emf::CanvasSetup s;
  s.device = {960, 960, 254, 254};
  s.frame = emf::RectL{0, 0, 25400, 25400};
  return s;
}

// The canvas's metafile with extra records put before EMR_EOF.
std::vector<std::uint8_t> with_records(std::vector<std::uint8_t> bytes, const std::vector<emf::Record>& extra) {
  std::uint32_t eof_size = 0;
  // The four bytes read here start 16 before the end, which is the size field of a 20-byte
  // EMR_EOF. This holds only for an end record without palette entries, as one with entries would
  // be longer.
  std::memcpy(&eof_size, bytes.data() + bytes.size() - 16, 4);  // EMR_EOF's nSizeLast
  const std::size_t eof_at = bytes.size() - eof_size;
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(eof_at));
  for (const auto& r : extra) emf::append_record(out, r);
  // The end record goes back unchanged after the extra ones, because a reader stops at it and
  // would never reach records placed behind it.
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(eof_at), bytes.end());
  // The header holds the file's size in bytes at offset 48 and its number of records at 52. Both
  // must grow with the inserted records, or the header would contradict what follows it.
  std::uint32_t size = static_cast<std::uint32_t>(out.size()), count = 0;
  std::memcpy(&count, out.data() + 52, 4);
  count += static_cast<std::uint32_t>(extra.size());
  std::memcpy(out.data() + 48, &size, 4);
  std::memcpy(out.data() + 52, &count, 4);
  return out;
}

using Drawing = std::function<void(emf::MetafileCanvas&)>;

// The extra records play after everything draw has recorded, so they see the objects and state it
// leaves behind.
std::vector<std::uint8_t> record_emf(const Drawing& draw, const std::vector<emf::Record>& extra = {}) {
  emf::MetafileCanvas c(setup96());
  draw(c);
  return with_records(c.finish(), extra);
}

// The records after the three that set up the mapping, read back by our reader.
std::vector<wmf::Record> body_of(const std::vector<std::uint8_t>& bytes) {
  // The checks here do not stop the caller, so the size is tested once more before three records
  // are skipped; a shorter list would put the begin iterator past the end. The closing record
  // stays in the result. The messages are evaluated only on failure, so neither the error nor the
  // first warning is read when absent.
  const wmf::Metafile m = wmf::read_wmf(bytes);
  EXPECT_TRUE(m.ok()) << *m.error;
  EXPECT_TRUE(m.warnings.empty()) << m.warnings.front();
  EXPECT_GE(m.records.size(), 4u);
  if (m.records.size() < 4) return {};
  return {m.records.begin() + 3, m.records.end()};
}

std::vector<std::uint16_t> functions(const std::vector<wmf::Record>& records) {
  std::vector<std::uint16_t> out;
  for (const auto& r : records) out.push_back(r.function);
  return out;
}

std::size_t count_of(const std::vector<wmf::Record>& records, F f) {
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                [&](const wmf::Record& r) { return r.function == static_cast<std::uint16_t>(f); }));
}

// Returns the first record whose body is a T, or null if there is none. The pointer leads into the
// vector passed in, so that vector has to outlive it; the tests keep it in a named variable for
// this reason.
template <class T>
const T* first(const std::vector<wmf::Record>& records) {
  for (const auto& r : records)
    if (const auto* t = std::get_if<T>(&r.body)) return t;
  return nullptr;
}

// A world transform turning by the angle (degrees, counter-clockwise on the page).
emf::XForm turn(double degrees) {
  // The y axis points down the page, hence the negative sine in the second place: at 90 degrees
  // the point (1, 0) goes to (0, -1), which is up. The shift by 200 keeps small turned shapes at
  // positive coordinates.
  const double a = degrees * std::numbers::pi / 180;
  return {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)), static_cast<float>(std::sin(a)),
          static_cast<float>(std::cos(a)), 200, 200};
}

emf::Dib dib24(std::int32_t w, std::int32_t h, std::uint32_t compression = emf::BI_RGB) {
  emf::Dib d;
  d.info = qp::test::dib_header(w, h, 24, compression);
  // Rows are padded to four bytes: 3 pixels take 9 bytes and are stored in 12. The height may be
  // negative for rows stored from the top, so only its absolute value counts for the size.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  // Each byte is 0x40, so every pixel has the colour 0x404040, which the transparent blit probe
  // names as its transparent colour.
  d.bits.assign(stride * static_cast<std::size_t>(std::abs(h)), 0x40);
  return d;
}

// A 2 × 2 picture of one red colour, run-length encoded.
emf::Dib rle8_dib() {
  emf::Dib d;
  d.info = qp::test::dib_header(2, 2, 8, emf::BI_RLE8, 1);
  // The single palette entry is blue, green, red and a reserved byte, so index 0 is red.
  d.info.insert(d.info.end(), {0, 0, 0xFF, 0});
  // Pairs of count and index: 2, 0 is a run of two pixels of index 0, 0, 0 ends the row and 0, 1
  // ends the bitmap.
  d.bits = {2, 0, 0, 0, 2, 0, 0, 1};
  return d;
}

// ---- what each record becomes --------------------------------------------

struct Probe {
  const char* name;
  // Left empty in the probes whose records are built by hand in extra.
  Drawing draw;
  std::vector<emf::Record> extra;
  // Other records may stand between these, but each entry needs a record of its own after the one
  // before it.
  std::vector<F> present;  // in this order
  std::vector<F> absent;
};

class RecordProbe : public ::testing::TestWithParam<Probe> {};

TEST_P(RecordProbe, BecomesTheseWmfRecords) {
  const Probe& p = GetParam();
  const auto result = convert_emf_to_wmf(record_emf(p.draw, p.extra));
  EXPECT_TRUE(result.playback.complete);
  const auto body = body_of(result.wmf);
  const auto fns = functions(body);
  auto at = fns.begin();
  // The search goes on one past the last match, so a function listed twice must occur twice. The
  // clip reset probe relies on this: its second Rectangle has to come after RestoreDC.
  for (F f : p.present) {
    at = std::find(at, fns.end(), static_cast<std::uint16_t>(f));
    ASSERT_NE(at, fns.end()) << p.name << ": no " << wmf::function_label(static_cast<std::uint16_t>(f)) << " in order";
    ++at;
  }
  for (F f : p.absent) EXPECT_EQ(count_of(body, f), 0u) << p.name << ": " << wmf::function_label(static_cast<std::uint16_t>(f));
  // Holds even for the transparent blit that draws nothing: a record without visible effect is not
  // the same as one left out.
  EXPECT_TRUE(result.dropped.empty()) << p.name;
}

emf::LogPen pen(std::int32_t width, emf::ColorRef c) { return {emf::PS_SOLID, width, c}; }

// WMF boxes are parallel to the axes and WMF has neither world transforms, curves nor paths. So an
// upright rectangle stays a Rectangle, the same one turned by 30 degrees must arrive as a Polygon,
// and a Bézier curve as a Polyline. The absent lists guard the other direction, such as an ellipse
// flattened although it could have stayed an Ellipse.
const Probe kProbes[] = {
    {"upright rectangle", [](auto& c) { c.select_object(c.create_pen(pen(3, 0xFF))); c.rectangle({10, 10, 50, 40}); }, {},
     {F::CreatePenIndirect, F::SelectObject, F::Rectangle}, {F::Polygon}},
    {"ellipse", [](auto& c) { c.ellipse({10, 10, 50, 40}); }, {}, {F::Ellipse}, {F::Polygon}},
    {"turned rectangle", [](auto& c) { c.set_world_transform(turn(30)); c.rectangle({0, 0, 50, 40}); }, {},
     {F::Polygon}, {F::Rectangle}},
    {"Bézier curve", [](auto& c) { c.poly_bezier({{0, 0}, {10, 50}, {40, 50}, {50, 0}}); }, {}, {F::Polyline}, {}},
    {"polyline and polygon", [](auto& c) { c.polyline({{0, 0}, {10, 10}, {20, 0}}); c.polygon({{0, 0}, {10, 10}, {20, 0}}); },
     {}, {F::Polyline, F::Polygon}, {}},
    {"poly-polygon", [](auto& c) { c.poly_polygon({{{0, 0}, {90, 0}, {90, 90}}, {{10, 10}, {20, 10}, {20, 20}}}); }, {},
     {F::PolyPolygon}, {}},
    {"filled path", [](auto& c) { c.begin_path(); c.ellipse({0, 0, 80, 60}); c.end_path(); c.fill_path(); }, {},
     {F::Polygon}, {F::Ellipse}},
    {"stroked path", [](auto& c) { c.begin_path(); c.move_to({0, 0}); c.line_to({50, 50}); c.end_path(); c.stroke_path(); },
     {}, {F::Polyline}, {F::Polygon}},
    {"text", [](auto& c) { c.ext_text_out({20, 30}, 0, std::nullopt, u"Hello", {7, 7, 7, 7, 7}); }, {},
     {F::CreateFontIndirect, F::SelectObject, F::ExtTextOut}, {}},
    {"opaque text", [](auto& c) { c.ext_text_out({20, 30}, emf::ETO_OPAQUE, emf::RectL{10, 10, 90, 50}, u"A"); }, {},
     {F::ExtTextOut}, {}},
    {"picture", [](auto& c) { c.stretch_dibits({10, 20, 300, 200}, {0, 0, 3, 2}, dib24(3, 2)); }, {}, {F::StretchDib},
     {}},
    {"clip rectangle", [](auto& c) { c.intersect_clip_rect({10, 10, 60, 60}); c.rectangle({0, 0, 90, 90}); }, {},
     {F::SaveDC, F::IntersectClipRect, F::Rectangle}, {}},
    {"clip region",
     [](auto& c) { c.select_clip_region({{0, 0, 10, 10}, {20, 20, 40, 40}}, emf::RGN_COPY); c.rectangle({0, 0, 90, 90}); },
     {}, {F::SaveDC, F::CreateRegion, F::SelectClipRegion, F::DeleteObject, F::Rectangle}, {}},
    {"clip path",
     [](auto& c) {
       // The path must be ended before it can be selected as a clip. The WMF side gets a region
       // instead, since it has no clip paths.
       c.begin_path();
       c.ellipse({0, 0, 80, 80});
       c.end_path();
       c.select_clip_path(emf::RGN_COPY);
       c.rectangle({0, 0, 90, 90});
     },
     {}, {F::CreateRegion, F::SelectClipRegion, F::Rectangle}, {}},
    {"clip reset",
     [](auto& c) {
       c.intersect_clip_rect({10, 10, 60, 60});
       c.rectangle({0, 0, 90, 90});
       // An empty region with RGN_COPY removes the clip. WMF can undo an intersected clip by going
       // back to a saved state, which is why SaveDC is expected before the clip and RestoreDC
       // between the two rectangles.
       c.select_clip_region({}, emf::RGN_COPY);
       c.rectangle({0, 0, 90, 90});
     },
     {}, {F::SaveDC, F::IntersectClipRect, F::Rectangle, F::RestoreDC, F::Rectangle}, {}},
    {"arc, chord and pie", [](auto&) {},
     {emf::ArcRecord{emf::EMR_ARC, {0, 0, 80, 80}, {80, 40}, {40, 0}},
      emf::ArcRecord{emf::EMR_CHORD, {0, 0, 80, 80}, {80, 40}, {40, 0}},
      emf::ArcRecord{emf::EMR_PIE, {0, 0, 80, 80}, {80, 40}, {40, 0}}},
     {F::Arc, F::Chord, F::Pie}, {}},
    {"bit blit", [](auto&) {},
     {emf::BltRecord{emf::EMR_BITBLT, {}, 5, 5, 4, 4, 0x00CC0020, 0, 0, 0, 0, {}, 0, 0, dib24(4, 4)}},
     {F::StretchDib}, {}},
    {"pattern blit", [](auto&) {},
     {emf::BltRecord{emf::EMR_BITBLT, {}, 5, 5, 40, 40, 0x00F00021, 0, 0, 0, 0, {}, 0, 0, {}}},
     {F::CreateBrushIndirect, F::PatBlt}, {}},
    {"RLE picture", [](auto&) {},
     {emf::StretchDibitsRecord{{}, 0, 0, 0, 0, 2, 2, emf::DIB_RGB_COLORS, 0x00CC0020, 20, 20,
                               rle8_dib()}},
     {F::StretchDib}, {}},
    {"transparent blit", [](auto&) {},
     {emf::BltRecord{emf::EMR_TRANSPARENTBLT, {}, 5, 5, 4, 4, 0x00404040, 0, 0, 4, 4, {}, 0, 0, dib24(4, 4)}},
     {}, {F::StretchDib}},  // every pixel has the transparent colour: nothing shows
    {"pixel", [](auto&) {}, {emf::SetPixelRecord{{3, 4}, 0x0000FF}}, {F::SetPixel}, {}},
    {"horizontal gradient", [](auto&) {},
     {emf::GradientFillRecord{{}, 0, {{0, 0, 0, 0, 0, 0}, {16, 16, 0xFF00, 0xFF00, 0xFF00, 0}}, {0, 1}}},
     {F::Polygon}, {}},
    {"picture brush", [](auto&) {},
     {emf::CreateDibBrushRecord{emf::EMR_CREATEDIBPATTERNBRUSHPT, 1, emf::DIB_RGB_COLORS, dib24(8, 8)},
      emf::ValueRecord{emf::EMR_SELECTOBJECT, 1}, emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 50, 50}}},
     {F::DibCreatePatternBrush, F::SelectObject, F::Rectangle}, {}},
    {"text at the current position",
     [](auto& c) {
       // With TA_UPDATECP the reference points passed below are ignored: the text starts at the
       // current position and moves it on. One MoveTo before both strings is therefore enough.
       c.set_text_align(emf::TA_UPDATECP);
       c.move_to({40, 40});
       c.ext_text_out({0, 0}, 0, std::nullopt, u"a");
       c.ext_text_out({0, 0}, 0, std::nullopt, u"b");
     },
     {}, {F::MoveTo, F::ExtTextOut, F::ExtTextOut}, {}},
    {"filled region", [](auto&) {},
     {emf::CreateBrushRecord{1, {emf::BS_SOLID, 0xFF, 0}},
      emf::RegionRecord{emf::EMR_FILLRGN, {0, 0, 20, 20}, 1, {}, {{0, 0, 20, 20}, {{0, 0, 10, 10}, {10, 10, 20, 20}}}}},
     {F::CreateBrushIndirect, F::CreateRegion, F::FillRegion}, {}},
};

INSTANTIATE_TEST_SUITE_P(EmfToWmf, RecordProbe, ::testing::ValuesIn(kProbes),
                         [](const ::testing::TestParamInfo<Probe>& param_info) {
                           // Test names may hold only letters, digits and underscores. Every other
                           // byte becomes an underscore, so the two UTF-8 bytes of é give two:
                           // B__zier_curve. Names must still differ after this, because gtest
                           // rejects duplicates. The cast matters, as isalnum is undefined for
                           // negative values.
                           std::string n = param_info.param.name;
                           for (auto& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ---- details ---------------------------------------------------------------

TEST(EmfToWmf, ObjectsAreMadeWhenTheyChangeAndDeletedWhenUnused) {
  const auto body = body_of(emf_to_wmf(record_emf([](auto& c) {
    const auto red = c.create_pen(pen(1, 0xFF)), blue = c.create_pen(pen(1, 0xFF0000));
    c.select_object(red);
    c.rectangle({0, 0, 10, 10});
    c.rectangle({20, 0, 30, 10});
    c.select_object(blue);
    c.rectangle({40, 0, 50, 10});
  })));
  // The second rectangle uses the red pen again, so three rectangles need only two pens.
  EXPECT_EQ(count_of(body, F::CreatePenIndirect), 2u);
  EXPECT_EQ(count_of(body, F::Rectangle), 3u);
  // The red pen goes once the blue one is selected; the table never holds both brushes and pens of the past.
  const wmf::Metafile m = wmf::read_wmf(emf_to_wmf(record_emf([](auto& c) { c.rectangle({0, 0, 10, 10}); })));
  ASSERT_TRUE(m.header);
  // The header gives the size of the object table. One rectangle needs at most a pen and a brush
  // at the same time.
  EXPECT_LE(m.header->object_count, 2u);
  EXPECT_GE(count_of(body, F::DeleteObject), 1u);
}

// Text at the current position goes on where the string before ended: the
// position is set again only when the metafile moves it.
TEST(EmfToWmf, TextAtTheCurrentPositionMovesOnlyWhenTheMetafileMoves) {
  const auto body = body_of(emf_to_wmf(record_emf([](auto& c) {
    c.set_text_align(emf::TA_UPDATECP);
    c.move_to({40, 40});
    c.ext_text_out({0, 0}, 0, std::nullopt, u"a");
    c.ext_text_out({0, 0}, 0, std::nullopt, u"b");
    c.move_to({40, 40});
    c.ext_text_out({0, 0}, 0, std::nullopt, u"c");
  })));
  // The second move_to names the same point as the first, but the strings have moved the position
  // since, so it has to be written again. Only b, which follows a directly, needs no move.
  EXPECT_EQ(count_of(body, F::MoveTo), 2u);
  EXPECT_EQ(count_of(body, F::ExtTextOut), 3u);
}

TEST(EmfToWmf, PenWidthsAndHatchesCarryOver) {
  const auto body = body_of(emf_to_wmf(record_emf([](auto& c) {
    // The mode comes first because the default mapping mode ignores changes to the extents.
    c.set_map_mode(emf::MM_ANISOTROPIC);
    c.set_window_ext({100, 100});
    c.set_viewport_ext({200, 200});  // two pixels per logical unit
    c.select_object(c.create_pen({emf::PS_DASH, 5, 0x00FF00}));
    c.select_object(c.create_brush({emf::BS_HATCHED, 0x0000FF, emf::HS_DIAGCROSS}));
    c.rectangle({0, 0, 40, 40});
  })));
  const auto* p = first<wmf::CreatePen>(body);
  const auto* b = first<wmf::CreateBrush>(body);
  ASSERT_TRUE(p && b);
  EXPECT_EQ(p->style, emf::PS_DASH);
  // The mapping is already applied to what is written: the pen's 5 units become 10 pixels, and the
  // rectangle below grows from 40 to 80.
  EXPECT_EQ(p->width.x, 10);
  EXPECT_EQ(p->color, (wmf::ColorRef{0, 0xFF, 0, 0}));
  EXPECT_EQ(b->style, emf::BS_HATCHED);
  EXPECT_EQ(b->hatch, emf::HS_DIAGCROSS);
  const auto* r = first<wmf::RectRecord>(body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rect, (wmf::RectS{0, 0, 80, 80}));
}

TEST(EmfToWmf, TextKeepsItsAdvancesAndFindsACodePageThatHoldsIt) {
  emf::LogFontW font;
  font.height = -20;
  font.face_name = u"Arial";
  const auto body = body_of(emf_to_wmf(record_emf([&](auto& c) {
    c.select_object(c.create_font(font));
    c.ext_text_out({10, 10}, 0, std::nullopt, u"Привет", {10, 11, 12, 13, 14, 15});
  })));
  const auto* f = first<wmf::CreateFont>(body);
  const auto* t = first<wmf::ExtTextOut>(body);
  ASSERT_TRUE(f && t);
  EXPECT_EQ(f->font.charset, 204);  // Russian: Windows-1251
  EXPECT_EQ(f->font.height, -20);
  EXPECT_EQ(f->font.face_name, "Arial");
  // Windows-1251 has one byte for each of these letters, so the six bytes still pair up with the
  // six advances.
  EXPECT_EQ(t->text, "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(t->dx, (std::vector<std::int16_t>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(t->start, (wmf::PointS{10, 10}));
}

TEST(EmfToWmf, TurnedTextTurnsItsFont) {
  // WMF has no world transform, so the turn must end up in the font, in tenths of a degree from 0
  // to 3599: -90 degrees is -900, which wraps to 2700. No font is selected here, so the default
  // one is turned as well.
  const struct {
    double degrees;
    int escapement;
  } cases[] = {{0, 0}, {90, 900}, {-90, 2700}, {30, 300}};
  for (const auto& tc : cases) {
    const auto body = body_of(emf_to_wmf(record_emf([&](auto& c) {
      c.set_world_transform(turn(tc.degrees));
      c.ext_text_out({0, 0}, 0, std::nullopt, u"A");
    })));
    const auto* f = first<wmf::CreateFont>(body);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->font.escapement, tc.escapement) << tc.degrees;
    EXPECT_EQ(f->font.orientation, tc.escapement) << tc.degrees;
  }
}

// A mapping whose y axis points up turns the escapement the other way on
// the page: a label written at 270 degrees there reads upwards.
TEST(EmfToWmf, MirroringMappingTurnsTextTheOtherWay) {
  emf::LogFontW font;
  font.height = -12;
  font.escapement = font.orientation = 2700;
  const auto body = body_of(emf_to_wmf(record_emf([&](auto& c) {
    c.set_map_mode(emf::MM_ANISOTROPIC);
    // The negative window height flips the y axis. The reference y of -50 becomes -50 × 100 / -100
    // = 50, and the turn of 2700 becomes 3600 - 2700 = 900.
    c.set_window_ext({100, -100});
    c.set_viewport_ext({100, 100});
    c.select_object(c.create_font(font));
    c.ext_text_out({10, -50}, 0, std::nullopt, u"Up");
  })));
  const auto* f = first<wmf::CreateFont>(body);
  const auto* t = first<wmf::ExtTextOut>(body);
  ASSERT_TRUE(f && t);
  EXPECT_EQ(f->font.escapement, 900);
  EXPECT_EQ(t->start, (wmf::PointS{10, 50}));
}

TEST(EmfToWmf, FrameUnitsAndScale) {
  const auto bytes = record_emf([](auto& c) { c.rectangle({0, 0, 100, 100}); });
  // The options are the placeable header, the units per inch and the two scales. The frame is ten
  // inches wide, so 1440 units give 14400, and a request of 0 takes the 96 of the recording
  // device. At 10000 the width would be 100000, beyond the 32767 of a signed 16-bit coordinate;
  // 3200 to the inch brings it to 32000.
  const struct {
    EmfToWmfOptions options;
    wmf::RectS bounds;
    std::uint16_t inch;
  } cases[] = {
      {{}, {0, 0, 960, 960}, 96},                                // the device's pixels
      {{true, 1440, 1, 1}, {0, 0, 14400, 14400}, 1440},          // twips
      {{true, 0, 2, 0.5}, {0, 0, 1920, 480}, 96},                // scaled
      {{true, 10000, 1, 1}, {0, 0, 32000, 32000}, 3200},        // lowered to fit 16 bits
  };
  for (const auto& tc : cases) {
    const auto r = convert_emf_to_wmf(bytes, tc.options);
    const wmf::Metafile m = wmf::read_wmf(r.wmf);
    ASSERT_TRUE(m.ok() && m.placeable);
    EXPECT_EQ(m.placeable->bounds, tc.bounds);
    EXPECT_EQ(m.placeable->inch, tc.inch);
    EXPECT_TRUE(m.placeable->checksum_ok);
    // The window extent is the last of the three mapping records that body_of skips, so it is
    // taken from the full list. The frame starts at 0, 0, so the extent equals its right and
    // bottom edges.
    const auto* ext = std::get_if<wmf::PointRecord>(&m.records.at(2).body);
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->function, F::SetWindowExt);
    EXPECT_EQ(ext->point, (wmf::PointS{tc.bounds.right, tc.bounds.bottom}));
  }
  EmfToWmfOptions plain;
  plain.placeable = false;
  const wmf::Metafile m = wmf::read_wmf(emf_to_wmf(bytes, plain));
  EXPECT_TRUE(m.ok());
  EXPECT_FALSE(m.placeable);
}

TEST(EmfToWmf, RecordsWmfCannotCarryAreCountedAndWarnedAboutOnce) {
  // Must exist before the conversion, or the warning would be given before anything records it.
  qp::test::RecordingLogger log;
  const auto r = convert_emf_to_wmf(record_emf([](auto&) {}, {emf::GenericRecord{emf::EMR_GLSRECORD, {0, 0, 0, 0}},
                                                            emf::GenericRecord{emf::EMR_GLSRECORD, {0, 0, 0, 0}}}));
  // Fails by exception if the type was not counted at all. Both records are counted, while the
  // checks below want a single message that carries the number.
  EXPECT_EQ(r.dropped.at(emf::EMR_GLSRECORD), 2u);
  const auto warnings = std::count_if(log.messages.begin(), log.messages.end(), [](const auto& m) {
    return m.text.find("EMF to WMF") != std::string::npos;
  });
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(log.contains("EMR_GLSRECORD x2"));
}

TEST(EmfToWmf, WhatIsNoEnhancedMetafileIsRefused) {
  // Nothing at all, less than a header, and enough bytes for a header that do not form one.
  const std::vector<std::vector<std::uint8_t>> inputs = {{}, {1, 2, 3}, std::vector<std::uint8_t>(200, 0)};
  for (const auto& in : inputs) EXPECT_THROW(emf_to_wmf(in), DamagedInput);
}

TEST(EmfToWmf, DamagedMetafilesNeverCrash) {
  // Every prefix and a run of corrupted copies of a metafile with every kind of record.
  const auto base = record_emf(
      [](auto& c) {
        c.intersect_clip_rect({0, 0, 500, 500});
        c.set_world_transform(turn(20));
        c.poly_bezier({{0, 0}, {10, 50}, {40, 50}, {50, 0}});
        c.ext_text_out({20, 30}, emf::ETO_OPAQUE, emf::RectL{0, 0, 40, 40}, u"Hé", {7, 7});
        c.stretch_dibits({10, 20, 30, 20}, {0, 0, 3, 2}, dib24(3, 2));
      },
      {emf::GradientFillRecord{{}, 2, {{0, 0, 0, 0, 0, 0}, {16, 16, 0xFF00, 0, 0, 0}, {0, 16, 0, 0, 0xFF00, 0}},
                               {0, 1, 2}}});
  std::size_t converted = 0, refused = 0;
  std::uint32_t seed = 12345;
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated. The
  // arithmetic is unsigned, so its overflow wraps as defined.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (std::size_t i = 0; i < 400; ++i) {
    std::vector<std::uint8_t> bytes = base;
    if (i < 100) {
      // The first hundred copies are cut at i percent of the length, starting with an empty one.
      bytes.resize(base.size() * i / 100);
    } else {
      // The other three hundred keep their length and get up to eight bytes overwritten. The low
      // bits of such a generator repeat after few steps, so they are shifted away.
      for (int k = 0; k < 8; ++k) bytes[(next() >> 8) % bytes.size()] = static_cast<std::uint8_t>(next() >> 16);
    }
    try {
      const auto out = emf_to_wmf(bytes);
      // Damage may change the drawing, but whatever is converted must still be a readable WMF.
      // Exceptions that are not a qp::Error are not caught here and fail the test.
      EXPECT_TRUE(wmf::read_wmf(out).ok());
      ++converted;
    } catch (const qp::Error&) {
      ++refused;
    }
  }
  // Of 400 copies more than 250 must convert, so a converter that refused every damaged input
  // would not pass.
  EXPECT_GT(converted, 250u);
  std::cout << "damaged copies: " << converted << " converted, " << refused << " refused\n";
}

// ---- the corpus ------------------------------------------------------------

bool have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }

// The ASCII letters and digits of the text the document engine makes of a metafile.
std::string played_letters(const std::vector<std::uint8_t>& emf) {
  TtwCustomDocumentEngine engine;
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.BeginDoc();
  TtwMetafileProcessor processor(engine);
  processor.Play(emf, 0, 0);
  std::string out;
  // Text items can sit in either list. The letters come out list by list, not by place on the
  // page, and the order matters because the caller compares by common subsequence.
  for (auto* list : {&engine.CurrentItems(), &engine.CurrentTextList()})
    for (const auto& item : *list)
      if (const auto* t = dynamic_cast<const TtwTextItem*>(item.get()))
        for (int i = 0; i < t->Lines.Count(); ++i)
          for (char16_t c : t->Lines.Get(i)) {
            // Symbol fonts put their characters at U+F000 to U+F0FF; the low byte is the
            // character, so U+F041 counts as A.
            if (c >= 0xF000 && c <= 0xF0FF) c = static_cast<char16_t>(c & 0xFF);  // symbol fonts
            if (qp::test::ascii_alnum(c)) out += static_cast<char>(c);
          }
  return out;
}

TEST(EmfToWmfCorpus, EveryMetafileConvertsAndReadsBack) {
  QP_REQUIRE_CORPUS();
  // Without the tool the conversion, our own reader and the way back to EMF are still checked;
  // only the drawing is left out.
  const bool wmf2svg = have("wmf2svg");
  qp::test::TempDir dir;
  std::size_t files = 0, refused = 0, ours = 0, libwmf = 0, round_trip = 0, empty = 0;
  std::size_t reference = 0, matched = 0;
  std::map<std::uint32_t, std::size_t> dropped;
  for (const auto& path : qp::test::corpus_files("emf", {".emf"})) {
    const auto bytes = load(path);
    EmfToWmfResult r;
    try {
      r = convert_emf_to_wmf(bytes);
    } catch (const DamagedInput& e) {
      // Only a metafile whose header cannot be read is refused.
      EXPECT_FALSE(emf::read_header(bytes)) << path.filename() << ": " << e.what();
      ++refused;
      continue;
    } catch (const qp::Error& e) {
      // Reports the file and goes on, so that one run names all the files that fail.
      ADD_FAILURE() << path.filename() << ": " << e.what();
      continue;
    }
    // Counts only converted files; the totals at the end are measured against this number.
    ++files;
    for (const auto& [type, n] : r.dropped) dropped[type] += n;
    const wmf::Metafile m = wmf::read_wmf(r.wmf);
    if (m.ok() && m.warnings.empty()) ++ours;
    else ADD_FAILURE() << path.filename() << ": our reader: " << (m.error ? *m.error : m.warnings.front());
    try {
      (void)wmf::wmf_to_emf(r.wmf);
      ++round_trip;
    } catch (const qp::Error& e) {
      ADD_FAILURE() << path.filename() << ": back to EMF: " << e.what();
    }
    // QP_WMF_KEEP names a folder that keeps every converted file for inspection.
    if (const char* keep = std::getenv("QP_WMF_KEEP"))
      qp::test::write_file(std::filesystem::path(keep) / path.filename().replace_extension(".wmf"),
                           std::string(r.wmf.begin(), r.wmf.end()));
    // A picture that draws nothing (the EMF draws nothing a WMF can show)
    // is refused by libwmf for its empty bounding box.
    if (m.records.size() <= 4) {
      // Three mapping records and the closing one make four, so a file with no more than that
      // draws nothing.
      ++empty;
      continue;
    }
    if (!wmf2svg) continue;
    qp::test::write_file(dir / "t.wmf", std::string(r.wmf.begin(), r.wmf.end()));
    // The same name serves every file. Without this a failed run would leave the SVG of the file
    // before to be taken for this one's.
    std::filesystem::remove(dir / "t.svg");
    const std::string cmd = "wmf2svg -o '" + (dir / "t.svg").string() + "' '" + (dir / "t.wmf").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0 && std::filesystem::file_size(dir / "t.svg") > 0) ++libwmf;
    else ADD_FAILURE() << path.filename() << ": wmf2svg refused the output";
    // The text libwmf draws against the text the document engine reads from the EMF itself.
    const std::string expected = played_letters(bytes);
    if (expected.empty() || !std::filesystem::exists(dir / "t.svg")) continue;
    const std::string drawn = qp::test::svg_letters(qp::test::read_file(dir / "t.svg"));
    const std::size_t same = qp::test::common_subsequence(expected, drawn);
    // Only prints the files under nine tenths. The verdict is on the sum over the corpus below, so
    // long texts weigh more than short ones.
    if (same < expected.size() * 9 / 10)
      std::cout << "  " << path.filename().string() << ": " << same << " of " << expected.size() << " characters\n";
    reference += expected.size(), matched += same;
  }
  std::cout << "EMF → WMF: " << refused << " metafiles refused for a damaged header; " << files
            << " converted; our reader accepts " << ours << ", WMF → EMF " << round_trip
            << "; " << empty << " draw nothing, wmf2svg draws " << libwmf << " of the others\n";
  for (const auto& [type, n] : dropped) std::cout << "  left out: " << emf::record_name(type) << " x" << n << "\n";
  if (reference)
    std::cout << "  text drawn by wmf2svg: " << matched << " of " << reference << " characters in order ("
              << 100.0 * double(matched) / double(reference) << " %)\n";
  EXPECT_EQ(ours, files);
  EXPECT_EQ(round_trip, files);
  if (wmf2svg) {
    EXPECT_EQ(libwmf + empty, files);
    // Empty results skip wmf2svg, so their share is limited to one in twenty; otherwise a
    // converter that lost every drawing would pass.
    EXPECT_LE(empty, files / 20);
    EXPECT_GE(double(matched), 0.95 * double(reference));
  }
}

// EMF → WMF → EMF → WMF draws what the first WMF draws: both drawn by
// wmf2svg and rsvg-convert and compared pixel by pixel with ImageMagick.
TEST(EmfToWmfCorpus, RoundTripKeepsTheDrawing) {
  QP_REQUIRE_CORPUS();
  for (const char* tool : {"wmf2svg", "rsvg-convert", "compare"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
  qp::test::TempDir dir;
  auto draw = [&](const std::vector<std::uint8_t>& wmf_bytes, const std::string& name) {
    qp::test::write_file(dir / (name + ".wmf"), std::string(wmf_bytes.begin(), wmf_bytes.end()));
    const std::string svg = (dir / (name + ".svg")).string(), png = (dir / (name + ".png")).string();
    // The names a and b are used again for each file, so an old image must go before its existence
    // can count as success.
    std::filesystem::remove(png);
    // wmf2svg writes the text's bytes as they are (read as Latin-1 here) and
    // links its pictures without declaring the xlink namespace.
    const std::string cmd = "wmf2svg -o '" + svg + "' '" + (dir / (name + ".wmf")).string() +
                            "' >/dev/null 2>&1 && iconv -f latin1 -t utf-8 '" + svg +
                            "' | sed 's|<svg |<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" |' >'" + svg +
                            ".utf8' && rsvg-convert -w 300 -h 300 -o '" + png + "' '" + svg + ".utf8' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(png);
  };
  std::size_t compared = 0, within_1 = 0, within_3 = 0;
  for (const auto& path : qp::test::corpus_files("emf", {".emf"})) {
    const auto bytes = load(path);
    if (!emf::read_header(bytes)) continue;
    const auto converted = convert_emf_to_wmf(bytes);
    const auto& first = converted.wmf;
    // Files that draw nothing, or whose first WMF the tools cannot draw, are passed over and not
    // counted. Once the first one draws, the second must too.
    if (wmf::read_wmf(first).records.size() <= 4 || !draw(first, "a")) continue;
    // At the same units per inch, so that nothing moves by rounding to other units.
    EmfToWmfOptions same;
    same.units_per_inch = converted.units_per_inch;
    const auto second = emf_to_wmf(wmf::wmf_to_emf(first), same);
    ASSERT_TRUE(draw(second, "b")) << path.filename();
    // Pixels more than 20 % apart, out of 90 000.
    const std::string cmd = "compare -metric AE -fuzz 20% '" + (dir / "a.png").string() + "' '" +
                            (dir / "b.png").string() + "' null: 2>'" + (dir / "ae.txt").string() + "'";
    (void)std::system(cmd.c_str());
    // ImageMagick writes the number of differing pixels to the error stream, hence the redirection
    // to a file. Its exit status is also non-zero for images that merely differ, so it is ignored.
    const double differ = std::atof(qp::test::read_file(dir / "ae.txt").c_str());
    ++compared;
    if (const char* keep = std::getenv("QP_WMF_KEEP")) {
      const std::string stem = path.stem().string();
      // Overwriting lets a second run use the same folder; copy_file would otherwise throw on an
      // existing file.
      std::filesystem::copy_file(dir / "a.png", std::filesystem::path(keep) / (stem + ".a.png"),
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(dir / "b.png", std::filesystem::path(keep) / (stem + ".b.png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // Lines a rounding moves by a unit redraw a few pixels: 1 % and 3 % of the picture.
    if (differ <= 900) ++within_1;
    if (differ <= 2700) ++within_3;
    else std::cout << "  " << path.filename().string() << ": " << differ << " pixels differ\n";
  }
  std::cout << "EMF → WMF → EMF → WMF: of " << compared << " drawings, " << within_1 << " within 1 % and "
            << within_3 << " within 3 % of the pixels of the first\n";
  // Allows three drawings in a hundred to differ by more than 3 % of their pixels.
  EXPECT_GE(double(within_3), 0.97 * double(compared));
}

}  // namespace
}  // namespace qp::mfp

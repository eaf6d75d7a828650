// The page decomposer of `quillpress print`: EMF records in, the driver's
// primitives out, checked with a recording sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "decomposer/page_decomposer.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/decomposer/recording_sink.hpp"
#include "tests/support/dib_builder.hpp"

namespace {

namespace emf = qp::platform::emf;
using qp::decomposer::PageSetup;
using qp::decomposer::play_emf_page;
using qp::test::RecordingSink;
using qp::test::SinkCall;

// A reference device of exactly 96 pixels per inch, so that at 96 dpi
// logical MM_TEXT units and device pixels coincide.
emf::CanvasSetup setup96() {
  emf::CanvasSetup s;
  // 960 pixels across 254 mm, which is 10 inches, give 96 per inch. The frame is in hundredths of
  // a millimetre, so 25400 stands for the same 10 inches.
  s.device = {960, 960, 254, 254};
  s.frame = emf::RectL{0, 0, 25400, 25400};
  return s;
}

// Gives the header and, up to 8 bits per pixel, a palette of four bytes per colour behind its 40
// bytes. For 8 bits that is 4 << 8 = 1024 bytes of 0x7F; deeper pictures get no palette.
std::vector<std::uint8_t> dib(int bpp, int w, int h) {
  auto info = qp::test::dib_header(w, h, static_cast<std::uint16_t>(bpp));
  if (bpp <= 8) info.resize(40 + (4u << bpp), 0x7F);
  return info;
}

emf::Dib make_dib(int bpp, int w, int h) {
  emf::Dib d;
  d.info = dib(bpp, w, h);
  // DIB rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, so 12 bytes.
  const std::size_t stride = static_cast<std::size_t>(((w * bpp + 31) / 32) * 4);
  d.bits.assign(stride * static_cast<std::size_t>(h), 0x40);
  return d;
}

// One row of the table: draw records into a canvas, and check looks at what the sink received
// after that recording was played at dpi.
struct Case {
  const char* name;
  int dpi;
  std::function<void(emf::MetafileCanvas&)> draw;
  std::function<void(const RecordingSink&)> check;
};

// Fails the test unless exactly one call of this kind was made, and returns the first. The result
// refers to a static that the next call overwrites, so finish reading one record before asking for
// another. Without a match a blank record comes back, because EXPECT_EQ does not stop the test.
const SinkCall& only(const RecordingSink& s, const std::string& kind) {
  static SinkCall none;
  const auto calls = s.of(kind);
  EXPECT_EQ(calls.size(), 1u) << kind;
  if (calls.empty()) return none;
  static SinkCall keep;
  keep = calls.front();
  return keep;
}

// Rectangles, lines, text and pictures are expected in device pixels, but the points of polygons
// and figures in sixteenths of a pixel. A check on points therefore multiplies by 16.
const Case kCases[] = {
    {"SolidRectangleIsAFilledRectangle", 96,
     [](emf::MetafileCanvas& c) {
       c.select_object(c.create_brush({emf::BS_SOLID, 0x336699}));
       c.select_object(emf::NULL_PEN);
       c.rectangle({96, 160, 496, 360});
     },
     [](const RecordingSink& s) {
       // With a brush and no pen the rectangle takes the simple route through fill_rect. As soon
       // as it has a pen, as in the next case, it arrives as a polygon.
       const auto& r = only(s, "rect");
       EXPECT_EQ(r.nums, (std::vector<double>{96, 160, 496, 360}));
       EXPECT_EQ(r.color, 0x336699u);
       EXPECT_FALSE(r.clip);
     }},
    {"OutlinedRectangleIsAPolygonWithItsPen", 96,
     [](emf::MetafileCanvas& c) {
       c.select_object(c.create_brush({emf::BS_SOLID, 0x00FF00}));
       c.select_object(c.create_pen({emf::PS_SOLID, 1, 0x0000FF}));
       c.rectangle({10, 20, 30, 40});
     },
     [](const RecordingSink& s) {
       const auto& p = only(s, "polys");
       EXPECT_EQ(p.counts, (std::vector<std::int32_t>{4}));
       // The corners run clockwise from the top left in sixteenths: 10 * 16 = 160 and 30 * 16 =
       // 480, and below 20 * 16 = 320 and 40 * 16 = 640.
       EXPECT_EQ(p.xs, (std::vector<std::int32_t>{160, 480, 480, 160}));
       EXPECT_EQ(p.ys, (std::vector<std::int32_t>{320, 320, 640, 640}));
       EXPECT_EQ(p.color, 0x00FF00u);
       EXPECT_EQ(p.pen, 0x0000FFu);
     }},
    {"PolygonWithoutBrushIsOutlined", 96,
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_BRUSH);
       c.polygon({{0, 0}, {10, 0}, {5, 10}});
     },
     [](const RecordingSink& s) {
       const auto& f = only(s, "figure");
       // For a figure the flag means closed. The three points are not followed by a repeat of the
       // first one.
       EXPECT_TRUE(f.flag);
       EXPECT_FALSE(f.fill);
       EXPECT_EQ(f.counts, (std::vector<std::int32_t>{3}));
       EXPECT_TRUE(s.of("polys").empty());
     }},
    {"FillWithoutPenHasNoOutline", 96,
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_PEN);
       c.select_object(emf::BLACK_BRUSH);
       c.set_poly_fill_mode(emf::WINDING);
       c.polygon({{0, 0}, {10, 0}, {5, 10}});
     },
     [](const RecordingSink& s) {
       const auto& p = only(s, "polys");
       EXPECT_EQ(p.pen, qp::decomposer::kNoPen);
       // For polygons the flag means alternate fill, so winding has to give false.
       EXPECT_FALSE(p.flag) << "winding fill";
     }},
    {"LineToIsALine", 96,
     [](emf::MetafileCanvas& c) {
       c.select_object(c.create_pen({emf::PS_SOLID, 1, 0x112233}));
       c.move_to({5, 6});
       c.line_to({70, 80});
     },
     [](const RecordingSink& s) {
       const auto& l = only(s, "line");
       EXPECT_EQ(l.nums, (std::vector<double>{5, 6, 70, 80}));
       EXPECT_EQ(l.color, 0x112233u);
     }},
    {"BezierIsFlattenedIntoAPolyline", 96,
     [](emf::MetafileCanvas& c) { c.poly_bezier({{0, 0}, {0, 100}, {100, 100}, {100, 0}}); },
     [](const RecordingSink& s) {
       const auto& f = only(s, "figure");
       EXPECT_FALSE(f.flag) << "open";
       // The number of segments is left open; more than 8 points is enough to show that the curve
       // was not reduced to its control points.
       ASSERT_GT(f.xs.size(), 8u);
       EXPECT_EQ(f.xs.front(), 0);
       EXPECT_EQ(f.xs.back(), 1600);
       EXPECT_EQ(f.ys.back(), 0);
       const auto top = *std::max_element(f.ys.begin(), f.ys.end());
       // The height of this curve is 3t(1 - t) * 100, which peaks at t = 0.5 with 75 pixels, or
       // 1200 in sixteenths. The tolerance of 16 is one pixel, since a flattened curve need not
       // have a point right at the peak.
       EXPECT_NEAR(top, 75 * 16, 16) << "a cubic reaches 3/4 of its control height";
     }},
    {"EllipseStaysInsideItsBox", 96,
     [](emf::MetafileCanvas& c) { c.ellipse({100, 100, 300, 200}); },
     [](const RecordingSink& s) {
       const auto& p = only(s, "polys");
       // More than 16 points rule out a plain box, and the loop below holds each of them inside
       // the bounds, edges included.
       ASSERT_GT(p.xs.size(), 16u);
       for (std::size_t i = 0; i < p.xs.size(); ++i) {
         EXPECT_GE(p.xs[i], 100 * 16);
         EXPECT_LE(p.xs[i], 300 * 16);
         EXPECT_GE(p.ys[i], 100 * 16);
         EXPECT_LE(p.ys[i], 200 * 16);
       }
     }},
    {"BaselineTextGivesTheCellTop", 96,
     [](emf::MetafileCanvas& c) {
       emf::LogFontW f;
       // A negative height asks for the character height without internal leading, and the sink
       // gets it as a positive 40.
       f.height = -40;
       f.weight = 700;
       f.face_name = u"Arial";
       c.select_object(c.create_font(f));
       c.set_text_align(emf::TA_BASELINE);
       c.set_text_color(0x0000FF);
       c.ext_text_out({100, 200}, 0, std::nullopt, u"Hi");
     },
     [](const RecordingSink& s) {
       const auto& t = only(s, "text");
       EXPECT_EQ(t.text, u"Hi");
       // The reference point lies on the baseline but the sink wants the top of the cell, here 36
       // pixels higher: 200 - 36 = 164.
       EXPECT_EQ(t.nums, (std::vector<double>{100, 164}));
       EXPECT_TRUE(t.positions.empty());
       EXPECT_FALSE(t.flag);
       // This call replaces the record that t refers to, so the checks on the text have to come
       // before it.
       const auto& f = only(s, "font");
       EXPECT_EQ(f.text, u"Arial");
       EXPECT_EQ(f.nums[1], 40);
       // The text colour travels with the font and not with the text call.
       EXPECT_EQ(f.color, 0x0000FFu);
       EXPECT_EQ(only(s, "style").text, u"b  ");
     }},
    {"CentredTextWithAdvancesGivesPositions", 96,
     [](emf::MetafileCanvas& c) {
       c.set_text_align(emf::TA_CENTER | emf::TA_TOP);
       c.ext_text_out({100, 50}, 0, std::nullopt, u"abc", {10, 10, 10});
     },
     [](const RecordingSink& s) {
       const auto& t = only(s, "text");
       // The advances add up to 30, so centring moves the start left by 15, from 100 to 85. The
       // positions are absolute: each adds the advance of the glyph before it.
       EXPECT_EQ(t.nums, (std::vector<double>{85, 50}));
       EXPECT_EQ(t.positions, (std::vector<std::int32_t>{85, 95, 105}));
     }},
    {"GlyphIndexRunStaysGlyphs", 96,
     [](emf::MetafileCanvas& c) { c.ext_text_out({0, 0}, emf::ETO_GLYPH_INDEX, std::nullopt, u"\x2B\x48", {9, 9}); },
     [](const RecordingSink& s) {
       const auto& t = only(s, "text");
       EXPECT_TRUE(t.flag);
       // The two values are glyph numbers and not characters, so they must arrive unchanged, with
       // the flag telling the sink how to read them.
       EXPECT_EQ(t.text, u"\x2B\x48");
     }},
    {"WindowViewportScaling", 96,
     [](emf::MetafileCanvas& c) {
       c.set_map_mode(emf::MM_ANISOTROPIC);
       c.set_window_ext({1000, 1000});
       c.set_viewport_ext({500, 250});
       c.select_object(emf::NULL_PEN);
       c.rectangle({100, 100, 300, 300});
     },
     [](const RecordingSink& s) {
       // The axes scale separately: 500 / 1000 halves x, and 250 / 1000 quarters y. So 100 becomes
       // 50 and 25, and 300 becomes 150 and 75.
       EXPECT_EQ(only(s, "rect").nums, (std::vector<double>{50, 25, 150, 75}));
     }},
    {"PrinterResolutionScalesThePage", 300,
     [](emf::MetafileCanvas& c) {
       c.select_object(emf::NULL_PEN);
       c.rectangle({96, 96, 192, 192});
     },
     [](const RecordingSink& s) {
       // One inch is 96 logical units on the reference device and 300 pixels on this page, so 96
       // becomes 300 and 192 becomes 600.
       EXPECT_EQ(only(s, "rect").nums, (std::vector<double>{300, 300, 600, 600}));
     }},
    {"ClipRectangleGoesBeforeTheDrawing", 96,
     [](emf::MetafileCanvas& c) {
       c.intersect_clip_rect({10, 10, 200, 200});
       c.select_object(emf::NULL_PEN);
       c.rectangle({0, 0, 400, 400});
     },
     [](const RecordingSink& s) {
       const auto clips = s.of("clip");
       ASSERT_EQ(clips.size(), 2u);
       // The whole page is set as the clip first, 816 by 1056 pixels at 96 dpi, and the narrower
       // rectangle follows.
       EXPECT_EQ(clips[0].nums, (std::vector<double>{0, 0, 96 * 8.5, 96 * 11}));
       EXPECT_EQ(clips[1].nums, (std::vector<double>{10, 10, 200, 200}));
       // The rectangle itself is not cut down; its clip flag tells the sink to apply the area set
       // before, which is why the order of calls matters.
       EXPECT_TRUE(only(s, "rect").clip);
       EXPECT_EQ(s.calls.back().kind, "rect");
     }},
    {"TrueColourPictureKeepsItsDepthAndSize", 96,
     [](emf::MetafileCanvas& c) { c.stretch_dibits({10, 20, 300, 200}, {0, 0, 3, 2}, make_dib(24, 3, 2)); },
     [](const RecordingSink& s) {
       const auto& b = only(s, "bitmap");
       EXPECT_EQ(b.bit_count, 24);
       // The picture's target is given as position and size but reaches the sink as edges: 10 +
       // 300 = 310 and 20 + 200 = 220. The first two numbers are the picture's own width and
       // height.
       EXPECT_EQ(b.nums, (std::vector<double>{3, 2, 10, 20, 310, 220}));
       EXPECT_EQ(b.bits_size, 24u) << "two rows of 12 bytes";
     }},
    {"PalettePictureKeepsItsPalette", 96,
     [](emf::MetafileCanvas& c) { c.stretch_dibits({0, 0, 8, 8}, {0, 0, 8, 8}, make_dib(8, 8, 8)); },
     [](const RecordingSink& s) {
       const auto& b = only(s, "bitmap");
       EXPECT_EQ(b.bit_count, 8);
       // 256 colours of four bytes each.
       EXPECT_EQ(b.palette_size, 1024u);
     }},
    {"RunLengthPicturePrintsAsTrueColour", 96,
     [](emf::MetafileCanvas& c) {
       emf::Dib d = make_dib(8, 2, 2);
       // Byte 16 is the lowest byte of the header's compression field, and the palette starts at
       // byte 40 with four bytes per entry, blue first.
       d.info[16] = 1;  // BI_RLE8
       d.info[40 + 4] = 0xFF;  // palette entry 1: blue
       d.bits = {2, 1, 0, 0, 2, 1, 0, 1};  // two rows of two pixels of index 1, then the end
       c.stretch_dibits({0, 0, 20, 20}, {0, 0, 2, 2}, d);
     },
     [](const RecordingSink& s) {
       const auto& b = only(s, "bitmap");
       EXPECT_EQ(b.bit_count, 24);
       EXPECT_EQ(b.nums, (std::vector<double>{2, 2, 0, 0, 20, 20}));
     }},
    {"ThirtyTwoBitPictureBecomesTrueColour", 96,
     [](emf::MetafileCanvas& c) { c.stretch_dibits({0, 0, 5, 5}, {0, 0, 5, 5}, make_dib(32, 5, 5)); },
     [](const RecordingSink& s) {
       const auto& b = only(s, "bitmap");
       EXPECT_EQ(b.bit_count, 24);
       EXPECT_EQ(b.nums[0], 5);
       // Five pixels of three bytes are 15, padded to 16 per row, for five rows.
       EXPECT_EQ(b.bits_size, 16u * 5);
     }},
    {"PathIsFilledOnce", 96,
     [](emf::MetafileCanvas& c) {
       c.begin_path();
       c.move_to({0, 0});
       c.line_to({50, 0});
       c.line_to({50, 50});
       c.close_figure();
       c.move_to({100, 100});
       c.line_to({150, 100});
       c.line_to({150, 150});
       c.close_figure();
       c.end_path();
       c.fill_path();
     },
     [](const RecordingSink& s) {
       const auto& p = only(s, "polys");
       // Both triangles arrive in one call with three points each; closing a figure adds no point.
       // The line_to calls belong to the path, so no separate lines may show up.
       EXPECT_EQ(p.counts, (std::vector<std::int32_t>{3, 3}));
       EXPECT_EQ(p.pen, qp::decomposer::kNoPen);
       EXPECT_TRUE(s.of("line").empty());
     }},
};

// GoogleTest finds this overload through the namespace of Case and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Decomposer : public ::testing::TestWithParam<Case> {};

TEST_P(Decomposer, Primitives) {
  const Case& c = GetParam();
  emf::MetafileCanvas canvas(setup96());
  c.draw(canvas);
  const auto bytes = canvas.finish();
  RecordingSink sink;
  // A page of 8.5 by 11 inches in device pixels: 816 by 1056 at 96 dpi, 2550 by 3300 at 300.
  const PageSetup page{c.dpi, static_cast<std::int32_t>(8.5 * c.dpi), 11 * c.dpi};
  const auto result = play_emf_page(bytes, page, sink);
  // The message after << is evaluated only on failure, so the error is not dereferenced when there
  // is none.
  EXPECT_FALSE(result.error) << *result.error;
  c.check(sink);
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Decomposer, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DecomposerInput, DamageEndsThePageWithoutACrash) {
  emf::MetafileCanvas canvas(setup96());
  canvas.select_object(emf::NULL_PEN);
  canvas.rectangle({0, 0, 10, 10});
  canvas.rectangle({20, 20, 30, 30});
  auto bytes = canvas.finish();
  const struct {
    const char* what;
    std::size_t keep;
  } cuts[] = {{"nothing", 0}, {"half a header", 40}, {"header only", 0}, {"cut in a record", 0}};
  for (const auto& cut : cuts) {
    std::vector<std::uint8_t> part = bytes;
    // Byte 4 is the lowest byte of the header record's size, which suffices while that header is
    // shorter than 256 bytes. What remains has no closing record.
    if (std::string(cut.what) == "header only") part.resize(bytes[4]);
    else if (std::string(cut.what) == "cut in a record") part.resize(bytes.size() - 30);
    else part.resize(cut.keep);
    RecordingSink sink;
    const auto r = play_emf_page(part, {96, 816, 1056}, sink);
    EXPECT_TRUE(r.error.has_value()) << cut.what;
  }
}

// Source rectangles at the ends of the 32-bit range play without overflow
// (the sanitizer build catches any).
TEST(DecomposerInput, ExtremeSourceRectanglesDoNotOverflow) {
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  // The last two numbers are width and height. The values aim at the sums and sign changes of a
  // playback: hi + hi does not fit 32 bits, and lo has no positive counterpart.
  const emf::RectL sources[] = {{0, 0, lo, lo}, {hi, hi, hi, hi}, {lo, hi, 3, 2}, {0, lo, 3, hi}};
  for (const auto& src : sources) {
    emf::MetafileCanvas canvas(setup96());
    canvas.stretch_dibits({10, 20, 300, 200}, src, make_dib(24, 3, 2));
    RecordingSink sink;
    const auto r = play_emf_page(canvas.finish(), {96, 816, 1056}, sink);
    EXPECT_FALSE(r.error.has_value()) << src.left << " " << src.top << " " << src.right << " " << src.bottom;
  }
}

TEST(DecomposerInput, FrameSizeInInches) {
  emf::MetafileCanvas canvas(setup96());
  canvas.rectangle({0, 0, 10, 10});
  const auto bytes = canvas.finish();
  const auto f = qp::decomposer::emf_frame_inches(bytes);
  ASSERT_TRUE(f);
  // The frame of setup96 counts, not the drawn rectangle: 25400 hundredths of a millimetre / 2540
  // = 10 inches. Ten bytes are too short for a header and give no size.
  EXPECT_NEAR(f->width, 10, 1e-3);
  EXPECT_FALSE(qp::decomposer::emf_frame_inches(std::vector<std::uint8_t>(10, 0)));
}

}  // namespace

// The playback core on its own: the state it keeps (clips through saved
// states, path clips, the current position), what it hands its sinks, and
// how it goes on past damaged records. Each GDI rule is tested here once;
// the sinks' tests check only what they make of the resolved state.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/metafile_clip.hpp"
#include "engine/metafile_player.hpp"
#include "engine/metafile_dib.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/support/recording_logger.hpp"

namespace qp::mfp {
namespace {

namespace emf = platform::emf;

// Keeps the types of the records drawn and the clip after each change.
class Recorder : public PlaybackSink {
 public:
  // Called before the record moves the position: for a LineTo the stored position is where the
  // line starts. Clip and position are copied because the player goes on changing its state.
  bool draw(MetafilePlayer& p, const emf::Record&, std::uint32_t type) override {
    drawn.push_back(type);
    clip_at_draw.push_back(p.dc().clip);
    position_at_draw.push_back(p.dc().position);
    return type != emf::EMR_SETPIXELV;  // pretend pixels are unsupported
  }
  // The path is copied at FILLPATH, while the player still holds it.
  bool path(MetafilePlayer& p, std::uint32_t type) override {
    paths.push_back(type);
    if (type == emf::EMR_FILLPATH) filled = p.path();
    return true;
  }
  void clip_changed(MetafilePlayer& p) override { clips.push_back(p.dc().clip); }
  void finish(MetafilePlayer&, bool complete) override { finished = complete ? 1 : 0; }

  std::vector<std::uint32_t> drawn, paths;
  std::vector<MfpClip> clips, clip_at_draw;
  std::vector<MfpPoint> position_at_draw;
  std::vector<MfpFigure> filled;
  // Stays -1 if finish is never called. Otherwise it is 1 for a complete playback and 0 for one
  // that broke off.
  int finished = -1;
};

// A 96 dpi recording device, so logical units are page pixels at scale 1.
emf::CanvasSetup setup96() {
  // 960 pixels over 254 mm, which is 10 inches, give 96 dpi. The frame is in hundredths of a
  // millimetre, so 25400 is the same 254 mm.
  emf::CanvasSetup s;
  s.device = {960, 960, 254, 254};
  s.frame = emf::RectL{0, 0, 25400, 25400};
  return s;
}

// Records the calls into metafile bytes and plays those with a fresh player, so no state carries
// over from one test to the next. Tests that need to alter the bytes or look at the player
// afterwards do these steps themselves.
PlaybackResult play(const std::function<void(emf::MetafileCanvas&)>& draw, Recorder& sink) {
  emf::MetafileCanvas c(setup96());
  draw(c);
  const auto bytes = c.finish();
  MetafilePlayer player;
  return player.play(bytes, sink, {});
}

// The clip is built in two ways, a rectangle before SaveDC and a path after it. RestoreDC has to
// bring back the first and drop the second.
TEST(MetafilePlayer, RestoreDCBringsBackTheClipWhateverMadeIt) {
  Recorder r;
  const auto result = play(
      [](emf::MetafileCanvas& c) {
        c.intersect_clip_rect({0, 0, 200, 200});
        c.save_dc();
        c.begin_path();
        c.ellipse({10, 10, 90, 90});
        c.end_path();
        // Combines the path with the rectangle already there, so inside the saved state both limit
        // the drawing.
        c.select_clip_path(emf::RGN_AND);
        c.rectangle({0, 0, 50, 50});
        c.restore_dc(-1);
        c.rectangle({0, 0, 50, 50});
      },
      r);
  ASSERT_TRUE(result.complete);
  // The ellipse in the path, then the two rectangles.
  ASSERT_EQ(r.clip_at_draw.size(), 3u);
  // Index 0 is the ellipse: shapes inside a path bracket are handed to draw as well, so the first
  // rectangle is at 1.
  EXPECT_EQ(r.clip_at_draw[1].paths().size(), 1u) << "the path clip applies inside the saved state";
  EXPECT_TRUE(r.clip_at_draw[2].paths().empty()) << "RestoreDC lifts the path clip";
  ASSERT_TRUE(r.clip_at_draw[2].region());
  EXPECT_EQ(r.clip_at_draw[2].region()->bounds(), (MfpRect{0, 0, 200, 200}));
  // SaveDC changes no clip and must not be reported as a change.
  ASSERT_EQ(r.clips.size(), 3u) << "intersect, path, restore";
  EXPECT_EQ(r.clips.back(), r.clip_at_draw[2]);
}

TEST(MetafilePlayer, PathClipIsTheOutlineAndTheBuiltPathIsConsumed) {
  Recorder r;
  play(
      [](emf::MetafileCanvas& c) {
        c.begin_path();
        c.rectangle({10, 20, 110, 70});
        c.end_path();
        // Copy replaces the clip instead of combining it, so the clip holds just this outline.
        c.select_clip_path(emf::RGN_COPY);
        c.begin_path();
        c.end_path();
        c.fill_path();
      },
      r);
  ASSERT_EQ(r.clips.size(), 1u);
  const auto& paths = r.clips[0].paths();
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].figures.size(), 1u);
  // The outline starts at the top left and runs clockwise. It keeps the right and bottom values as
  // given, 110 and 70, without taking a pixel off.
  EXPECT_EQ(paths[0].figures[0].points,
            (std::vector<MfpPoint>{{10, 20}, {110, 20}, {110, 70}, {10, 70}}));
  EXPECT_TRUE(r.filled.empty()) << "the clip took the first path";
  // The sink hears of each path record in order, including those that build the path and not only
  // those that draw it.
  EXPECT_EQ(r.paths, (std::vector<std::uint32_t>{emf::EMR_BEGINPATH, emf::EMR_ENDPATH, emf::EMR_SELECTCLIPPATH,
                                                 emf::EMR_BEGINPATH, emf::EMR_ENDPATH, emf::EMR_FILLPATH}));
}

TEST(MetafilePlayer, PathFiguresContinueFromTheCurrentPosition) {
  Recorder r;
  play(
      [](emf::MetafileCanvas& c) {
        c.begin_path();
        c.move_to({0, 0});
        c.line_to({10, 0});
        c.line_to({10, 10});
        // Closing sets the flag and adds no fourth point. The rectangle that follows is a figure
        // of its own.
        c.close_figure();
        c.rectangle({20, 20, 30, 30});
        c.end_path();
        c.fill_path();
      },
      r);
  ASSERT_EQ(r.filled.size(), 2u);
  EXPECT_EQ(r.filled[0].points, (std::vector<MfpPoint>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_TRUE(r.filled[0].closed);
  EXPECT_EQ(r.filled[1].points.size(), 4u);
  EXPECT_EQ(r.position_at_draw[1], (MfpPoint{10, 0})) << "the second LineTo starts where the first ended";
}

// A record whose content is wrong but whose size is right can be stepped over. The test damages
// just the point count, so the next record is still found.
TEST(MetafilePlayer, DamagedRecordIsSkippedAndPlaybackGoesOn) {
  emf::MetafileCanvas c(setup96());
  c.polyline({{0, 0}, {10, 10}, {20, 0}});
  c.rectangle({0, 0, 5, 5});
  auto bytes = c.finish();
  // The polyline's point count (at offset 24 of its record) claims more
  // points than the record holds; its size still frames it.
  std::uint32_t at = 0;
  // Each record begins with its type and size, four bytes each, so 8 bytes have to be left before
  // they are read. A size of zero would never move on, hence the stop.
  while (at + 8 <= bytes.size()) {
    std::uint32_t type = 0, size = 0;
    std::memcpy(&type, bytes.data() + at, 4);
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (type == emf::EMR_POLYLINE16 || size == 0) break;
    at += size;
  }
  const std::uint32_t huge = 1000;
  // Offset 24 is 8 bytes of type and size plus 16 of bounds. The count changes from 3 to 1000.
  std::memcpy(bytes.data() + at + 24, &huge, 4);
  // Created before the playback, so that it is in place when the player reports the skip.
  test::RecordingLogger log;
  Recorder r;
  MetafilePlayer player;
  const auto result = player.play(bytes, r, {});
  EXPECT_TRUE(result.complete);
  EXPECT_FALSE(result.fatal);
  // The damaged polyline never reaches the sink; the player finds the wrong count before it draws.
  ASSERT_EQ(r.drawn.size(), 1u) << "the rectangle after the damage is drawn (the sentinel)";
  EXPECT_EQ(r.drawn[0], emf::EMR_RECTANGLE);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0].kind, ErrorKind::damaged);
  // Problems give the byte offset of the record from the start of the metafile.
  EXPECT_EQ(result.problems[0].offset, at);
  EXPECT_NE(result.problems[0].message.find("EMR_POLYLINE16"), std::string::npos) << result.problems[0].message;
  EXPECT_EQ(result.failed.size(), 1u);
  EXPECT_TRUE(result.unsupported.empty()) << "damaged and unsupported are counted apart";
  EXPECT_TRUE(log.contains("damaged input")) << "the skip is reported through the logger";
}

TEST(MetafilePlayer, UnsupportedRecordsAreCountedApartFromDamagedOnes) {
  Recorder r;
  const auto result = play(
      [](emf::MetafileCanvas& c) {
        // The high bit marks a stock object, and no such object has the number 0x55. The record
        // itself is well formed, so it counts as unsupported and not as damaged.
        c.select_object(0x80000055);  // no such stock object
        c.rectangle({0, 0, 5, 5});
      },
      r);
  EXPECT_EQ(result.unsupported.count(emf::EMR_SELECTOBJECT), 1u);
  EXPECT_TRUE(result.failed.empty());
  EXPECT_EQ(result.skipped(), 1u);
}

TEST(MetafilePlayer, BrokenFramingEndsThePlayWithTheRecordsBefore) {
  emf::MetafileCanvas c(setup96());
  c.rectangle({0, 0, 5, 5});
  c.rectangle({0, 0, 6, 6});
  auto bytes = c.finish();
  // An end record without a palette takes 20 bytes, so a cut of 30 removes it and reaches into the
  // record before. That record's size then points past the end of the data, and no next record can
  // be found.
  bytes.resize(bytes.size() - 30);
  Recorder r;
  MetafilePlayer player;
  const auto result = player.play(bytes, r, {});
  ASSERT_TRUE(result.fatal);
  EXPECT_EQ(result.fatal->kind, ErrorKind::damaged);
  EXPECT_FALSE(result.complete);
  // The sink's finish is called even after a fatal problem, so that it can close what it has
  // begun.
  EXPECT_EQ(r.finished, 0);
  EXPECT_GE(r.drawn.size(), 1u);
}

// Clip combination: a table of GDI's modes on path clips and regions.
struct ClipCase {
  const char* name;
  // Applied to a fresh clip, which does not limit anything yet.
  std::function<void(MfpClip&)> build;
  std::vector<std::pair<MfpPoint, bool>> inside;  // sample points and whether they are in the clip
};

// Corners run clockwise from the top left. Unless winding is asked for, the even-odd rule applies.
MfpClipPath square(double l, double t, double r, double b, bool winding = false) {
  return {{MfpFigure{{{l, t}, {r, t}, {r, b}, {l, b}}, true}}, winding};
}

// The second argument of combine is GDI's region mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy. Most
// cases begin with 5 to have a known first clip. The last one does not: a union with the whole
// page has to remain the whole page, so (500, 500) is inside.
const ClipCase kClipCases[] = {
    {"PathCopyThenRegionAnd",
     [](MfpClip& c) {
       c.combine(square(0, 0, 100, 100), 5);
       // The two overlap from x = 50 to 100. So 75 is inside, 25 lies only in the path and 150
       // only in the region.
       c.combine(MfpRegion({{50, 0, 200, 200}}), 1);
     },
     {{{75, 50}, true}, {{25, 50}, false}, {{150, 50}, false}}},
    {"PathOrRegionBecomesRectangles",
     [](MfpClip& c) {
       c.combine(square(0, 0, 100, 100), 5);
       // A path and a region have no common outline form, so the union is kept as rectangles. The
       // gap between 100 and 200 has to stay outside.
       c.combine(MfpRegion({{200, 0, 300, 100}}), 2);
     },
     {{{50, 50}, true}, {{250, 50}, true}, {{150, 50}, false}}},
    {"PathXorPath",
     [](MfpClip& c) {
       c.combine(square(0, 0, 100, 100), 5);
       // The overlap from x = 50 to 100 drops out, while both outer parts remain.
       c.combine(square(50, 0, 150, 100), 3);
     },
     {{{25, 50}, true}, {{75, 50}, false}, {{125, 50}, true}}},
    {"PathDiffPath",
     [](MfpClip& c) {
       c.combine(square(0, 0, 100, 100), 5);
       c.combine(square(25, 25, 75, 75), 4);
     },
     {{{10, 10}, true}, {{50, 50}, false}}},
    {"WindingFillsTheOverlapEvenOddLeavesAHole",
     [](MfpClip& c) {
       MfpClipPath two = square(0, 0, 100, 100);
       // Both squares run in the same direction. By the even-odd rule the point (50, 50) is
       // enclosed twice and so lies outside; by the winding rule it would be inside.
       two.figures.push_back(square(25, 25, 75, 75).figures[0]);
       two.winding = false;
       c.combine(two, 5);
     },
     {{{10, 10}, true}, {{50, 50}, false}}},
    {"OrWithTheWholePageStaysTheWholePage",
     [](MfpClip& c) { c.combine(square(0, 0, 10, 10), 2); },
     {{{500, 500}, true}}},
};

class ClipModes : public ::testing::TestWithParam<ClipCase> {};

// Turns the clip into a region first, so paths and rectangles are asked the same way. The sample
// points keep well away from the edges, where the rounding of a path to pixels could decide.
TEST_P(ClipModes, Combine) {
  MfpClip clip;
  GetParam().build(clip);
  const MfpRegion r = clip.as_region();
  for (const auto& [p, in] : GetParam().inside) EXPECT_EQ(r.contains(p.x, p.y), in) << p.x << ", " << p.y;
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipModes, ::testing::ValuesIn(kClipCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MetafilePlayer, TurningTransformMakesBoxesOutlines) {
  emf::MetafileCanvas c(setup96());
  // The matrix gives x' = 100 - y and y' = x. The corner (10, 20) goes to (80, 10) and (50, 30) to
  // (70, 50), so the expected points are the rectangle's corners in their original order.
  c.set_world_transform({0, 1, -1, 0, 100, 0});  // a quarter turn
  c.rectangle({10, 20, 50, 30});
  const auto bytes = c.finish();
  struct Sink : Recorder {
    bool draw(MetafilePlayer& p, const emf::Record& rec, std::uint32_t type) override {
      // Asked for during the draw call, while the transform that belongs to the record is in
      // force.
      shape = p.shape_of(rec, type);
      return true;
    }
    std::optional<MfpShape> shape;
  } sink;
  MetafilePlayer player;
  player.play(bytes, sink, {});
  ASSERT_TRUE(sink.shape);
  // The player keeps its last state after play, so it can be read here.
  EXPECT_TRUE(player.dc().transform.rotates());
  EXPECT_TRUE(sink.shape->filled);
  ASSERT_EQ(sink.shape->figures.size(), 1u);
  EXPECT_EQ(sink.shape->figures[0].points,
            (std::vector<MfpPoint>{{80, 10}, {80, 50}, {70, 50}, {70, 10}}));
}

// Boxes whose corners sit at the ends of the 32-bit range: centres and radii
// are computed wide (the sanitizer build catches any overflow).
TEST(MetafilePlayer, ShapesAtTheEndsOfTheRangeDoNotOverflow) {
  // Left plus right is 4,294,967,289 and the height 4,294,967,290, both beyond a signed 32-bit
  // integer. A centre or radius computed in that type would overflow.
  const emf::RectL box{INT32_MAX - 5, INT32_MIN + 5, INT32_MAX, INT32_MAX};
  emf::MetafileCanvas c(setup96());
  auto bytes = c.finish();
  std::vector<std::uint8_t> extra;
  for (std::uint32_t type : {emf::EMR_PIE, emf::EMR_CHORD, emf::EMR_ARC, emf::EMR_ARCTO})
    emf::append_record(extra, emf::ArcRecord{type, box, {INT32_MIN, 0}, {INT32_MAX, 0}});
  // The end record repeats its own size in its last four bytes. That tells where it starts, and
  // the extra records have to go in front of it, since playback stops there. The totals in the
  // header are left as finish wrote them.
  std::uint32_t eof_size = 0;
  std::memcpy(&eof_size, bytes.data() + bytes.size() - 4, 4);
  bytes.insert(bytes.end() - eof_size, extra.begin(), extra.end());
  struct Sink : Recorder {
    bool draw(MetafilePlayer& p, const emf::Record& rec, std::uint32_t type) override {
      if (p.shape_of(rec, type)) ++shapes;
      return true;
    }
    int shapes = 0;
  } sink;
  MetafilePlayer player;
  const auto result = player.play(bytes, sink, {});
  EXPECT_EQ(sink.shapes, 4);
  // ArcTo is the only one of the four that moves the current position, so its end point can be
  // checked here.
  EXPECT_TRUE(std::isfinite(player.dc().position.x)) << "ArcTo's end point";
  EXPECT_FALSE(result.fatal);
}

TEST(DecodeDib, OldStyleHeaderSizesAreUnsigned) {
  // A BITMAPCOREHEADER of 1 x 40000 pixels: 40000 read as a signed 16-bit
  // value would be negative (top-down) and wrong.
  std::vector<std::uint8_t> info(12 + 6, 0);
  // The old header has 12 bytes: its size, then width at 4, height at 6, planes at 8 and bits per
  // pixel at 10, two bytes each. The two palette entries after it take three bytes each, not four.
  info[0] = 12;
  info[4] = 1;
  // Low byte first, 0x9C40 is 40000. Read as signed it would be -25536.
  info[6] = 0x40;
  info[7] = 0x9C;  // 40000
  info[8] = 1;
  info[10] = 1;
  info[12 + 3] = 0xFF;  // second palette entry: blue (blue, green, red)
  std::vector<std::uint8_t> bits(4 * 40000, 0);
  // The highest bit is the leftmost pixel. Each row has one pixel but takes four bytes, hence the
  // 160,000 bytes of data.
  bits[0] = 0x80;  // bottom row: index 1
  const auto pic = decode_dib(info, bits);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->height, 40000);
  EXPECT_EQ(pic->at(0, 39999) & 0xFFFFFF, 0x0000FFu) << "bottom-up: the first row is the bottom one";
  EXPECT_EQ(pic->at(0, 0) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace qp::mfp

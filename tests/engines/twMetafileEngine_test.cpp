// The metafile engines (EMF, WMF) run whole jobs as the output documents do.
// EMF files are checked against the page metafile and through the reference
// device their header describes; WMF files are drawn by libwmf's wmf2svg and
// rsvg-convert and read by ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/metafile_player.hpp"
#include "engine/twEngineErrors.hpp"
#include "engine/twExtMemStream.hpp"
#include "engines/twEMFEngine.hpp"
#include "engines/twWMFEngine.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "tests/engines/picture_tools.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

namespace emf = platform::emf;
namespace wmf = platform::wmf;
using test::quoted;
using test::run_tool;

// One row of the table that drives the shared tests. make builds a new engine on each call, so a
// test can create several that share no state.
struct Format {
  const char* name;
  const char* ext;
  std::function<std::unique_ptr<TtwMetafileEngine>()> make;
};

// googletest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

const Format kFormats[] = {
    {"EMF", "emf", [] { return std::make_unique<TtwEMFEngine>(); }},
    {"WMF", "wmf", [] { return std::make_unique<TtwWMFEngine>(); }},
};

std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
  const std::string s = test::read_file(p);
  return {s.begin(), s.end()};
}

// Whether the file is a metafile of the engine's kind that its reader takes whole.
bool Readable(const TtwMetafileEngine& e, const std::vector<std::uint8_t>& bytes) {
  // The end of the loop does not tell success by itself, so the error and the finished state are
  // asked as well; n > 1 rules out a file that holds nothing after its first record.
  if (e.Enhanced()) {
    emf::Enumerator records(bytes);
    std::size_t n = 0;
    while (records.next()) ++n;
    return n > 1 && !records.error() && records.finished();
  }
  // Stricter than ok(): the placeable header must be there with a matching checksum, and a mere
  // warning already fails the file.
  const wmf::Metafile m = wmf::read_wmf(bytes);
  return m.ok() && m.placeable && m.placeable->checksum_ok && m.warnings.empty();
}

class MetafileEngines : public ::testing::TestWithParam<Format> {
 protected:
  // googletest builds the fixture anew for each test, so the checks for an empty folder see what
  // this test wrote and nothing else.
  test::TempDir dir;
};

TEST_P(MetafileEngines, ClassAndNames) {
  const Format& f = GetParam();
  auto e = f.make();
  EXPECT_EQ(e->FileExtension, f.ext);
  // Expectations hang on the name "EMF"; a row added to kFormats under another name would be held
  // to the WMF values.
  EXPECT_EQ(e->FileDescription, std::string(f.name) == "EMF" ? "Enhanced Metafiles" : "Windows Metafiles");
  EXPECT_EQ(e->Enhanced(), std::string(f.name) == "EMF");
}

TEST_P(MetafileEngines, ThreePagesGiveThreeNumberedFiles) {
  const Format& f = GetParam();
  auto e = f.make();
  test::prepare(*e, dir / "out");
  std::vector<std::filesystem::path> listed;
  e->OnAfterEndDoc = [&listed](TtwCustomDocumentEngine& sender) { listed = sender.OutputFiles(); };
  // The last page differs in size from the first two, so the job also covers a change of paper
  // size between pages.
  test::run_job(*e, {test::page_metafile(100, 50), test::page_metafile(100, 50), test::page_metafile(60, 80)});
  ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
  ASSERT_EQ(listed.size(), 3u);
  // File numbers start at 1 and the list at 0: n = 2 pairs listed[1] with out2.
  for (int n = 1; n <= 3; ++n) {
    const auto name = dir / ("out" + std::to_string(n) + "." + f.ext);
    EXPECT_EQ(listed[static_cast<std::size_t>(n - 1)], name);
    EXPECT_TRUE(Readable(*e, Bytes(name))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ("out4." + std::string(f.ext))));
}

TEST_P(MetafileEngines, OnNeedFileNameChoosesEachName) {
  const Format& f = GetParam();
  auto e = f.make();
  test::prepare(*e, dir / "unused");
  // The handler replaces the whole path and gives no extension, yet the files are looked up with
  // one, so the engine has to append it after the call. Page 2 becomes page-20, which default
  // numbering would not produce.
  e->OnNeedFileName = [this](TtwCustomGraphicsEngine&, std::filesystem::path& name, int page) {
    name = dir / ("page-" + std::to_string(page * 10));
  };
  test::run_job(*e, {test::page_metafile(20, 20), test::page_metafile(20, 20)});
  ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
  EXPECT_TRUE(std::filesystem::exists(dir / ("page-10." + std::string(f.ext))));
  EXPECT_TRUE(std::filesystem::exists(dir / ("page-20." + std::string(f.ext))));
}

TEST_P(MetafileEngines, UserStreamReceivesEveryPage) {
  const Format& f = GetParam();
  auto e = f.make();
  TtwExtMemStream stream;
  e->UserStream = &stream;
  test::prepare(*e, dir / "x");
  e->Preferences().OutputToUserStream = true;
  std::vector<std::size_t> sizes;
  // Records the running total after each page, so sizes[0] is the border between the two metafiles
  // in the stream.
  e->OnAfterEndPage = [&](TtwCustomDocumentEngine&) { sizes.push_back(static_cast<std::size_t>(stream.Size())); };
  test::run_job(*e, {test::page_metafile(30, 30), test::page_metafile(40, 40)});
  ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
  ASSERT_EQ(sizes.size(), 2u);
  const std::string all = stream.ToString();
  // Each half must be readable alone: the first page fills [0, sizes[0]) and the second follows
  // with nothing in between.
  EXPECT_TRUE(Readable(*e, {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(sizes[0])}));
  EXPECT_TRUE(Readable(*e, {all.begin() + static_cast<std::ptrdiff_t>(sizes[0]), all.end()}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_P(MetafileEngines, UnwritableFolderIsAFileCreateError) {
  const Format& f = GetParam();
  auto e = f.make();
  // The folder "missing" is not created here, and the last check of the test also demands that the
  // engine does not create it.
  test::prepare(*e, dir / "missing" / "out");
  EXPECT_THROW(test::run_job(*e, {test::page_metafile(20, 20), test::page_metafile(20, 20)}), EFileCreateError);
  EXPECT_EQ(e->Status(), stFileCreateFailed);
  EXPECT_FALSE(e->Active());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_P(MetafileEngines, AbsurdScalesAreRefusedCleanly) {
  const Format& f = GetParam();
  // NaN compares false with every bound, so a plain test for too small or too large would let it
  // through; the others are negative, huge and zero.
  for (double scale : {std::numeric_limits<double>::quiet_NaN(), -2.0, 1e12, 0.0}) {
    auto e = f.make();
    e->ScaleX = scale;
    test::prepare(*e, dir / "bad");
    try {
      test::run_job(*e, {test::page_metafile(50, 50)});
      // FAIL leaves the test at once and skips the remaining scales, while ADD_FAILURE below lets
      // the loop go on.
      FAIL() << "no error at " << scale;
    } catch (const ERenderError& err) {
      EXPECT_EQ(err.kind(), ErrorKind::limit) << err.what();
    } catch (const Error& err) {
      ADD_FAILURE() << scale << ": " << err.what();
    }
    EXPECT_FALSE(e->Active());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << scale;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MetafileEngines, ::testing::ValuesIn(kFormats),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- EMF ------------------------------------------------------------------------

TEST(EMFEngine, FileIsThePageMetafile) {
  test::TempDir dir;
  TtwEMFEngine e;
  test::prepare(e, dir / "p");
  std::vector<std::uint8_t> page;
  e.OnAfterEndPage = [&](TtwCustomDocumentEngine& s) { page = static_cast<TtwCustomGraphicsEngine&>(s).PageMetafile(); };
  test::run_job(e, {test::page_metafile(120, 90)});
  ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
  // Without this, a handler that never ran could pass by comparing two empty vectors.
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(Bytes(dir / "p1.emf"), page);
}

// Scaled: the records are those of the page; the header's device makes a
// device pixel ScaleX by ScaleY times as large, and the frame grows to match.
TEST(EMFEngine, ScalesMakeThePictureLarger) {
  test::TempDir dir;
  // The factors differ between the axes and one shrinks the picture, so swapped axes or a scale
  // applied to one side show up.
  const struct {
    double sx, sy;
  } cases[] = {{2.0, 1.0}, {0.5, 3.0}};
  for (const auto& c : cases) {
    TtwEMFEngine e;
    e.ScaleX = c.sx;
    e.ScaleY = c.sy;
    test::prepare(e, dir / "s");
    std::vector<std::uint8_t> page;
    e.OnAfterEndPage = [&](TtwCustomDocumentEngine& s) { page = static_cast<TtwCustomGraphicsEngine&>(s).PageMetafile(); };
    test::run_job(e, {test::page_metafile(300, 150)});
    ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
    const auto file = Bytes(dir / "s1.emf");
    const auto before = emf::read_header(page), after = emf::read_header(file);
    ASSERT_TRUE(before && after);
    // Must come before the comparison below, which takes its length from file and would otherwise
    // read past the end of page.
    ASSERT_EQ(file.size(), page.size());
    // An EMF record stores its size as a little-endian number at bytes 4 to 7; the low three bytes
    // are enough for a header. Everything after it must be unchanged.
    const std::size_t header_size = page[4] | (page[5] << 8) | (page[6] << 16);
    EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(header_size), file.end(),
                           page.begin() + static_cast<std::ptrdiff_t>(header_size)));
    EXPECT_EQ(after->bounds, before->bounds);
    // The page's width in inches, through the frame and through the device.
    const double frame_in = (after->frame.right - after->frame.left) / 2540.0;
    // Frames count hundredths of a millimetre, 2540 to the inch. With sx = 2 the 300 pixels make
    // 300 * 2 / 96 = 6.25 inches.
    EXPECT_NEAR(frame_in, 300 * c.sx / 96.0, 0.02);
    const mfp::MfpDevice d = mfp::MetafilePlayer::device_of(*after);
    // Millimetres per device pixel times 300 pixels gives the same width by the second route; the
    // tolerance grows with the scale.
    const double device_in = 300 * d.width_mm / d.width_px / 25.4;
    EXPECT_NEAR(device_in, 300 * c.sx / 96.0, 0.02 * c.sx);
    const double height_in = 150 * d.height_mm / d.height_px / 25.4;
    EXPECT_NEAR(height_in, 150 * c.sy / 96.0, 0.02 * c.sy);
    // Both cases write s1.emf, so a leftover file could hide that the second run wrote nothing.
    std::filesystem::remove(dir / "s1.emf");
  }
}

// ---- WMF ------------------------------------------------------------------------

TEST(WMFEngine, PlaceableHeaderSaysTheScaledSize) {
  test::TempDir dir;
  TtwWMFEngine e;
  e.ScaleX = 2.0;
  test::prepare(e, dir / "w");
  test::run_job(e, {test::page_metafile(96, 48)});
  ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
  const wmf::Metafile m = wmf::read_wmf(Bytes(dir / "w1.wmf"));
  ASSERT_TRUE(m.ok() && m.placeable);
  EXPECT_EQ(m.placeable->inch, TtwMetafileEngine::kWmfUnitsPerInch);
  // 96 pixels doubled are 2 inches and 2880 units, hence 1440 units per inch; these numbers must
  // follow kWmfUnitsPerInch if it changes.
  EXPECT_EQ(m.placeable->bounds, (wmf::RectS{0, 0, 2880, 720}));  // 2 × 1 inch by 0.5 inch
}

// libwmf draws the page: the red rectangle over the middle third of a white page.
TEST(WMFEngine, Wmf2SvgDrawsThePage) {
  for (const char* tool : {"wmf2svg", "rsvg-convert", "convert"})
    if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  test::TempDir dir;
  TtwWMFEngine e;
  test::prepare(e, dir / "w");
  test::run_job(e, {test::page_metafile(300, 150)});
  ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
  ASSERT_EQ(run_tool("wmf2svg -o " + quoted(dir / "w.svg") + " " + quoted(dir / "w1.wmf")).status, 0);
  // Rendered at the page's own 300 by 150 pixels, so the coordinates probed below are page
  // coordinates.
  ASSERT_EQ(run_tool("rsvg-convert -w 300 -h 150 -o " + quoted(dir / "w.png") + " " + quoted(dir / "w.svg")).status, 0);
  auto pixel = [&](int x, int y) {
    return run_tool("convert " + quoted(dir / "w.png") + " -alpha off -format '%[hex:p{" + std::to_string(x) + "," +
                    std::to_string(y) + "}]' info:")
        .out.substr(0, 6);
  };
  // The rectangle covers x 100 to 200 and y 50 to 100. This point is its centre, the next two lie
  // outside near opposite corners. COLORREF keeps red in the low byte, so 0x0000FF reads back as
  // FF0000.
  EXPECT_EQ(pixel(150, 75), "FF0000");
  EXPECT_EQ(pixel(20, 20), "FFFFFF");
  EXPECT_EQ(pixel(280, 130), "FFFFFF");
}

}  // namespace
}  // namespace qp

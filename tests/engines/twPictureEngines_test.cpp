// The picture engines (PNG, TIFF, BMP, GIF, JPEG) run whole jobs as the
// output documents do, and their files are read back by ImageMagick's
// identify and libtiff's tiffinfo.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>
#include <string>

#include "engine/twEngineErrors.hpp"
#include "engine/twExtMemStream.hpp"
#include "engines/twBMPEngine.hpp"
#include "engines/twGIFEngine.hpp"
#include "engines/twJPEGEngine.hpp"
#include "engines/twPNGEngine.hpp"
#include "engines/twTIFFEngine.hpp"
#include "tests/engines/picture_tools.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using test::quoted;
using test::run_tool;

// Runs one set of whole-job tests against five picture formats, so that they all keep the same
// rules on numbering, size, streams and failure. A table entry supplies a factory; a test builds a
// fresh engine from it, sets scales or handlers, prepares it with a target name, runs metafile
// pages and checks the outcome of the job before it reads a picture. Sizes are judged by an
// external tool, while names, leftovers and stream contents are checked directly. The temporary
// folder belongs to a single test, so an empty folder at the end shows that nothing was left
// behind.
struct Format {
  const char* name;
  const char* ext;
  const char* magick;  // identify's %m
  std::function<std::unique_ptr<TtwCustomGraphicsEngine>()> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// Multi-page mode is off so that pages become separate numbered files, as in the other formats.
// The shared tests rely on it: they expect out1 to out3, and a stream exactly twice as long for
// two pages.
std::unique_ptr<TtwCustomGraphicsEngine> SinglePageTIFF() {
  auto e = std::make_unique<TtwTIFFEngine>();
  e->MultiPage = false;
  return e;
}

const Format kFormats[] = {
    {"PNG", "png", "PNG", [] { return std::make_unique<TtwPNGEngine>(); }},
    {"BMP", "bmp", "BMP", [] { return std::make_unique<TtwBMPEngine>(); }},
    {"GIF", "gif", "GIF", [] { return std::make_unique<TtwGIFEngine>(); }},
    {"JPEG", "jpg", "JPEG", [] { return std::make_unique<TtwJPEGEngine>(); }},
    {"TIFF", "tif", "TIFF", SinglePageTIFF},
};

class PictureEngines : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so a machine without the tool
    // reports skips and not failures.
    if (!test::have_tool("identify")) GTEST_SKIP() << "ImageMagick's identify is not installed";
  }
  // "FORMAT WIDTHxHEIGHT" per frame of the file.
  static std::string Identify(const std::filesystem::path& p) {
    // The space before the size and the semicolon after it let callers search for a whole size: "
    // 100x50;" cannot match inside 1100x50 or 100x500.
    return run_tool("identify -format '%m %wx%h;' " + quoted(p)).out;
  }
  test::TempDir dir;
};

// Three pages named "out": out1 … out3 with the format's extension, every
// one in the output-file list and readable.
TEST_P(PictureEngines, ThreePagesGiveThreeNumberedFiles) {
  const Format& f = GetParam();
  auto e = f.make();
  test::prepare(*e, dir / "out");
  std::vector<std::filesystem::path> listed;
  // The handler copies the list during the event, so the checks below do not depend on what the
  // engine still holds after the job.
  e->OnAfterEndDoc = [&listed](TtwCustomDocumentEngine& sender) { listed = sender.OutputFiles(); };
  test::run_job(*e, {test::page_metafile(100, 50), test::page_metafile(100, 50), test::page_metafile(60, 80)});
  ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
  // This has to stop the test on a mismatch, because the loop below indexes listed[0] to
  // listed[2].
  ASSERT_EQ(listed.size(), 3u);
  const std::string sizes[] = {"100x50", "100x50", "60x80"};
  for (int n = 1; n <= 3; ++n) {
    const auto name = dir / ("out" + std::to_string(n) + "." + f.ext);
    EXPECT_EQ(listed[static_cast<std::size_t>(n - 1)], name);
    const std::string id = Identify(name);
    EXPECT_EQ(id.substr(0, std::string(f.magick).size()), f.magick) << id;
    EXPECT_NE(id.find(" " + sizes[n - 1] + ";"), std::string::npos) << id;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ("out4." + std::string(f.ext))));
}

// The picture is round(W × ScaleX) × round(H × ScaleY).
TEST_P(PictureEngines, ScalesSetThePictureSize) {
  const Format& f = GetParam();
  struct Case {
    double sx, sy;
    // Height 50 × 3.125 is 156.25 and must come out as 156; the other sizes are whole numbers
    // before rounding.
    const char* size;
  } cases[] = {{2.0, 1.0, "200x50"}, {1.0, 3.125, "100x156"}, {0.5, 0.5, "50x25"}};
  for (const auto& c : cases) {
    auto e = f.make();
    e->ScaleX = c.sx;
    e->ScaleY = c.sy;
    test::prepare(*e, dir / "s");
    test::run_job(*e, {test::page_metafile(100, 50)});
    ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
    const std::string id = Identify(dir / ("s1." + std::string(f.ext)));
    EXPECT_NE(id.find(std::string(" ") + c.size + ";"), std::string::npos) << c.sx << " " << c.sy << ": " << id;
  }
}

TEST_P(PictureEngines, OnNeedFileNameChoosesEachName) {
  const Format& f = GetParam();
  auto e = f.make();
  test::prepare(*e, dir / "unused");
  e->OnNeedFileName = [this](TtwCustomGraphicsEngine&, std::filesystem::path& name, int page) {
    // The handler gives a name without an extension, and the file is expected with the format's
    // own. Pages count from 1, so two pages give page-10 and page-20.
    name = dir / ("page-" + std::to_string(page * 10));
  };
  test::run_job(*e, {test::page_metafile(20, 20), test::page_metafile(20, 20)});
  ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();
  EXPECT_TRUE(std::filesystem::exists(dir / ("page-10." + std::string(f.ext))));
  EXPECT_TRUE(std::filesystem::exists(dir / ("page-20." + std::string(f.ext))));
  EXPECT_FALSE(std::filesystem::exists(dir / ("unused1." + std::string(f.ext))));
}

// Pages appended to the caller's stream; no file is made.
TEST_P(PictureEngines, UserStreamReceivesEveryPage) {
  const Format& f = GetParam();
  auto one = f.make();
  TtwExtMemStream single;
  one->UserStream = &single;
  test::prepare(*one, dir / "x");
  one->Preferences().OutputToUserStream = true;
  test::run_job(*one, {test::page_metafile(30, 30)});
  ASSERT_EQ(one->Status(), stDocumentFinished) << one->RenderErrorMessage();
  // An empty stream would let the doubling check below pass with 0 == 2 × 0.
  ASSERT_GT(single.Size(), 0);

  auto two = f.make();
  TtwExtMemStream both;
  two->UserStream = &both;
  test::prepare(*two, dir / "x");
  two->Preferences().OutputToUserStream = true;
  test::run_job(*two, {test::page_metafile(30, 30), test::page_metafile(30, 30)});
  ASSERT_EQ(two->Status(), stDocumentFinished) << two->RenderErrorMessage();
  // Equal pages must encode to equal bytes, each as a complete picture. Anything shared between
  // pages, or varying from run to run, would break the exact factor of two.
  EXPECT_EQ(both.Size(), 2 * single.Size());
  EXPECT_EQ(both.ToString().substr(0, static_cast<std::size_t>(single.Size())), single.ToString());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_P(PictureEngines, UnwritableFolderIsAFileCreateError) {
  const Format& f = GetParam();
  auto e = f.make();
  test::prepare(*e, dir / "missing" / "out");
  // The error must reach the caller of the job, and the engine must be inactive afterwards. The
  // missing folder must not be created on the way.
  EXPECT_THROW(test::run_job(*e, {test::page_metafile(20, 20), test::page_metafile(20, 20)}), EFileCreateError);
  EXPECT_EQ(e->Status(), stFileCreateFailed);
  EXPECT_FALSE(e->Active());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Pages without pixels, far too large, or scales that are not numbers end
// the job with an error of kind "limit" and leave no file.
TEST_P(PictureEngines, AbsurdSizesAreRefusedCleanly) {
  const Format& f = GetParam();
  struct Case {
    int w, h;
    double scale;
  } cases[] = {{0, 50, 1.0},
               {200000, 50, 1.0},
               {50, 50, std::numeric_limits<double>::quiet_NaN()},
               {50, 50, -2.0},
               {50, 50, 1e12},
               {1, 1, 1e-9}};
  for (const auto& c : cases) {
    auto e = f.make();
    // Only the width is scaled. 50 × 1e12 does not fit a 32-bit integer and 1 × 1e-9 rounds to no
    // pixels, so both ends of the range are covered, besides NaN and a negative factor.
    e->ScaleX = c.scale;
    test::prepare(*e, dir / "bad");
    try {
      test::run_job(*e, {test::page_metafile(c.w, c.h)});
      // FAIL returns from the whole test, while the handler for other errors only records a
      // failure and lets the remaining cases run.
      FAIL() << "no error for " << c.w << " x " << c.h << " at " << c.scale;
    } catch (const ERenderError& err) {
      EXPECT_EQ(err.kind(), ErrorKind::limit) << err.what();
    } catch (const Error& err) {
      ADD_FAILURE() << c.w << " at " << c.scale << ": " << err.what();
    }
    EXPECT_FALSE(e->Active());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.w << " at " << c.scale;
  }
}

// The generator's result ends the test name, as in
// Formats/PictureEngines.ScalesSetThePictureSize/PNG, so the names in the table must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, PictureEngines, ::testing::ValuesIn(kFormats),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qp

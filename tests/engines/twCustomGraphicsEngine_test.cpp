// The graphics base: what each page item becomes in the page metafile,
// whole-page metafiles kept as vectors, other metafiles as pixels, and the
// page's device taken from the metafile it is handed.
#include "engines/twCustomGraphicsEngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engines/twPNGEngine.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "tests/engines/picture_tools.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

namespace emf = platform::emf;

// Keeps every finished page metafile.
class CapturingEngine : public TtwCustomGraphicsEngine {
 public:
  std::vector<std::vector<std::uint8_t>> pages;

 protected:
  void DoEndPage() override {
    TtwCustomGraphicsEngine::DoEndPage();
    pages.push_back(PageMetafile());
  }
};

std::vector<std::uint32_t> Types(const std::vector<std::uint8_t>& emf) {
  const auto r = emf::read_records(emf);
  EXPECT_TRUE(r.ok()) << (r.error ? r.error->message : "");
  std::vector<std::uint32_t> out;
  for (const auto& e : r.records) out.push_back(emf::record_type(e.record));
  return out;
}

std::size_t Count(const std::vector<std::uint32_t>& types, std::uint32_t t) {
  return static_cast<std::size_t>(std::count(types.begin(), types.end(), t));
}

void StartPage(TtwCustomGraphicsEngine& e, int w, int h) {
  test::prepare(e, "unused");
  auto& p = e.Page();
  p.SetPaperSize(TtwPaperSize::Custom);
  p.SetWidth(w);
  p.SetHeight(h);
  e.BeginDoc();
}

TEST(GraphicsEngine, DrawingOperationsBecomeRecords) {
  struct Case {
    const char* name;
    std::function<void(TtwCustomDocumentEngine&)> draw;
    std::uint32_t record;
  } cases[] = {
      {"line", [](auto& e) { e.Line(10, 10, 50, 40); }, emf::EMR_LINETO},
      {"rectangle", [](auto& e) { e.Rectangle(true, 10, 10, 50, 40); }, emf::EMR_RECTANGLE},
      {"round rectangle", [](auto& e) { e.RoundRect(true, 10, 10, 50, 40, 5, 5); }, emf::EMR_ROUNDRECT},
      {"ellipse", [](auto& e) { e.Ellipse(false, 10, 10, 50, 40); }, emf::EMR_ELLIPSE},
      {"polygon", [](auto& e) { e.Polygon({{10, 10}, {50, 10}, {30, 40}}, true); }, emf::EMR_POLYGON16},
      {"polyline", [](auto& e) { e.Polyline({{10, 10}, {50, 10}, {30, 40}}); }, emf::EMR_POLYLINE16},
      {"arc", [](auto& e) { e.Arc(10, 10, 50, 40, 50, 25, 10, 25); }, emf::EMR_ARC},
      {"pie", [](auto& e) { e.Pie(true, 10, 10, 50, 40, 50, 25, 10, 25); }, emf::EMR_PIE},
      {"chord", [](auto& e) { e.Chord(true, 10, 10, 50, 40, 50, 25, 10, 25); }, emf::EMR_CHORD},
      {"bezier", [](auto& e) { e.PolyBezier({{10, 10}, {20, 0}, {40, 50}, {50, 10}}); }, emf::EMR_POLYBEZIER16},
      {"text", [](auto& e) { e.TextOut(u"Hello", 10, 10); }, emf::EMR_EXTTEXTOUTW},
      {"bitmap", [](auto& e) { e.DrawImageAt(TBitmap(8, 8), 10, 10); }, emf::EMR_STRETCHDIBITS},
  };
  CapturingEngine blank;
  StartPage(blank, 100, 60);
  blank.EndDoc();
  ASSERT_EQ(blank.pages.size(), 1u);
  const auto background = Types(blank.pages[0]);
  for (const auto& c : cases) {
    CapturingEngine e;
    StartPage(e, 100, 60);
    c.draw(e);
    e.EndDoc();
    ASSERT_EQ(e.pages.size(), 1u) << c.name;
    const auto types = Types(e.pages[0]);
    EXPECT_EQ(Count(types, c.record), Count(background, c.record) + 1) << c.name;
    // Every object made for an item is deleted again.
    EXPECT_EQ(Count(types, emf::EMR_CREATEPEN) + Count(types, emf::EMR_CREATEBRUSHINDIRECT) +
                  Count(types, emf::EMR_EXTCREATEFONTINDIRECTW),
              Count(types, emf::EMR_DELETEOBJECT))
        << c.name;
  }
}

// The page handed over as one metafile at (0, 0): its records are in the
// page metafile, bracketed by a saved and restored device context, with
// the page's frame and device.
TEST(GraphicsEngine, WholePageMetafileKeepsItsRecords) {
  CapturingEngine e;
  const TMetafile page = test::page_metafile(120, 80);
  StartPage(e, 120, 80);
  e.DrawImageAt(page, 0, 0);
  e.EndDoc();
  ASSERT_EQ(e.pages.size(), 1u);
  const auto types = Types(e.pages[0]);
  EXPECT_EQ(Count(types, emf::EMR_RECTANGLE), 2u);  // the background and the page's own
  EXPECT_EQ(Count(types, emf::EMR_STRETCHDIBITS), 0u);
  EXPECT_EQ(Count(types, emf::EMR_SAVEDC), 1u);
  EXPECT_EQ(Count(types, emf::EMR_RESTOREDC), 1u);
  const auto ours = emf::read_header(e.pages[0]);
  const auto theirs = emf::read_header(page.Data());
  ASSERT_TRUE(ours && theirs);
  EXPECT_EQ(ours->frame, theirs->frame);
  EXPECT_EQ(ours->device, theirs->device);
  EXPECT_EQ(ours->millimeters, theirs->millimeters);
}

// A metafile anywhere else is drawn as pixels at the output scale.
TEST(GraphicsEngine, MetafileElsewhereBecomesPixelsAtTheScale) {
  CapturingEngine e;
  e.ScaleX = e.ScaleY = 2;
  StartPage(e, 200, 200);
  e.DrawImageAt(test::page_metafile(50, 40), 30, 30);
  e.EndDoc();
  ASSERT_EQ(e.pages.size(), 1u);
  const auto records = emf::read_records(e.pages[0]);
  int dibs = 0;
  for (const auto& r : records.records) {
    if (const auto* s = std::get_if<emf::StretchDibitsRecord>(&r.record)) {
      ++dibs;
      emf::DibHeader h;
      ASSERT_TRUE(emf::parse_dib_header(s->dib, h));
      EXPECT_EQ(h.width, 100);
      EXPECT_EQ(std::abs(h.height), 80);
      EXPECT_EQ(s->cx_dest, 50);
      EXPECT_EQ(s->x_dest, 30);
    }
  }
  EXPECT_EQ(dibs, 1);
}

// A page recorded on another device (a 600-dpi printer) keeps its geometry:
// the page metafile takes that device, and the picture shows the rectangle
// where the page put it.
TEST(GraphicsEngine, PageFromAnotherDeviceKeepsItsGeometry) {
  if (!test::have_tool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  emf::CanvasSetup setup;
  setup.device = emf::ReferenceDevice{4960, 7016, 210, 297};
  setup.frame = emf::RectL{0, 0, 21000, 29700};  // A4
  emf::MetafileCanvas c(setup);
  const auto brush = c.create_brush({emf::BS_SOLID, 0x00FF00, 0});
  c.select_object(brush);
  c.rectangle({2480, 3508, 4960, 7016});  // the bottom-right quarter
  const TMetafile page(c.finish(), 794, 1123);

  test::TempDir dir;
  TtwPNGEngine e;
  e.ScaleX = e.ScaleY = 0.25;
  test::prepare(e, dir / "a4");
  test::run_job(e, {page});
  ASSERT_EQ(e.Status(), stDocumentFinished) << e.RenderErrorMessage();
  const auto file = dir / "a41.png";
  EXPECT_EQ(test::run_tool("identify -format '%wx%h' " + test::quoted(file)).out, "199x281");
  const auto pixel = [&](int x, int y) {
    return test::run_tool("convert " + test::quoted(file) + " -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                          std::to_string(y) + "}.g+0.5)],%[fx:int(255*p{" + std::to_string(x) + "," +
                          std::to_string(y) + "}.r+0.5)]' info:")
        .out;
  };
  EXPECT_EQ(pixel(150, 210), "255,0");  // green inside the quarter
  EXPECT_EQ(pixel(50, 70), "255,255");  // white outside
  EXPECT_EQ(pixel(90, 210), "255,255");
}

TEST(GraphicsEngine, FileNamesCarryThePageNumber) {
  TtwPNGEngine e;
  e.SetFileName("/tmp/report");
  EXPECT_EQ(e.PageFileName(7), "/tmp/report7.png");
  e.OnNeedFileName = [](TtwCustomGraphicsEngine&, std::filesystem::path& name, int page) {
    name += "-p" + std::to_string(page);
  };
  EXPECT_EQ(e.PageFileName(2), "/tmp/report2-p2.png");
}

}  // namespace
}  // namespace qp

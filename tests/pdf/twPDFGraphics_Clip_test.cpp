// Clips of the PDF engine: what a clip hides, clips replaced and reset,
// and save levels that stay balanced whatever the clip items say.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/metafile/canvas.hpp"
#include "tests/pdf/twPDFGraphics_support.hpp"

namespace qp::test {
namespace {

namespace emf = platform::emf;

class PdfClips : public PdfEngineTest {
 protected:
  void SetUp() override {
    PdfEngineTest::SetUp();
    // A skip in the base class returns only from the base SetUp, so it has to be checked here
    // before going on.
    if (IsSkipped()) return;
    if (!HasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  }
  // A metafile drawn by `draw` with a red brush and no pen, played on page 1.
  void PlayRed(const std::function<void(emf::MetafileCanvas&)>& draw) {
    emf::MetafileCanvas c;
    // Metafile colours keep red in the lowest byte, so 0x0000FF is red. The null pen below leaves
    // out the border, which would otherwise mix another colour into the probed areas.
    c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF, 0}));
    c.select_object(c.create_pen({emf::PS_NULL, 0, 0}));
    draw(c);
    const auto bytes = c.finish();
    engine->BeginDoc();
    engine->PlayMetafile(TMetafile(bytes, 800, 800));
    engine->EndDoc();
  }
};

// Metafile pixels are 96 per inch: 100 px = 75 pt.
TEST_F(PdfClips, ClipHidesWhatIsOutside) {
  PlayRed([](emf::MetafileCanvas& c) {
    c.intersect_clip_rect({100, 100, 200, 200});
    c.rectangle({0, 0, 400, 400});
  });
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  // In points the clip spans 75 to 150 and the rectangle 0 to 300 both ways. The probe at 225 is
  // thus inside the drawing but outside the clip, and the one at 30 lies before the clip begins.
  EXPECT_EQ(page.at(112, 112), kRed);    // inside the clip
  EXPECT_EQ(page.at(225, 112), kWhite);  // drawn but clipped away
  EXPECT_EQ(page.at(30, 30), kWhite);
  EXPECT_TRUE(SaveLevelsBalanced(PageContent(Pdf())));
}

TEST_F(PdfClips, SecondClipReplacesTheFirstAndResetShowsAll) {
  PlayRed([](emf::MetafileCanvas& c) {
    c.intersect_clip_rect({100, 100, 200, 200});
    // The new region shares no pixel with the first clip, so if the two were intersected nothing
    // at all would show. In points it runs from 225 to 300 across, around the probe at 262.
    c.select_clip_region({{300, 100, 400, 200}}, emf::RGN_COPY);
    c.rectangle({0, 0, 500, 220});
    c.select_clip_region({}, emf::RGN_COPY);  // reset
    // Lies outside both earlier clips, so it can show only if the reset really removed them.
    c.rectangle({0, 400, 100, 500});
  });
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  EXPECT_EQ(page.at(262, 112), kRed);    // the second clip
  EXPECT_EQ(page.at(112, 112), kWhite);  // the first no longer applies
  EXPECT_EQ(page.at(37, 337), kRed);     // after the reset
  EXPECT_TRUE(SaveLevelsBalanced(PageContent(Pdf())));
}

TEST_F(PdfClips, OverlappingRegionRectanglesAddUp) {
  PlayRed([](emf::MetafileCanvas& c) {
    c.select_clip_region({{100, 100, 300, 200}, {200, 100, 400, 200}}, emf::RGN_COPY);
    c.rectangle({0, 0, 500, 300});
  });
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  // In points the first rectangle covers 75 to 225 and the second 150 to 300. The probes hit the
  // first alone, the overlap and the second alone; with an even-odd fill rule the overlap at 187
  // would stay white. The drawing reaches 375, so the white at 337 below is due to the clip.
  for (const int x : {90, 187, 262}) EXPECT_EQ(page.at(x, 112), kRed) << x;
  EXPECT_EQ(page.at(337, 112), kWhite);
}

// The path is built from shapes between begin and end path items.
TEST_F(PdfClips, PathClipHidesOutsideThePath) {
  engine->BeginDoc();
  engine->Brush = TBrush{RGB(255, 0, 0), TBrushStyle::bsSolid, nullptr};
  engine->Pen.Style = TPenStyle::psClear;
  // Kind 0 begins a path, 1 ends it and 7 makes it the clip, combined as the mode says. The items
  // must be added in that order, with the shapes between the first two.
  auto path = [](int kind, int mode = 0) {
    auto p = std::make_unique<TtwPathItem>();
    p->Kind = kind;
    p->ClipMode = mode;
    return p;
  };
  engine->AddItem(path(0));
  engine->Ellipse(true, 100, 100, 300, 300);
  engine->AddItem(path(1));
  engine->AddItem(path(7, emf::RGN_COPY));
  engine->Rectangle(true, 50, 50, 350, 350);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const RenderedPage page(Pdf());
  EXPECT_EQ(page.at(200, 200), kRed);
  // The ellipse has its centre at 200 and a radius of 100. At 110 both distances are 90, and 0.81
  // + 0.81 is more than 1, so the point is outside.
  EXPECT_EQ(page.at(110, 110), kWhite);  // inside the box, outside the ellipse
  EXPECT_TRUE(SaveLevelsBalanced(PageContent(Pdf())));
}

// Item sequences that leave clips open, nest them or reset nothing: the
// page content always closes every save level it opens.
TEST_F(PdfClips, SaveLevelsStayBalanced) {
  // Kind 0 sets a clip and kind 1, built by `reset`, removes it. The modes are the region combine
  // modes of the metafile: 5 copies, 1 intersects, and 2 to 4 are the remaining ones.
  const auto rect = [](int mode, std::vector<TRect> rects) {
    auto c = std::make_unique<TtwClipItem>();
    c->Kind = 0;
    c->Mode = mode;
    c->Rects = std::move(rects);
    // Counts the item's own list, because the parameter has just been moved from.
    c->Count = static_cast<int>(c->Rects.size());
    return c;
  };
  const auto reset = [] {
    auto c = std::make_unique<TtwClipItem>();
    c->Kind = 1;
    return c;
  };
  const auto path = [](int kind, int mode = 0) {
    auto p = std::make_unique<TtwPathItem>();
    p->Kind = kind;
    p->ClipMode = mode;
    return p;
  };
  const auto eof = [] {
    auto e = std::make_unique<TtwEOFItem>();
    e->Value = 1;
    return e;
  };
  using Seq = std::function<void(TtwPDFEngine&)>;
  const TRect a{10, 10, 100, 100}, b{50, 50, 200, 200};
  const std::pair<const char*, Seq> cases[] = {
      {"clip left open", [&](auto& e) { e.AddItem(rect(5, {a})); }},
      {"clip while a clip is active", [&](auto& e) { e.AddItem(rect(5, {a})); e.AddItem(rect(5, {b})); }},
      {"intersecting clips", [&](auto& e) { e.AddItem(rect(1, {a})); e.AddItem(rect(1, {a, b})); e.AddItem(rect(1, {b})); }},
      {"reset without clip", [&](auto& e) { e.AddItem(reset()); e.AddItem(reset()); }},
      {"empty region", [&](auto& e) { e.AddItem(rect(5, {})); }},
      {"other combine modes", [&](auto& e) { e.AddItem(rect(2, {a})); e.AddItem(rect(3, {a})); e.AddItem(rect(4, {a})); }},
      {"path clip twice, end of metafile",
       [&](auto& e) {
         for (int i = 0; i < 2; ++i) {
           e.AddItem(path(0));
           e.Rectangle(true, 10, 10, 90, 90);
           e.AddItem(path(1));
           // The first round replaces the clip with the path (5), and the second intersects
           // another path with it (1).
           e.AddItem(path(7, i ? 1 : 5));
         }
         e.AddItem(eof());
         // This clip arrives after the end-of-metafile item and is never reset, so it is still
         // open when the document ends.
         e.AddItem(rect(5, {a}));
       }},
      {"path clip and rectangle clip", [&](auto& e) {
         e.AddItem(path(0));
         e.Line(1, 1, 50, 50);
         e.AddItem(path(2));
         e.AddItem(path(7, 5));
         e.AddItem(rect(1, {b}));
         e.AddItem(reset());
         e.AddItem(rect(5, {a}));
       }},
      {"path never ended", [&](auto& e) { e.AddItem(path(0)); e.Rectangle(true, 1, 1, 5, 5); }},
  };
  // The cases share one engine, so each BeginDoc must also start clean after a sequence that left
  // a clip or a path open.
  for (const auto& [name, seq] : cases) {
    SCOPED_TRACE(name);
    engine->BeginDoc();
    seq(*engine);
    // Drawn after the items so that a shape and a text meet whatever clip is left. Their pixels
    // are not checked, as the sequences hide different parts; what counts is a valid page with
    // balanced levels.
    engine->Rectangle(true, 20, 20, 80, 80);
    engine->TextOut(u"clipped text", 20, 40);
    engine->EndDoc();
    // A failure here ends the whole test, so the cases after it do not run.
    ASSERT_TRUE(QpdfClean(Pdf()));
    const std::string content = PageContent(Pdf());
    EXPECT_TRUE(SaveLevelsBalanced(content));
    EXPECT_TRUE(RenderedPage(Pdf()).ok());
  }
}

}  // namespace
}  // namespace qp::test

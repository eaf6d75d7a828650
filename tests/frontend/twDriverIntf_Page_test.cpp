// Page recording: page files, text clipping, glyph-index runs, bitmaps and
// inconsistent drawing calls, read back with the EMF reader.
#include <sys/stat.h>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "tests/frontend/twDriverIntf_support.hpp"

namespace qp::frontend::test {
namespace {

namespace emf = platform::emf;

// Each test starts with a document begun and page 1 open, in Arial with a height of 40. At 300 dpi
// against 96, device coordinates shrink by 3.125 on the page.
class TwDriverIntfPage : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ctl = Controller();
    ASSERT_TRUE(Begin(*ctl));
    ctl->StartPage();
    ctl->SetFont(u"Arial", 0, 0, 0xFFFFFF, 40);
  }
  // Closes the page being recorded and returns its records.
  std::vector<emf::Record> Recorded() {
    // The number is taken first, because StartPage closes this page and opens the next one. A page
    // can therefore be read once: a second call, also through Texts, returns what was drawn on the
    // following page.
    const std::int32_t n = ctl->PageCount();
    ctl->StartPage();
    fs::path file = ctl->PageFileBase();
    file += std::to_string(n) + ".gmf";
    return page_records(file);
  }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const auto& t : records_of<emf::TextOutRecord>(Recorded())) texts.push_back(t.run.text);
    return texts;
  }

  std::unique_ptr<TtwDriverIntf> ctl;
};

TEST_F(TwDriverIntfPage, PagesGoToAPrivateFolderAndAreRemovedAtTheEnd) {
  // The folder name is kept now, since it is needed after EndDocument has removed the folder.
  const fs::path folder = ctl->PageFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.parent_path(), TempFolder());
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Only the owner may enter, because the page files hold the content of the printed document.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Page 1 is open from SetUp, so these two calls finish pages 1 and 2 and leave page 3 open.
  ctl->StartPage();
  ctl->StartPage();
  EXPECT_TRUE(fs::exists(folder / "Qpress1.gmf"));
  EXPECT_TRUE(fs::exists(folder / "Qpress2.gmf"));
  EXPECT_FALSE(fs::exists(folder / "Qpress3.gmf"));  // still being recorded
  const std::string page1 = qp::test::read_file(folder / "Qpress1.gmf");
  auto header = platform::emf::read_header(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(page1.data()), page1.size()));
  ASSERT_TRUE(header);
  // The frame follows from the rounded page width: 794 x 2540 / 96 = 21007.9, hence 21008 and not
  // the 21000 of the exact paper width.
  EXPECT_EQ(header->frame.right, 21008);  // A4 width in 0.01 mm at 96 dpi
  EXPECT_TRUE(ctl->EndDocument()) << messages.str();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(files_under(TempFolder()).empty());
}

// A character is kept or cut by its own start position. With the clip ending at 1000, one at 1050
// is still drawn and one at 1060 is not, so the first run below keeps "abcd" and loses the rest. A
// run whose first character already lies beyond the limit leaves no record.
TEST_F(TwDriverIntfPage, TextIsCutAtAFixedToleranceBeyondTheClip) {
  ctl->SetClipRect(0, 0, 1000, 1000);
  const std::u16string text = u"abcdefgh";
  // Many runs inside: the tolerance never grows.
  for (int i = 0; i < 30; ++i) {
    std::vector<std::int32_t> pos = {900, 960, 1000, 1040, 1060, 1100, 1200, 1300};
    ctl->TextOut(900, 100, 0, 0, text.c_str(), pos.data(), 0, 8, false);
  }
  struct Case {
    std::vector<std::int32_t> pos;
    std::u16string expected;  // empty: nothing drawn
  };
  const std::vector<Case> cases = {
      {{1100, 1110, 1120, 1130, 1140, 1150, 1160, 1170}, u""},
      {{1200, 1210, 1220, 1230, 1240, 1250, 1260, 1270}, u""},
      {{900, 960, 1000, 1040, 1045, 1050, 1060, 1070}, u"abcdef"},
      {{0, 10, 20, 30, 40, 50, 60, 70}, u"abcdefgh"},
  };
  std::vector<std::u16string> expected(30, u"abcd");
  for (const auto& c : cases) {
    ctl->TextOut(c.pos[0], 100, 0, 0, text.c_str(), c.pos.data(), 0, 8, false);
    if (!c.expected.empty()) expected.push_back(c.expected);
  }
  EXPECT_EQ(Texts(), expected);
}

TEST_F(TwDriverIntfPage, GlyphIndexRunsBecomeCharacters) {
  platform::fonts::FontRequest r;
  r.face_name = "Arial";
  r.height = -40;
  auto font = platform::fonts::FontCatalog::system().create_font(r.normalized());
  // The indices come from the same face that SetUp selected. Glyph numbers have a meaning only
  // within their font, so those of another one would translate back to different text.
  auto ids = font->glyph_indices(u"Hello; world");
  std::u16string glyphs(ids.begin(), ids.end());
  ctl->TextOut(100, 100, 0, 0, glyphs.c_str(), nullptr, 0, static_cast<std::int32_t>(glyphs.size()), true);
  // One glyph without any character splits the run; it stays a glyph.
  std::u16string mixed = glyphs.substr(0, 5);
  // The run is now two glyphs, the unmapped one and three more, at 100 to 200 in steps of 20. It
  // splits into "He", the lone glyph at 140 and "llo" at 160, which with the first call makes four
  // records.
  mixed.insert(mixed.begin() + 2, char16_t(0xFFF0));
  std::vector<std::int32_t> pos = {100, 120, 140, 160, 180, 200};
  ctl->TextOut(100, 200, 0, 0, mixed.c_str(), pos.data(), 0, 6, true);
  auto runs = records_of<emf::TextOutRecord>(Recorded());
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].run.text, u"Hello; world");
  EXPECT_EQ(runs[0].run.options & emf::ETO_GLYPH_INDEX, 0u);
  EXPECT_EQ(runs[1].run.text, u"He");
  EXPECT_EQ(runs[2].run.text, std::u16string(1, char16_t(0xFFF0)));
  EXPECT_NE(runs[2].run.options & emf::ETO_GLYPH_INDEX, 0u);
  // Text keeps the device coordinates it was given, unlike bitmaps, whose targets are recorded in
  // page pixels.
  EXPECT_EQ(runs[2].run.reference.x, 140);
  EXPECT_EQ(runs[3].run.text, u"llo");
  EXPECT_EQ(runs[3].run.reference.x, 160);
  // The advances are the differences between neighbouring positions, 180 - 160 and 200 - 180; the
  // last character has no successor and gets 0.
  EXPECT_EQ(runs[3].run.dx, (std::vector<std::int32_t>{20, 20, 0}));
}

TEST_F(TwDriverIntfPage, BitmapsKeepTheirDepthAndAreCutToTheirTarget) {
  // 300 x 200 pixels, 24 bits, a grey ramp: kept as it is.
  const int w = 300, h = 200, stride = (w * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) bits[y * stride + x * 3 + c] = static_cast<std::uint8_t>(x % 256);
  ctl->SetClipRect(0, 0, 3000, 3000);
  // Target 300 dpi: (600,600)-(1500,1200) -> page (192,192)-(480,384).
  ctl->DrawBitmap(24, h, w, static_cast<std::int32_t>(bits.size()), bits.data(), nullptr, 600, 600,
                  1500, 1200, 0);
  // Half of the picture outside the clip rectangle.
  ctl->SetClipRect(0, 0, 1050, 3000);
  // The clip edge at 1050 halves the target from 600 to 1500. What remains is 450 device pixels,
  // 144 on the page, and 150 of the 300 picture columns; cutting only one of the two would stretch
  // the picture.
  ctl->DrawBitmap(24, h, w, static_cast<std::int32_t>(bits.size()), bits.data(), nullptr, 600, 600,
                  1500, 1200, 0);
  auto pics = records_of<emf::StretchDibitsRecord>(Recorded());
  ASSERT_EQ(pics.size(), 2u);
  emf::DibHeader dh;
  ASSERT_TRUE(emf::parse_dib_header(pics[0].dib, dh));
  EXPECT_EQ(dh.width, w);
  EXPECT_EQ(dh.height, h);
  EXPECT_EQ(dh.bit_count, 24);
  // Equal bytes show that the rows were neither resampled, reordered nor converted.
  EXPECT_EQ(pics[0].dib.bits, bits);
  EXPECT_EQ((std::array{pics[0].x_dest, pics[0].y_dest, pics[0].cx_dest, pics[0].cy_dest}),
            (std::array{192, 192, 288, 192}));
  EXPECT_EQ((std::array{pics[0].x_src, pics[0].y_src, pics[0].cx_src, pics[0].cy_src}),
            (std::array{0, 0, 300, 200}));
  // Clipped at page x 336: the left half of the target and of the picture.
  EXPECT_EQ((std::array{pics[1].x_dest, pics[1].cx_dest}), (std::array{192, 144}));
  EXPECT_EQ((std::array{pics[1].x_src, pics[1].cx_src}), (std::array{0, 150}));
}

// Each call breaks one rule and must be dropped whole, without disturbing the calls after it. All
// of them share one page, so a single reading at the end covers them.
TEST_F(TwDriverIntfPage, InconsistentDrawingCallsDrawNothing) {
  std::vector<std::int32_t> xs = {0, 160, 160, 0}, ys = {0, 0, 160, 160};
  std::vector<std::int32_t> counts = {4}, bad_counts = {3, 3}, negative = {-1};
  std::vector<std::uint8_t> bits(16);
  std::vector<std::uint8_t> pal(8);
  // The counts ask for 3 + 3 = 6 points where only 4 are passed; following them would read past
  // the arrays.
  ctl->FillPolyPolygon(xs.data(), ys.data(), bad_counts.data(), 4, 2, 0, 0xFFFFFFFF, 0, 0, true, 0, false);
  ctl->FillPolyPolygon(xs.data(), ys.data(), negative.data(), 4, 1, 0, 0, 0, 0, true, 0, false);
  ctl->FillPolyPolygon(nullptr, ys.data(), counts.data(), 4, 1, 0, 0, 0, 0, true, 0, false);
  ctl->FillPolyPolygon(xs.data(), ys.data(), counts.data(), 0, 1, 0, 0, 0, 0, true, 0, false);
  ctl->DrawPolyFigure(xs.data(), ys.data(), bad_counts.data(), 4, 2, 0, 0, true, 0, 1, false);
  ctl->DrawPolyFigure(xs.data(), ys.data(), counts.data(), -4, 1, 0, 0, false, 0, 0, false);
  // A picture of 100 by 100 at 24 bits needs 300 x 100 = 30000 bytes, and 16 are announced.
  ctl->DrawBitmap(24, 100, 100, 16, bits.data(), nullptr, 0, 0, 10, 10, 0);      // too little data
  ctl->DrawBitmap(7, 2, 2, 16, bits.data(), nullptr, 0, 0, 10, 10, 0);          // no such depth
  ctl->DrawBitmap(8, 2, 2, 16, bits.data(), nullptr, 0, 0, 10, 10, 0);          // no palette
  // Data and palette suffice here: two rows of four bytes, and two palette entries of four bytes.
  // Only the target, whose right and bottom edges lie before its left and top, is at fault.
  ctl->DrawBitmap(1, 2, 2, 8, bits.data(), pal.data(), 10, 10, 0, 0, 0);        // empty target
  ctl->TextOut(0, 0, 0, 0, nullptr, nullptr, 0, 5, false);
  ctl->TextOut(0, 0, 0, 0, u"abc", nullptr, 0, -3, false);
  // The count is an upper limit: the string ends after three characters, so "abc" is the one text
  // record expected below.
  ctl->TextOut(0, 0, 0, 0, u"abc", nullptr, 0, 100, false);  // stops at the terminator
  auto all = Recorded();
  EXPECT_TRUE(records_of<emf::PolyPolyRecord>(all).empty());
  EXPECT_TRUE(records_of<emf::PolyRecord>(all).empty());
  EXPECT_TRUE(records_of<emf::StretchDibitsRecord>(all).empty());
  auto texts = records_of<emf::TextOutRecord>(all);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].run.text, u"abc");
}

TEST_F(TwDriverIntfPage, PolygonsAreRecordedInPagePixels) {
  // 1/16 device pixels at 300 dpi: (0,0)-(4800,4800) is 300 device pixels,
  // 96 page pixels.
  std::vector<std::int32_t> xs = {0, 4800, 4800, 0}, ys = {0, 0, 4800, 4800};
  std::vector<std::int32_t> counts = {4};
  // The filled shape arrives as a poly-polygon record and the outline as a plain poly record,
  // which lets the two be counted apart.
  ctl->FillPolyPolygon(xs.data(), ys.data(), counts.data(), 4, 1, 0x00FF00, 0xFFFFFFFF, 0, 0, false, 0, false);
  ctl->DrawPolyFigure(xs.data(), ys.data(), counts.data(), 4, 1, 0xFF0000, 0, false, 0, 0, false);
  auto all = Recorded();
  auto polys = records_of<emf::PolyPolyRecord>(all);
  ASSERT_EQ(polys.size(), 1u);
  auto lines = records_of<emf::PolyRecord>(all);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 4u);
  // Both sides count in sixteenths, but of different pixels: 4800 x 96 / 300 = 1536.
  EXPECT_EQ(lines[0].points[2], (emf::PointL{1536, 1536}));  // 16 x 96 logical units
}

TEST_F(TwDriverIntfPage, ContentKindsOffInTheProfileRecordNothing) {
  // The document from SetUp was begun under the old settings. It is ended first, and a new
  // controller then begins under the changed profile.
  ctl->EndDocument();
  Profile([](profiles::TtwProfileSettings& s) {
    s.SetPDFText(false);
    s.SetPDFImage(false);
    s.SetPDFGraphics(false);
  });
  ctl = Controller();
  ASSERT_TRUE(Begin(*ctl));
  // Page starts the page itself, so the line that follows is drawn on the same one.
  Page(*ctl, u"invisible");
  ctl->DrawLine(0, 0, 100, 100, 0, 0, false);
  auto all = Recorded();
  EXPECT_TRUE(records_of<emf::TextOutRecord>(all).empty());
  EXPECT_TRUE(records_of<emf::PolyRecord>(all).empty());
}

}  // namespace
}  // namespace qp::frontend::test

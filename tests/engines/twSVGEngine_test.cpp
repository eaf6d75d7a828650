// The SVG engine through its drawing operations and through small EMF
// pages, checked with xmllint, rsvg-convert and ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/twBitmap.hpp"
#include "engine/twEngineErrors.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/engines/twSVGEngine_support.hpp"

namespace fs = std::filesystem;
using namespace qp;
using namespace qp::test::svg;
using qp::test::TempDir;

namespace {

// Checks the SVG engine from both sides: drawing calls made straight on the engine, and small EMF
// pages recorded on a canvas and played into it. A test sets options, opens the document, draws
// and closes it, and then has the files parsed, queried by XPath and rendered, so the markup and
// the visible result are judged separately. Pixel and ink-box checks rely on coordinates that
// match one to one between page and picture. Each document gets its own temporary folder, which
// also shows whether failed jobs leave anything behind.
TBitmap Solid(int w, int h, TColor c) {
  TBitmap b(w, h);
  b.Fill(c);
  return b;
}

std::string Text(const fs::path& svg) {
  // XPath's string() takes the first matching element only, together with the text of the spans
  // and anchors inside it. Pages with several text elements need an indexed query.
  return xpath(svg, "string(//*[local-name()='text'])");
}

std::string Slurp(const fs::path& p) { return qp::test::read_file(p); }

// A page of w x h pixels played from an EMF drawn by `draw`.
template <class Draw>
void PlayPage(TtwSVGEngine& engine, int w, int h, Draw draw) {
  namespace emf = qp::platform::emf;
  emf::CanvasSetup setup;
  // The frame is in hundredths of a millimetre at 96 pixels per inch: 100 pixels give 100 × 2540 /
  // 96 = 2645 in integer arithmetic.
  setup.frame = emf::RectL{0, 0, w * 2540 / 96, h * 2540 / 96};
  emf::MetafileCanvas c(setup);
  draw(c);
  // The canvas is finished only after the drawing callback has returned, and the recorded bytes
  // are played at the page's pixel size.
  engine.PlayMetafile(TMetafile(c.finish(), w, h));
}

}  // namespace

TEST(SVGEngine, EachPageIsAWellFormedSVGWithItsPicturesAmongTheOutputFiles) {
  QP_REQUIRE_SVG_TOOLS();
  TempDir tmp;
  auto e = make_engine(tmp.path(), "out");
  std::vector<fs::path> files;
  // The list is copied during the event and compared once the document has ended.
  e->OnAfterEndDoc = [&](TtwCustomDocumentEngine& s) { files = s.OutputFiles(); };
  e->BeginDoc();
  e->Font.Name = "DejaVu Sans";
  e->TextOut(u"\u0141\u00f3d\u017a \u20ac \u65e5\u672c", 10, 10);
  e->Rectangle(false, 5, 5, 195, 95);
  const TBitmap red = Solid(8, 8, RGB(255, 0, 0));
  // The index stays valid across pages; it is used again after NewPage.
  const int picture = e->AddImage(red);
  // Both uses cover 60x60 pixels. Equal size matters here, as the test expects a single picture
  // file for the two pages.
  e->DrawImageIndex({120, 40, 180, 100}, picture);
  e->NewPage();
  // The same picture at the same size on the next page: the same file.
  e->DrawImageIndex({20, 20, 80, 80}, picture);
  e->TextOut(u"see www.example.com", 100, 10);
  e->EndDoc();
  ASSERT_EQ(e->Status(), stDocumentFinished) << e->RenderErrorMessage();

  // Page 1's SVG opens the list; a picture follows the page that first uses it.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], tmp / "out1.svg");
  EXPECT_EQ(files[1], tmp / "out_1_I.jpg");
  EXPECT_EQ(files[2], tmp / "out2.svg");
  for (const char* page : {"out1.svg", "out2.svg"})
    EXPECT_EQ(xpath(tmp / page, "string(//*[local-name()='image']/@*[local-name()='href'])"), "out_1_I.jpg");
  for (const auto& f : files) EXPECT_TRUE(fs::exists(f)) << f;

  for (const char* page : {"out1.svg", "out2.svg"}) {
    EXPECT_EQ(xml_problems(tmp / page), "") << page;
    EXPECT_EQ(render(tmp / page, tmp / "p.png"), "") << page;
  }
  // Searching backwards from position 0 can match only at the start, so this says that the file
  // begins with the declaration.
  EXPECT_EQ(Slurp(tmp / "out1.svg").rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_EQ(Text(tmp / "out1.svg"), "\u0141\u00f3d\u017a \u20ac \u65e5\u672c");
  // The picture loads and lands where it was drawn.
  ASSERT_EQ(render(tmp / "out2.svg", tmp / "p2.png"), "");
  // (50,50) is the middle of the square from 20 to 80, and (10,90) below lies outside it.
  EXPECT_TRUE(near(tmp / "p2.png", 50, 50, 255, 0, 0)) << pixel(tmp / "p2.png", 50, 50);
  EXPECT_EQ(pixel(tmp / "p2.png", 10, 90), "srgb(255,255,255)");
  EXPECT_EQ(xpath(tmp / "out2.svg", "string(//*[local-name()='a']/@*[local-name()='href'])"),
            "http://www.example.com");
}

// Nothing printed or named by the document becomes markup.
TEST(SVGEngine, TextAndNamesFromTheDocumentNeverBecomeMarkup) {
  QP_REQUIRE_SVG_TOOLS();
  struct Case {
    const char* what;
    std::u16string title, text;
    std::string expected_text;  // UTF-8
  };
  // Three treatments are expected: markup characters are escaped and read back unchanged, control
  // characters and the two noncharacters vanish, and half a surrogate pair becomes U+FFFD. The
  // literal "&amp;" in the third case must survive as five characters, which fails if existing
  // entities are taken as already escaped.
  const std::vector<Case> cases = {
      {"script in the title", u"A&B<script>x</script>", u"a<b", "a<b"},
      {"markup in the text", u"T", u"</text><script>alert(1)</script>", "</text><script>alert(1)</script>"},
      {"CDATA end and quotes", u"\"'", u"]]> \"q\" 'a' &amp;", "]]> \"q\" 'a' &amp;"},
      {"control characters", u"t\u0001", u"a\u0001\u0002b\u001bc", "abc"},
      {"unpaired surrogates", u"\xD800", u"x\xDC00y\xD800", "x\uFFFDy\uFFFD"},
      {"characters XML forbids", u"\uFFFE", u"a\uFFFFb", "ab"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto e = make_engine(tmp.path(), "p");
    // Title and subject are set before BeginDoc so that they are in place when the first page is
    // started.
    e->DocInfo.Title = c.title;
    e->DocInfo.Subject = c.title;
    e->BeginDoc();
    e->TextOut(c.text, 10, 10);
    e->EndDoc();
    const fs::path svg = tmp / "p1.svg";
    ASSERT_TRUE(fs::exists(svg)) << c.what;
    EXPECT_EQ(xml_problems(svg), "") << c.what;
    // Counting elements in the parsed tree tells real markup from the same letters kept as escaped
    // text.
    EXPECT_EQ(xpath(svg, "count(//*[local-name()='script'])"), "0") << c.what;
    EXPECT_EQ(Text(svg), c.expected_text) << c.what;
    EXPECT_EQ(render(svg, tmp / "p.png"), "") << c.what;
  }
}

// Addresses in text become anchors whose targets are the addresses, as URI
// references; the anchor text stays the text.
TEST(SVGEngine, LinksTargetTheirAddressesAsEscapedURIs) {
  QP_REQUIRE_SVG_TOOLS();
  struct Case {
    std::u16string text;
    std::string href;  // as a reader sees the attribute
  };
  // A quotation mark ends an address, so the second target stops after "b=". An existing %20 is
  // not escaped again, capitals are kept, and bare www and mail addresses gain a scheme.
  const std::vector<Case> cases = {
      {u"see http://x/?a=1&b=2 now", "http://x/?a=1&b=2"},
      {u"see http://x/?a=1&b=\"2\"", "http://x/?a=1&b="},
      {u"www.x.org/a%20b", "http://www.x.org/a%20b"},
      {u"mail a.b@example.com today", "mailto:a.b@example.com"},
      {u"HTTP://EXAMPLE.COM/Q", "HTTP://EXAMPLE.COM/Q"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto e = make_engine(tmp.path(), "l", 400, 60);
    e->BeginDoc();
    e->TextOut(c.text, 5, 5);
    e->EndDoc();
    const fs::path svg = tmp / "l1.svg";
    EXPECT_EQ(xml_problems(svg), "") << c.href;
    EXPECT_EQ(xpath(svg, "string(//*[local-name()='a']/@*[local-name()='href'])"), c.href);
    // The whole line must read back unbroken, including the words before and after the anchor.
    EXPECT_EQ(Text(svg), platform::codepage::utf16_to_utf8(c.text));
    EXPECT_EQ(render(svg, tmp / "l.png"), "") << c.href;
  }
}

// Picture files keep their names on disk; the page refers to them by URI.
TEST(SVGEngine, PicturesLoadWhateverTheOutputName) {
  QP_REQUIRE_SVG_TOOLS();
  // These names hold characters with a meaning in XML, in URIs or in both: an unescaped "#" would
  // start a fragment and "%" an escape, so the picture would not be found.
  for (const std::string name : {"Q&A #1", "50% off?", "a'b\"c", "\u00e9t\u00e9 \u65e5"}) {
    for (const auto format : {TtwOutputImageFormat::ifJPEG, TtwOutputImageFormat::ifPNG}) {
      TempDir tmp;
      auto e = make_engine(tmp.path(), name);
      // The format is chosen before the document begins; it decides both the encoding and the
      // extension looked for below.
      e->SetOutputImageFormat(format);
      e->BeginDoc();
      const TBitmap red = Solid(4, 4, RGB(255, 0, 0));
      e->DrawImageRect({10, 10, 90, 90}, red);
      e->EndDoc();
      ASSERT_EQ(e->Status(), stDocumentFinished) << name << " " << e->RenderErrorMessage();
      const fs::path svg = tmp / (name + "1.svg");
      const std::string ext = format == TtwOutputImageFormat::ifPNG ? ".png" : ".jpg";
      EXPECT_TRUE(fs::exists(tmp / (name + "_1_I" + ext))) << name;
      EXPECT_EQ(xml_problems(svg), "") << name;
      EXPECT_EQ(render(svg, tmp / "r.png"), "") << name;
      // A rendered page alone would not prove that the reference resolved, so the middle of the
      // picture is checked for its colour. The tolerance leaves room for JPEG.
      EXPECT_TRUE(near(tmp / "r.png", 50, 50, 255, 0, 0)) << name << ext << " " << pixel(tmp / "r.png", 50, 50);
    }
  }
}

// Geometry as GDI draws it: corners in any order, corner sizes as the
// corner ellipse's size, arcs whose ends meet as whole ellipses.
TEST(SVGEngine, ShapesCoverWhatGDICovers) {
  QP_REQUIRE_SVG_TOOLS();
  struct Case {
    const char* what;
    void (*draw)(TtwSVGEngine&);
    const char* box;  // ink bounding box after rendering
  };
  // Equal radials stand for a full turn, hence the full 80x60 box. The half pie runs
  // counterclockwise from the right end to the left one, over the top, and so covers y 10 to 40
  // only.
  const std::vector<Case> cases = {
      {"rectangle", [](TtwSVGEngine& e) { e.Rectangle(true, 10, 10, 50, 40); }, "40x30+10+10"},
      {"reversed rectangle", [](TtwSVGEngine& e) { e.Rectangle(true, 50, 40, 10, 10); }, "40x30+10+10"},
      {"reversed ellipse", [](TtwSVGEngine& e) { e.Ellipse(true, 90, 70, 10, 10); }, "80x60+10+10"},
      {"reversed round rectangle", [](TtwSVGEngine& e) { e.RoundRect(true, 90, 70, 10, 10, 20, 10); },
       "80x60+10+10"},
      {"pie of equal radials", [](TtwSVGEngine& e) { e.Pie(true, 10, 10, 90, 70, 90, 40, 90, 40); },
       "80x60+10+10"},
      {"chord of equal radials", [](TtwSVGEngine& e) { e.Chord(true, 10, 10, 90, 70, 10, 40, 10, 40); },
       "80x60+10+10"},
      {"half pie", [](TtwSVGEngine& e) { e.Pie(true, 10, 10, 90, 70, 90, 40, 10, 40); }, "80x30+10+10"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto e = make_engine(tmp.path(), "s", 100, 100);
    // Without an outline the ink box is exactly the filled area; a pen would widen it by part of
    // its width.
    e->Pen.Style = TPenStyle::psClear;
    e->Brush.Color = clBlack;
    e->BeginDoc();
    c.draw(*e);
    e->EndDoc();
    const fs::path svg = tmp / "s1.svg";
    EXPECT_EQ(xml_problems(svg), "") << c.what;
    ASSERT_EQ(render(svg, tmp / "s.png"), "") << c.what;
    EXPECT_EQ(ink_box(tmp / "s.png"), c.box) << c.what;
  }
  // An arc whose radials meet is the whole ellipse outline.
  TempDir tmp;
  auto e = make_engine(tmp.path(), "a", 100, 100);
  e->BeginDoc();
  e->Arc(10, 10, 90, 70, 90, 40, 90, 40);
  // The corner values are the full width and height of the corner ellipse, so 20 and 10 must
  // appear as the radii 10 and 5.
  e->RoundRect(false, 0, 80, 40, 100, 20, 10);
  e->EndDoc();
  ASSERT_EQ(render(tmp / "a1.svg", tmp / "a.png"), "");
  // The outline's top and bottom (a one-pixel line between pixel rows).
  EXPECT_TRUE(near(tmp / "a.png", 50, 9, 0, 0, 0, 160) || near(tmp / "a.png", 50, 10, 0, 0, 0, 160));
  // A one-pixel line centred on a pixel edge is shared by two rows at about half strength, so
  // either row may carry it and the tolerance of 160 accepts mid-grey.
  EXPECT_TRUE(near(tmp / "a.png", 50, 69, 0, 0, 0, 160) || near(tmp / "a.png", 50, 70, 0, 0, 0, 160));
  // The middle must be pure white, which rules out a filled shape and radial lines drawn to the
  // centre.
  EXPECT_TRUE(near(tmp / "a.png", 50, 40, 255, 255, 255, 0));
  EXPECT_EQ(xpath(tmp / "a1.svg", "string(//*[local-name()='rect'][@rx]/@rx)"), "10");
  EXPECT_EQ(xpath(tmp / "a1.svg", "string(//*[local-name()='rect'][@rx]/@ry)"), "5");
}

// Clip rectangles and clip paths cut what follows; filled paths take the
// fill mode's rule.
TEST(SVGEngine, ClipsAndFilledPathsRenderAsRecorded) {
  QP_REQUIRE_SVG_TOOLS();
  namespace emf = qp::platform::emf;
  TempDir tmp;
  auto e = make_engine(tmp.path(), "c", 100, 100);
  e->BeginDoc();
  PlayPage(*e, 100, 100, [](emf::MetafileCanvas& c) {
    c.select_object(c.create_brush(emf::LogBrush{emf::BS_SOLID, 0x0000FF, 0}));  // red
    // The null pen leaves only the fills to look at in the pixel checks.
    c.select_object(c.create_pen(emf::LogPen{emf::PS_NULL, 0, 0}));
    c.save_dc();
    // The path covers the whole page, but only the part from 20 to 60 may show.
    c.intersect_clip_rect(emf::RectL{20, 20, 60, 60});
    c.begin_path();
    c.rectangle(emf::RectL{0, 0, 100, 100});
    c.end_path();
    c.fill_path();
    // Restoring the last saved state lifts the clip; the frame drawn next lies wholly outside it
    // and would otherwise disappear.
    c.restore_dc(-1);
    // Two nested squares filled even-odd: a frame with a hole.
    c.set_poly_fill_mode(emf::ALTERNATE);
    c.begin_path();
    c.polygon({{65, 65}, {95, 65}, {95, 95}, {65, 95}});
    c.polygon({{75, 75}, {85, 75}, {85, 85}, {75, 85}});
    c.end_path();
    c.fill_path();
  });
  e->EndDoc();
  const fs::path svg = tmp / "c1.svg";
  EXPECT_EQ(xml_problems(svg), "");
  EXPECT_NE(xpath(svg, "count(//*[local-name()='clipPath'])"), "0");
  ASSERT_EQ(render(svg, tmp / "c.png"), "");
  EXPECT_EQ(pixel(tmp / "c.png", 40, 40), "srgb(255,0,0)");
  EXPECT_EQ(pixel(tmp / "c.png", 10, 10), "srgb(255,255,255)");
  // (70,40) is right of the clip and above the frame, so red here would mean that the clip did not
  // hold.
  EXPECT_EQ(pixel(tmp / "c.png", 70, 40), "srgb(255,255,255)");
  EXPECT_EQ(pixel(tmp / "c.png", 68, 68), "srgb(255,0,0)");
  EXPECT_EQ(pixel(tmp / "c.png", 80, 80), "srgb(255,255,255)");
}

// Text lands on its baseline at the recorded advances.
TEST(SVGEngine, TextKeepsTheRecordedAdvances) {
  QP_REQUIRE_SVG_TOOLS();
  namespace emf = qp::platform::emf;
  TempDir tmp;
  auto e = make_engine(tmp.path(), "t", 300, 60);
  e->BeginDoc();
  PlayPage(*e, 300, 60, [](emf::MetafileCanvas& c) {
    emf::LogFontW f;
    // A negative height asks for the character height without internal leading, here 20 units.
    f.height = -20;
    f.face_name = u"DejaVu Sans";
    c.select_object(c.create_font(f));
    c.set_bk_mode(emf::TRANSPARENT);
    // Advances belong to the characters in order: A takes 100, B 20, the space 100. The uneven
    // values differ from the font's own widths, so positions taken from the font would not pass.
    c.ext_text_out(emf::PointL{10, 10}, 0, std::nullopt, u"AB C", {100, 20, 100, 20});
  });
  e->EndDoc();
  const fs::path svg = tmp / "t1.svg";
  EXPECT_EQ(xml_problems(svg), "");
  EXPECT_EQ(Text(svg), "AB C");
  // B starts at 10 + 100; C at 10 + 220.
  EXPECT_EQ(xpath(svg, "string(//*[local-name()='tspan'][1]/@x)"), "110");
  EXPECT_EQ(xpath(svg, "string(//*[local-name()='tspan'][last()]/@x)"), "230");
  ASSERT_EQ(render(svg, tmp / "t.png"), "");
  const std::string box = ink_box(tmp / "t.png");
  // Ink from about x 10 (A) to about 230 + the width of C.
  EXPECT_EQ(box.substr(box.find('+')), "+10+" + box.substr(box.rfind('+') + 1)) << box;
}

// Absurd numbers and empty pages give well-formed files, never a crash.
TEST(SVGEngine, AbsurdInputGivesWellFormedFiles) {
  QP_REQUIRE_SVG_TOOLS();
  struct Case {
    const char* what;
    double w, h;
    void (*draw)(TtwSVGEngine&);
  };
  const double inf = std::numeric_limits<double>::infinity();
  (void)inf;
  // The values go past what integers and even differences of doubles can hold: -1e308 minus 1e308
  // is still finite, but scaling it further overflows. NaN compares false with everything, so a
  // plain range check can let it through, and "nan" or "inf" in an attribute would not be a number
  // in SVG.
  const std::vector<Case> cases = {
      {"huge coordinates", 100, 100,
       [](TtwSVGEngine& e) {
         e.SetReferencePoint(TtwReferencePoint::rpPage);
         e.Line(-1e300, 1e300, 1e308, -1e308);
         e.Rectangle(true, 1e12, 1e12, -1e12, -1e12);
         e.Polygon({{1e200, 0}, {0, 1e200}, {-1e200, -1e200}}, true);
         e.Arc(0, 0, 1e300, 1e300, 5, 5, 5, 5);
       }},
      {"not-a-number", 100, 100,
       [](TtwSVGEngine& e) {
         const double nan = std::numeric_limits<double>::quiet_NaN();
         e.Line(nan, nan, 5, 5);
         e.Ellipse(true, nan, 0, 10, 10);
         e.Pie(true, 0, 0, 10, 10, nan, nan, nan, nan);
         e.PolyBezier({{nan, 1}, {2, nan}, {3, 3}, {4, 4}});
       }},
      {"zero-size page", 0, 0, [](TtwSVGEngine& e) { e.TextOut(u"x", 0, 0); }},
      {"huge font", 100, 100,
       [](TtwSVGEngine& e) {
         // The value fits a 32-bit integer, but doubling it would not.
         e.Font.Height = -2000000000;
         e.TextOut(u"big", 1, 1);
       }},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto e = make_engine(tmp.path(), "z", c.w, c.h);
    e->BeginDoc();
    c.draw(*e);
    e->EndDoc();
    const fs::path svg = tmp / "z1.svg";
    // Even a page of size zero must produce its file, and the renderer must accept it without
    // complaint.
    ASSERT_TRUE(fs::exists(svg)) << c.what;
    EXPECT_EQ(xml_problems(svg), "") << c.what;
    EXPECT_EQ(render(svg, tmp / "z.png"), "") << c.what;
  }
}

TEST(SVGEngine, HatchPatternsAreDefinedOncePerPage) {
  QP_REQUIRE_SVG_TOOLS();
  TempDir tmp;
  auto e = make_engine(tmp.path(), "h");
  e->BeginDoc();
  e->Brush.Style = TBrushStyle::bsCross;
  e->Brush.Color = RGB(0, 0, 255);
  e->Rectangle(true, 10, 10, 50, 50);
  // The same brush is used a second time on this page and must refer to the pattern already
  // defined.
  e->Rectangle(true, 60, 10, 90, 50);
  // The brush goes back to solid before the next page, so that page needs no definitions and must
  // not inherit any from the first.
  e->Brush.Style = TBrushStyle::bsSolid;
  e->NewPage();
  e->Rectangle(true, 10, 10, 50, 50);
  e->EndDoc();
  EXPECT_EQ(xml_problems(tmp / "h1.svg"), "");
  EXPECT_EQ(xpath(tmp / "h1.svg", "count(//*[local-name()='pattern'])"), "1");
  EXPECT_EQ(xpath(tmp / "h2.svg", "count(//*[local-name()='defs'])"), "0");
  ASSERT_EQ(render(tmp / "h1.svg", tmp / "h.png"), "");
}

// A file that cannot be created, a cancelled document, a refused format.
TEST(SVGEngine, FailuresLeaveNoFiles) {
  TempDir tmp;
  {
    auto e = make_engine(tmp.path() / "missing", "x");
    // The page file is opened by BeginDoc itself, so the error appears before anything is drawn.
    EXPECT_THROW(e->BeginDoc(), EFileCreateError);
    EXPECT_EQ(e->Status(), stFileCreateFailed);
  }
  {
    auto e = make_engine(tmp.path(), "gone");
    e->BeginDoc();
    const TBitmap red = Solid(4, 4, RGB(255, 0, 0));
    e->DrawImageRect({10, 10, 50, 50}, red);
    // The request to abort is followed by NewPage, after which the document must no longer be
    // active; EndDoc is not called.
    e->SetAbort(true);
    e->NewPage();
    EXPECT_FALSE(e->Active());
  }
  // Covers both blocks above: neither the failed start nor the cancelled document with its picture
  // may leave a file or a folder.
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "files left behind";
  {
    auto e = make_engine(tmp.path(), "f");
    std::string message;
    e->OnErrorMessage = [&](TtwCustomDocumentEngine&, const std::exception& x) { message = x.what(); };
    // The refusal arrives through the error event and not as an exception, and the setting must be
    // JPEG afterwards.
    e->SetOutputImageFormat(TtwOutputImageFormat::ifBMP);
    EXPECT_EQ(message, "The SVG supports only JPEG and PNG image formats");
    EXPECT_EQ(e->ImageSettings.OutputImageFormat, TtwOutputImageFormat::ifJPEG);
  }
}

TEST(SVGEngine, NumbersIgnoreTheLocaleAndStayInRange) {
  struct Case {
    double v;
    const char* text;
  };
  // Values are rounded to three decimals without trailing zeros and held within a million either
  // way. A small negative must print as "0" and not "-0", and NaN becomes "0" as well.
  const std::vector<Case> cases = {{12.5, "12.5"}, {-3, "-3"}, {0.0004, "0"}, {-0.0001, "0"},
                                   {1.23456, "1.235"}, {1e300, "1000000"}, {-1e300, "-1000000"},
                                   {std::numeric_limits<double>::quiet_NaN(), "0"}};
  for (const auto& c : cases) EXPECT_EQ(TtwSVGEngine::Number(c.v), c.text) << c.v;
  // Spaces and quotation marks are escaped, while "?", "&", "=" and the existing escape %41 stay
  // as they are.
  EXPECT_EQ(TtwSVGEngine::EscapeURI("http://x/a b?q=\"1\"&r=%41"), "http://x/a%20b?q=%221%22&r=%41");
  // With the second argument set the text is taken as a plain file name, so "#" becomes %23 and a
  // lone "%" becomes %25; the ampersand is still left for XML escaping.
  EXPECT_EQ(TtwSVGEngine::EscapeURI("Q&A #1_1_I.jpg", true), "Q&A%20%231_1_I.jpg");
  EXPECT_EQ(TtwSVGEngine::EscapeURI("50%.jpg", true), "50%25.jpg");
}

// The Symbol font's codes are written as the characters they stand for, so
// readers without a symbol-encoded face draw (and find) them.
TEST(SVGEngine, SymbolFontCodesBecomeTheirCharacters) {
  QP_REQUIRE_SVG_TOOLS();
  TempDir tmp;
  auto e = make_engine(tmp.path(), "y");
  e->BeginDoc();
  e->Font.Name = "Symbol";
  // Symbol codes come both as plain letters and in the range from U+F000, where the low byte is
  // the code: F062 is code 62, the letter b, and so beta.
  e->TextOut(u"a\uF062\uF0A5 \uF0E5", 10, 10);
  e->Font.Name = "Arial";
  // The same codes in an ordinary font must pass through untouched, since the mapping depends on
  // the font and not on the character.
  e->TextOut(u"a\uF062", 10, 50);
  e->EndDoc();
  const fs::path svg = tmp / "y1.svg";
  EXPECT_EQ(xml_problems(svg), "");
  EXPECT_EQ(xpath(svg, "string((//*[local-name()='text'])[1])"), "\u03b1\u03b2\u221e \u2211");
  EXPECT_EQ(xpath(svg, "string((//*[local-name()='text'])[2])"), "a\uF062");
}

// Text items in PDF output: what pdftotext reads back, positions and
// angles, fonts chosen per run (single-byte or composite), names, control
// characters, and link annotations.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "tests/pdf/twPDFEngine_support.hpp"

namespace qp::test {
namespace {

class PdfTextTest : public PdfEngineTest {
 protected:
  // Adds a text item directly, with recorded per-character advances.
  void AddText(const std::u16string& text, double x, double y, std::vector<double> advances = {},
               int angle = 0) {
    auto item = std::make_unique<TtwTextItem>();
    item->X = x;
    item->Y = y;
    item->Lines.Add(text);
    item->Font = engine->Font;
    item->Brush.Style = TBrushStyle::bsClear;
    item->Angle = angle;
    item->Advances = std::move(advances);
    item->FromMetafile = true;
    engine->AddItem(std::move(item));
  }
};

TEST_F(PdfTextTest, TextComesBackVerbatim) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"Hello, world", "Hello, world"},
      {u"(brackets) and back\\slash", "(brackets) and back\\slash"},
      {u"caf\u00E9 \u20AC5 \u201Cquoted\u201D", "caf\u00E9 \u20AC5 \u201Cquoted\u201D"},
  };
  for (const auto& c : cases) {
    WriteText(c.in);
    ASSERT_TRUE(QpdfClean(Pdf()));
    EXPECT_EQ(Pdftotext(Pdf()), c.out);
  }
}

TEST_F(PdfTextTest, TabsBecomeSpacesToTheNextEighthColumn) {
  engine->Compression.Enabled = false;
  WriteText(u"ab\tc\t\u00E9");
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_NE(Bytes().find("(ab      c       \xE9) Tj"), std::string::npos);
}

// Text with NUL and other control characters still gives a valid file.
TEST_F(PdfTextTest, ControlCharactersGiveValidFile) {
  engine->BeginDoc();
  engine->TextOut(std::u16string(u"a\0b\x01\x1B\x7F)c", 8), 72, 72);
  engine->TextOut(u"", 72, 100);          // empty: skipped
  engine->TextOut(u"\r\n", 72, 120);     // only a line end: skipped
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_NE(Pdftotext(Pdf()).find(")c"), std::string::npos);
}

// Characters outside code page 1252 in an ANSI/default font go through the
// composite font of the same face, embedded as a subset with a ToUnicode map.
TEST_F(PdfTextTest, NonWesternTextUsesCompositeFont) {
  const struct {
    const char* face;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {"Arial", u"\u0141\u00F3d\u017A \u2264 5 k\u03A9", "\u0141\u00F3d\u017A \u2264 5 k\u03A9"},
      {"DejaVu Sans", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440",
       "\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"},
      {"DejaVu Sans", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
       "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    engine->Font.Name = c.face;
    engine->BeginDoc();
    engine->TextOut(c.text, 72, 72);
    engine->TextOut(u"Plain Latin", 72, 120);
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    EXPECT_EQ(Pdftotext(Pdf()), c.expected + "\n\nPlain Latin");
    bool composite = false, simple = false;
    for (const auto& row : Pdffonts(Pdf())) {
      if (row.type.find("CID TrueType") != std::string::npos) {
        composite = true;
        EXPECT_TRUE(row.embedded && row.subset && row.unicode) << row.name;
        EXPECT_EQ(row.encoding, "Identity-H");
      }
      if (row.type == "TrueType") simple = true;
    }
    EXPECT_TRUE(composite);
    EXPECT_TRUE(simple);  // text that fits keeps the single-byte font
  }
}

TEST_F(PdfTextTest, CompositeFontKeepsFractionalSize) {
  engine->Compression.Enabled = false;
  engine->Font.Name = "DejaVu Sans";
  engine->Font.Height = -14;  // 10.5 points
  WriteText(u"\u0416\u0416");
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_NE(Bytes().find(" 10.5000 Tf"), std::string::npos);
}

TEST_F(PdfTextTest, CjkTextWhenAFontIsInstalled) {
  const std::string families = RunTool("fc-list :lang=zh family").output;
  if (families.empty()) GTEST_SKIP() << "no CJK font installed";
  std::string face = families.substr(0, families.find_first_of(",\n"));
  engine->Font.Name = face;
  engine->Font.Charset = 134;  // GB2312
  WriteText(u"\u4E2D\u6587\u6D4B\u8BD5");
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_EQ(Pdftotext(Pdf()), "\u4E2D\u6587\u6D4B\u8BD5");
}

// Font names from the metafile are escaped as PDF names.
TEST_F(PdfTextTest, FontNamesAreEscaped) {
  for (const char* face : {"Comic Sans MS", "A(B) C#1/x", "Caf\xC3\xA9 Font"}) {
    SCOPED_TRACE(face);
    engine->Font.Name = face;
    WriteText(u"Name test");
    ASSERT_TRUE(QpdfClean(Pdf()));
    EXPECT_EQ(Pdftotext(Pdf()), "Name test");
    const std::string pdf = Bytes();
    EXPECT_EQ(pdf.find("/Comic Sans"), std::string::npos);
    EXPECT_EQ(pdf.find("A(B)"), std::string::npos);
  }
}

// Positions: pdftotext -bbox puts the words where they were drawn.
TEST_F(PdfTextTest, PositionsAndAngles) {
  engine->BeginDoc();
  engine->TextOut(u"Left", 100, 100);
  engine->SetTextAngle(90);
  engine->TextOut(u"Turned", 300, 400);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string html = RunTool("pdftotext -bbox '" + Pdf().string() + "' -").output;
  const std::regex word(
      "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">(\\w+)<");
  std::map<std::string, std::array<double, 4>> boxes;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
    boxes[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                       std::stod((*it)[4])};
  ASSERT_TRUE(boxes.count("Left") && boxes.count("Turned")) << html;
  const auto& l = boxes["Left"];
  EXPECT_NEAR(l[0], 100, 2);
  EXPECT_NEAR(l[1], 100, 4);   // top of the text box
  EXPECT_GT(l[2] - l[0], l[3] - l[1]);
  const auto& t = boxes["Turned"];
  EXPECT_GT(t[3] - t[1], t[2] - t[0]);  // runs upwards: taller than wide
  EXPECT_NEAR(t[3], 400, 4);            // starts at its origin
}

// Recorded advances place every character where the metafile had it.
TEST_F(PdfTextTest, RecordedAdvancesSpaceTheCharacters) {
  engine->Compression.Enabled = false;
  engine->BeginDoc();
  // 30 pixels per character: far wider than the font's own advances.
  AddText(u"WIDE", 96, 96, {30, 30, 30, 30});
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_NE(Bytes().find("]TJ"), std::string::npos);
  const std::string html = RunTool("pdftotext -bbox '" + Pdf().string() + "' -").output;
  const std::regex word("xMin=\"([0-9.]+)\"[^>]*>(\\w+)<");
  std::vector<double> starts;
  std::string letters;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    starts.push_back(std::stod((*it)[1]));
    letters += (*it)[2];
  }
  // The gaps split the word: four letters 22.5 points apart from 72.
  ASSERT_EQ(letters, "WIDE") << html;
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], 72 + 22.5 * i, 0.6) << i;
}

TEST_F(PdfTextTest, UnderlineAndStrikeOutDrawLines) {
  engine->Compression.Enabled = false;
  engine->Font.Style = fsUnderline | fsStrikeOut;
  WriteText(u"Lined");
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_EQ(Count(Bytes(), " l S\r\nQ"), 2u);
  EXPECT_EQ(Pdftotext(Pdf()), "Lined");
}

// Text effects, background boxes and clipping: the operators expected in
// the content, and a file that stays valid and readable.
TEST_F(PdfTextTest, EffectsBackgroundsAndClips) {
  const struct {
    const char* name;
    std::function<void(TtwPDFEngine&)> setup;
    bool clipped;
    std::vector<std::string> expected;
  } cases[] = {
      {"stroke", [](auto& e) { e.TextEffects.TextRenderMode = TtwTextRenderMode::trmStroke; }, false,
       {"BT\r\n1 Tr\r\n"}},
      {"fill and stroke, superscript",
       [](auto& e) {
         e.TextEffects.TextRenderMode = TtwTextRenderMode::trmFillStroke;
         e.TextEffects.TextRise = TtwTextRise::trSuperscript;
       },
       false, {"2 Tr 4.8750 Ts\r\n"}},
      {"subscript", [](auto& e) { e.TextEffects.TextRise = TtwTextRise::trSubscript; }, false,
       {"0 Tr -4.8750 Ts\r\n"}},
      {"solid background",
       [](auto& e) {
         e.Brush.Style = TBrushStyle::bsSolid;
         e.Brush.Color = RGB(255, 0, 0);
       },
       false, {"\r\nq\r\n1.0000 0.0000 0.0000 rg ", " l  f\r\nQ"}},
      {"hatched background",
       [](auto& e) {
         e.Brush.Style = TBrushStyle::bsCross;
         e.Brush.Color = RGB(0, 0, 255);
       },
       false, {"/CSP cs 0.0000 0.0000 1.0000 /PC scn n ", "/Pattern <</PC "}},
      {"clipped", [](auto&) {}, true, {" re W n\r\nBT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine = std::make_unique<TtwPDFEngine>();
    SetUp();
    engine->Compression.Enabled = false;
    engine->Brush.Style = TBrushStyle::bsClear;
    c.setup(*engine);
    engine->BeginDoc();
    if (c.clipped)
      engine->TextOutClipped({72, 72, 200, 100}, u"Effects", 72, 72);
    else
      engine->TextOut(u"Effects", 72, 72);
    engine->EndDoc();
    ASSERT_TRUE(QpdfClean(Pdf()));
    EXPECT_EQ(Pdftotext(Pdf()), "Effects");
    const std::string pdf = Bytes();
    for (const auto& e : c.expected) EXPECT_NE(pdf.find(e), std::string::npos) << e;
  }
}

// Links found in text become link annotations; a Launch path is a proper
// string whatever the text holds.
TEST_F(PdfTextTest, LinkAnnotations) {
  engine->BeginDoc();
  engine->TextOut(u"See www.example.com now", 72, 72);
  engine->TextOut(u"Mail me@example.com", 72, 100);
  engine->TextOut(u"Open C:\\docs\\a.pdf", 72, 130);
  engine->TextOut(u"C:\\a) /S /JavaScript /JS (app.alert(1)) /x (\\b.txt", 72, 160);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string json = RunTool("qpdf --json '" + Pdf().string() + "'").output;
  EXPECT_NE(json.find("http://www.example.com"), std::string::npos);
  EXPECT_NE(json.find("mailto:me@example.com"), std::string::npos);
  EXPECT_NE(json.find("/C/docs/a.pdf"), std::string::npos);
  EXPECT_EQ(json.find("\"/JS\""), std::string::npos) << "text injected an action entry";
  EXPECT_EQ(Count(json, "\"/S\": \"/Launch\""), 2u);
}

}  // namespace
}  // namespace qp::test

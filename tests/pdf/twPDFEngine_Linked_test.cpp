// Text items whose face lacks characters: the faces linked in for them,
// right-to-left and shaped text with and without the BiDi option,
// characters no face has (one warning per document), and text the face
// covers, which is written as before.
#include <gtest/gtest.h>

#include "platform/codepage/unicode.hpp"
#include "tests/pdf/twPDFEngine_support.hpp"
#include "tests/support/recording_logger.hpp"

namespace qp::test {
namespace {

class PdfLinkedTest : public PdfEngineTest {
 protected:
  std::string Fonts() { return RunTool("pdffonts " + Quote(Pdf().string())).output; }
  static std::string Quote(const std::string& s) { return "'" + s + "'"; }
};

TEST_F(PdfLinkedTest, RightToLeftAndShapedTextExtractsInLogicalOrder) {
  const struct {
    std::u16string text;
    bool bidi;
  } cases[] = {
      {u"abc \u05E9\u05DC\u05D5\u05DD def", false},
      {u"abc \u05E9\u05DC\u05D5\u05DD def", true},
      {u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", true},
      {u"abc \u0645\u0631\u062D\u0628\u0627 def", false},
      {u"\u0928\u092E\u0938\u094D\u0924\u0947", true},
  };
  for (const auto& c : cases) {
    engine->BiDi = c.bidi;
    WriteText(c.text);
    ASSERT_TRUE(QpdfClean(Pdf()));
    // Blanks are left out of the comparison: poppler moves the blank
    // between a right-to-left and a left-to-right word to either side.
    std::string got = Pdftotext(Pdf());
    for (const char* mark : {"\u202A", "\u202B", "\u202C"})
      for (std::size_t at; (at = got.find(mark)) != std::string::npos;) got.erase(at, 3);
    std::string want;
    want = platform::codepage::utf16_to_utf8(c.text);
    std::erase(got, ' ');
    std::erase(want, ' ');
    EXPECT_EQ(got, want) << "BiDi " << c.bidi;
  }
}

TEST_F(PdfLinkedTest, CharactersNoFaceHasAreNamedOncePerDocument) {
  RecordingLogger log;
  engine->BeginDoc();
  engine->TextOut(u"a\uE000b", 72, 72);
  engine->TextOut(u"c\uE000d\uE001", 72, 144);
  engine->EndDoc();
  ASSERT_TRUE(QpdfClean(Pdf()));
  std::size_t warnings = 0;
  for (const auto& m : log.messages)
    if (m.text.find("no installed font") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 2U);  // U+E000 once, then U+E001 once
  EXPECT_TRUE(log.contains("U+E000"));
  EXPECT_TRUE(log.contains("U+E001"));
  const std::string text = Pdftotext(Pdf());
  EXPECT_NE(text.find("a\uE000b"), std::string::npos) << text;
  EXPECT_NE(text.find("c\uE000d\uE001"), std::string::npos) << text;
}

TEST_F(PdfLinkedTest, TextTheFaceCoversAddsNoFont) {
  engine->Font.Name = "Arial";
  WriteText(u"Plain text \u00E9\u00E8 with nothing to link");
  ASSERT_TRUE(QpdfClean(Pdf()));
  const std::string fonts = Fonts();
  EXPECT_EQ(Count(fonts, "\n"), 3U) << fonts;  // two header lines and one font
  EXPECT_EQ(Bytes().find("/ActualText"), std::string::npos);
}

TEST_F(PdfLinkedTest, LinkedFaceIsItsOwnEmbeddedFont) {
  engine->Font.Name = "Arial";
  WriteText(u"Tokyo \u6771\u4EAC");
  ASSERT_TRUE(QpdfClean(Pdf()));
  EXPECT_EQ(Pdftotext(Pdf()), "Tokyo \u6771\u4EAC");
  const std::string fonts = Fonts();
  EXPECT_EQ(Count(fonts, "Identity-H       yes yes yes"), 1U) << fonts;
  EXPECT_EQ(Count(fonts, "\n"), 4U) << fonts;  // Arial and the linked face
}

}  // namespace
}  // namespace qp::test

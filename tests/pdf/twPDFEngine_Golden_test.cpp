// Byte-for-byte comparison of small deterministic documents with reference
// files kept in tests/pdf/golden. Set QP_UPDATE_GOLDEN=1 to write them anew
// (then look at the result with qpdf --qdf before committing it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/pdf/twPDFEngine_support.hpp"

namespace qp::test {
namespace {

// The name is the reference file's name in the golden folder. The flag switches encryption on and
// also chooses the test's name suffix.
struct GoldenCase {
  const char* name;
  bool encrypted;
};

class PdfGoldenTest : public PdfEngineTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  // Text with recorded advances in a standard font: nothing depends on the
  // fonts installed on the machine.
  void AddText(const std::u16string& text, double x, double y, int angle, double advance) {
    auto item = std::make_unique<TtwTextItem>();
    item->X = x;
    item->Y = y;
    item->Lines.Add(text);
    item->Font.Name = "Arial";
    item->Font.Height = -16;
    item->Font.Color = RGB(0, 0, 128);
    item->Brush.Style = TBrushStyle::bsClear;
    item->Angle = angle;
    // One advance per UTF-16 unit, all equal: "Turned" with an advance of 10 gets six entries of
    // 10. The count has to follow the text's length.
    item->Advances.assign(text.size(), advance);
    item->FromMetafile = true;
    // Ownership passes to the engine, so the item must not be used after this call.
    engine->AddItem(std::move(item));
  }
};

TEST_P(PdfGoldenTest, MatchesReference) {
  const GoldenCase& c = GetParam();
  // Without compression the bytes do not depend on the deflate library's version, and differences
  // in the page content can be read directly.
  engine->Compression.Enabled = false;
  engine->StandardFontsWhenNotEmbedded = true;
  engine->PDFPreferences().ActiveHyperLinks = false;
  engine->DocInfo.Title = u"Golden (reference)";
  if (c.encrypted) {
    engine->Encryption.SetEnabled(true);
    engine->Encryption.SetLevel(TtwPDFEncryptionLevel::el128bit);
    engine->Encryption.SetUserPassword("user");
    engine->Encryption.SetOwnerPassword("owner");
  }
  engine->BeginDoc();
  // Brackets and the backslash are the characters that need escaping in a PDF literal string, so
  // the reference pins down how they are written.
  AddText(u"Golden (text) \\ one", 96, 96, 0, 9);
  AddText(u"Turned", 300, 500, 90, 10);
  engine->NewPage();
  AddText(u"Second page", 96, 96, 0, 8);
  engine->EndDoc();

  const std::string password = c.encrypted ? "user" : "";
  ASSERT_TRUE(QpdfClean(Pdf(), password));
  const std::string text =
      RunTool("pdftotext -q -enc UTF-8 -upw '" + password + "' '" + Pdf().string() + "' -").output;
  EXPECT_NE(text.find("Second page"), std::string::npos) << text;

  const std::filesystem::path golden =
      std::filesystem::path(QP_DEFAULT_SOURCE_DIR) / "tests/pdf/golden" / c.name;
  // Only the first character is looked at: "1" rewrites the file, while unset, empty or "0"
  // compares. The path lies in the source tree, so the rewrite changes the checked-in file. The
  // run then counts as skipped, not passed.
  if (const char* update = std::getenv("QP_UPDATE_GOLDEN"); update && *update == '1') {
    write_file(golden, Bytes());
    GTEST_SKIP() << "wrote " << golden;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << "missing " << golden;
  // The comparison is made inside EXPECT_TRUE so that a mismatch does not print both files in
  // full.
  EXPECT_TRUE(read_file(golden) == Bytes())
      << "output differs from " << golden << " (QP_UPDATE_GOLDEN=1 rewrites it)";
}

// The suffix comes from the flag alone, and test names must be unique. A second case with the same
// flag would need another naming rule.
INSTANTIATE_TEST_SUITE_P(Files, PdfGoldenTest,
                         ::testing::Values(GoldenCase{"text_standard_fonts.pdf", false},
                                           GoldenCase{"text_encrypted_128.pdf", true}),
                         [](const auto& p) { return std::string(p.param.encrypted ? "Encrypted" : "Plain"); });

}  // namespace
}  // namespace qp::test

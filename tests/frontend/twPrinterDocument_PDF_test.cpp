// The PDF output document end to end: recorded page files rendered through
// the PDF engine with profiles of the built-in store, checked with qpdf,
// pdfinfo, pdffonts and pdftotext; the messages of the rendering.
#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

struct ProfileCase {
  const char* name;
  const char* profile;
  bool encrypted;
  const char* fonts_embedded;  // pdffonts "emb" column of the text font
  // Searched for one by one in qpdf's output, so their order does not matter and an empty list
  // checks nothing beyond the encrypted flag.
  std::vector<std::string> encryption_lines;  // lines qpdf --show-encryption must print
};

class ProfileRender : public DocumentTest, public ::testing::WithParamInterface<ProfileCase> {};

// Follows one job from settings to finished file, then has independent tools read the result, so
// an error in the engine cannot hide behind the engine's own view of its output.
TEST_P(ProfileRender, WritesACleanDocument) {
  const auto& c = GetParam();
  WritePages(3);
  auto settings = Settings(c.profile);
  settings->SetTitle("Quarterly Report");
  TtwPrinterPDFDocument doc;
  // Given without an extension on purpose: the document must add .pdf itself and report the
  // completed path.
  const auto out = root / "out" / "Report";
  // The settings are moved into the job, so changes such as the title have to be made before this
  // call.
  Arrange(doc, out, std::move(settings));
  ASSERT_TRUE(Produce(doc)) << doc.ErrorMessage();
  const auto pdf = root / "out" / "Report.pdf";
  ASSERT_EQ(doc.OutputPath(), pdf);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_TRUE(QpdfClean(pdf));
  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "Quarterly Report");
  EXPECT_EQ(PdfInfoField(pdf, "Page size"), "612 x 792 pts (letter)");
  // Tests for a prefix, because pdfinfo prints the permissions after "yes" when a file is
  // encrypted.
  EXPECT_EQ(PdfInfoField(pdf, "Encrypted").rfind(c.encrypted ? "yes" : "no", 0), 0u)
      << PdfInfoField(pdf, "Encrypted");
  const std::string text = RunTool("pdftotext -layout " + Quote(pdf) + " -").output;
  for (const char* expected : {"Page 1", "Page 2", "Page 3", "Quarterly figures"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  const std::string fonts = RunTool("pdffonts " + Quote(pdf)).output;
  // Has to be a fatal check: if the name were missing, the substr call below would get npos as its
  // start and throw.
  ASSERT_NE(fonts.find("DejaVu"), std::string::npos) << fonts;
  const std::string line = fonts.substr(fonts.find("DejaVu"));
  EXPECT_NE(line.find(std::string(" ") + c.fonts_embedded + " "), std::string::npos) << fonts;
  const std::string shown = RunTool("qpdf --show-encryption " + Quote(pdf)).output;
  for (const auto& l : c.encryption_lines)
    EXPECT_NE(shown.find(l), std::string::npos) << l << " in:\n" << shown;
  // The list must hold the finished PDF and nothing else, and the check after it makes sure the
  // partial file has not stayed behind.
  EXPECT_EQ(doc.GeneratedFiles(), std::vector<std::filesystem::path>{pdf});
  EXPECT_FALSE(std::filesystem::exists(root / "out" / "Report.pdf.partial"));
}

// The view-only profile also names two rights that must remain allowed, so an engine that simply
// denied everything would fail. It has no user password, which is why the checks can open the file
// without one.
INSTANTIATE_TEST_SUITE_P(
    BuiltInProfiles, ProfileRender,
    ::testing::Values(
        ProfileCase{"BestQuality", "[PDF - Best Quality]", false, "no",
                    {"File is not encrypted"}},
        ProfileCase{"TextOnly", "[PDF - Text Only]", false, "no", {}},
        ProfileCase{"BestPortability", "[PDF - Best Portability]", false, "yes", {}},
        ProfileCase{"ViewOnly", "[PDF - View Only Permissions but Without Password]", true, "no",
                    {"extract for any purpose: not allowed", "print low resolution: not allowed",
                     "print high resolution: not allowed", "modify annotations: not allowed",
                     "modify document assembly: not allowed",
                     "modify forms: allowed", "extract for accessibility: allowed"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Covers passwords and rights set on top of a profile that does not encrypt by itself. Level 0
// must lead to revision 2 of the PDF security handler, the oldest one.
TEST_F(DocumentTest, UserPasswordFromTheProfile) {
  WritePages(1);
  auto settings = Settings("[PDF - Best Quality]");
  settings->SetEnableEncryption(true);
  settings->SetPDFUserPass("u");
  settings->SetPDFOwnerPass("o");
  settings->SetEncryptionLevel(0);
  // Takes away one right; the checks below expect copying to be denied and printing to be
  // untouched.
  settings->SetCopy(false);
  TtwPrinterPDFDocument doc;
  Arrange(doc, root / "out" / "Secret.pdf", std::move(settings));
  ASSERT_TRUE(Produce(doc)) << doc.ErrorMessage();
  const auto pdf = root / "out" / "Secret.pdf";
  EXPECT_TRUE(QpdfClean(pdf, "u"));
  const std::string shown = RunTool("qpdf --show-encryption --password=u " + Quote(pdf)).output;
  EXPECT_NE(shown.find("R = 2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print high resolution: allowed"), std::string::npos) << shown;
  // Shows that the user password is really required: the same check passes with "u" and must fail
  // without it.
  EXPECT_NE(RunTool("qpdf --check " + Quote(pdf)).status, 0);  // no password, no entry
}

// The whole list is compared, so order, numbers and the absence of extra messages all count.
TEST_F(DocumentTest, MessagesOfTheRendering) {
  WritePages(3);
  ASSERT_TRUE(Produce(root / "out" / "Report.pdf", "[PDF - Best Quality]"));
  // Page 1 gets a print message alone, while pages 2 and 3 get a process and an after-process
  // message before theirs: 1 + 2 * 3 messages for three pages, then 2 for the end, 9 in total. The
  // second field is the page, or 0 at the end; the third is the page count, except in the process
  // messages, where it is 0.
  const std::vector<PostedMessage> expected{
      {"QUILLPRESS_PRINTPAGE", 1, 3},        {"QUILLPRESS_PROCESSPAGE", 2, 0},
      {"QUILLPRESS_AFTERPROCESSPAGE", 2, 3}, {"QUILLPRESS_PRINTPAGE", 2, 3},
      {"QUILLPRESS_PROCESSPAGE", 3, 0},      {"QUILLPRESS_AFTERPROCESSPAGE", 3, 3},
      {"QUILLPRESS_PRINTPAGE", 3, 3},        {"QUILLPRESS_BEFOREENDDOC", 0, 3},
      {"QUILLPRESS_ENDDOC", 0, 3}};
  EXPECT_EQ(posted, expected);
}

// Two jobs over the same page files must give files of equal length. Bytes are not compared, so a
// difference that keeps the length would pass.
TEST_F(DocumentTest, DeterministicOutputIsRepeatable) {
  WritePages(2);
  ASSERT_TRUE(Produce(root / "out" / "A.pdf", "[PDF - Best Portability]"));
  ASSERT_TRUE(Produce(root / "out" / "B.pdf", "[PDF - Best Portability]"));
  EXPECT_EQ(qp::test::read_file(root / "out" / "A.pdf").size(),
            qp::test::read_file(root / "out" / "B.pdf").size());
}

}  // namespace
}  // namespace qp::frontend::documents_test

namespace qp::frontend::documents_test {
namespace {

// Pages exported as images: one picture per page at the profile's
// resolution, placed at the page's size, with the page's drawing in it.
struct ExportCase {
  const char* name;
  // The table shows the mapping on a page 8.5 inches wide: index 0 gives 425 pixels, or 50 per
  // inch, index 2 gives 850, or 100, and index 5 gives 2550, or 300.
  int resolution_index;
  int pixel_format_index;  // 0 "1 bit" … 5 "24 bit"
  const char* size;        // pdfimages' width and height columns
  const char* color;       // pdfimages' colour column
};

class PagesAsImages : public DocumentTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(PagesAsImages, OnePictureAtTheChosenResolution) {
  const auto& c = GetParam();
  WritePages(1);
  auto settings = Settings("[PDF - All Content As Image]");
  // The three export values are set explicitly, so the case decides them whatever the profile
  // holds.
  settings->SetPDFExportAsImage(true);
  settings->SetPDFExportAsImageRes(c.resolution_index);
  settings->SetPDFExportAsImagePF(c.pixel_format_index);
  TtwPrinterPDFDocument doc;
  Arrange(doc, root / "out" / "Image.pdf", std::move(settings));
  ASSERT_TRUE(Produce(doc)) << doc.ErrorMessage();
  const auto pdf = root / "out" / "Image.pdf";
  EXPECT_TRUE(QpdfClean(pdf));
  // The page keeps its letter size at any resolution; a higher one only packs more pixels into the
  // same area.
  EXPECT_EQ(PdfInfoField(pdf, "Page size"), "612 x 792 pts (letter)");
  // pdfimages -list: a header of two lines, then one line per picture.
  std::istringstream list(RunTool("pdfimages -list " + Quote(pdf)).output);
  std::string line;
  std::vector<std::string> images;
  // The counter skips the header lines by position, and empty lines are dropped so that they do
  // not count as pictures.
  for (int i = 0; std::getline(list, line); ++i)
    if (i >= 2 && !line.empty()) images.push_back(line);
  // Fatal, because the first entry is read right after it.
  ASSERT_EQ(images.size(), 1u) << RunTool("pdfimages -list " + Quote(pdf)).output;
  std::istringstream fields(images[0]);
  std::string page, num, type, width, height, color;
  // Columns are split at white space and read up to the colour; the ones after it are left unread.
  // Width and height are then joined with a blank to match the form used in the table, such as
  // "2550 3300".
  fields >> page >> num >> type >> width >> height >> color;
  EXPECT_EQ(width + " " + height, c.size);
  EXPECT_EQ(color, c.color);
  // Only a picture: no text to extract.
  EXPECT_EQ(RunTool("pdftotext " + Quote(pdf) + " -").output.find("Quarterly"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PagesAsImages,
    ::testing::Values(ExportCase{"Letter300", 5, 5, "2550 3300", "rgb"},
                      ExportCase{"Letter50", 0, 5, "425 550", "rgb"},
                      // One-bit pages are written as the profile's colour
                      // image format says (RGB rows of black and white).
                      ExportCase{"Letter100Mono", 2, 0, "850 1100", "rgb"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qp::frontend::documents_test

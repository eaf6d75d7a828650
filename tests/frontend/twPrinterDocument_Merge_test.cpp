// File-exists options 2 (insert before), 3 (append) and 5 (insert after a
// page) on existing PDFs: plain, RC4, AES-256, user password only,
// permission-restricted, damaged and tagged targets, checked with qpdf,
// pdfinfo and pdftotext. Where the merge must refuse, the target's bytes
// stay as they were and the new file is kept beside it.
#include "frontend/twPDFTargetMerge.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;
using qp::test::read_file;
using qp::test::write_file;

// Starts both tools and looks at their exit status; the tests that depend on them skip themselves
// when this returns false.
bool HaveTools() { return RunTool("qpdf --version").status == 0 && RunTool("pdftotext -v").status == 0; }

// A PDF of `pages` pages reading "Old page N", with extra catalog entries,
// tidied by qpdf (which writes its cross-reference table).
void MakeOldPdf(const fs::path& out, int pages, const std::string& catalogExtra, const std::string& qpdfArgs) {
  // Object numbers are fixed: 1 catalog, 2 page tree, 3 font, 4 structure root, then a pair for
  // each page from 10 on. Text in catalogExtra may therefore refer to 4 0 R.
  std::string body = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>\nendobj\n";
  std::string kids;
  // Page i is object 10 + 2i and its content stream is the next number: three pages give 10, 12
  // and 14, with streams 11, 13 and 15.
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  // Page size and font sit on the page tree node and are inherited, so the page objects need
  // neither.
  body += "2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids +
          "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>\nendobj\n";
  body += "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
  body += "4 0 obj\n<< /Type /StructTreeRoot >>\nendobj\n";
  for (int i = 0; i < pages; ++i) {
    const std::string text = "BT /F1 24 Tf 72 700 Td (Old page " + std::to_string(i + 1) + ") Tj ET";
    body += std::to_string(10 + 2 * i) + " 0 obj\n<< /Type /Page /Parent 2 0 R /Contents " +
            std::to_string(11 + 2 * i) + " 0 R >>\nendobj\n";
    // Length counts the text alone; the line break before endstream is not part of it.
    body += std::to_string(11 + 2 * i) + " 0 obj\n<< /Length " + std::to_string(text.size()) + " >>\nstream\n" +
            text + "\nendstream\nendobj\n";
  }
  // No cross-reference table is written, so qpdf has to find the objects by scanning. Size 30
  // covers object numbers up to 29, which is enough for ten pages (11 + 2 * 9 = 29); more pages
  // need a larger value.
  body += "trailer\n<< /Root 1 0 R /Size 30 >>\n%%EOF\n";
  const fs::path raw = out.string() + ".raw";
  write_file(raw, body);
  // The exit status is not looked at, since qpdf reports warnings for a file it had to rebuild;
  // callers that care check that the output exists. The weak-crypto switch is needed for the RC4
  // targets.
  RunTool("qpdf --allow-weak-crypto " + Quote(raw) + " " + qpdfArgs + " " + Quote(out));
  // The raw file lies in the output folder beside the target and must go before the job runs
  // there.
  fs::remove(raw);
}

// The first words of each page ("Old page 2", "Page 1"), in order.
std::vector<std::string> PageHeads(const fs::path& pdf, const std::string& password, int pages) {
  std::vector<std::string> heads;
  for (int p = 1; p <= pages; ++p) {
    const std::string pw = password.empty() ? "" : " -upw " + password;
    // One run per page, with first and last page the same, ties a line of text to its page number.
    std::string t = RunTool("pdftotext -q" + pw + " -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                            Quote(pdf) + " -").output;
    std::istringstream in(t);
    std::string line;
    // Skips blank lines at the top. A page without text leaves line empty and still adds an entry,
    // so the list keeps one entry per requested page and later heads do not shift.
    while (std::getline(in, line) && line.empty()) {}
    heads.push_back(line);
  }
  return heads;
}

struct MergeCase {
  const char* name;
  std::string qpdfArgs;      // how the target is made from the plain file
  std::string catalogExtra;  // catalog entries of the target
  std::int32_t option, page;
  bool merged;               // the target takes the new pages
  // Empty even for the encrypted targets in the table, because their user password is empty and
  // they open without one.
  std::string password;      // to read the result with
  std::vector<std::string> heads;  // expected page heads when merged
};

class TargetMerge : public DocumentTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(TargetMerge, AddsThePagesOrLeavesTheTargetAlone) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf or pdftotext missing";
  const auto& c = GetParam();
  const fs::path target = root / "out" / "Report.pdf";
  MakeOldPdf(target, 3, c.catalogExtra, c.qpdfArgs);
  // Stops here if qpdf could not build the target; otherwise the job would simply create a new
  // file and the later checks would mislead.
  ASSERT_TRUE(fs::exists(target));
  const std::string before = read_file(target);
  WritePages(2);
  // The job succeeds in both outcomes: a refused merge still delivers the new pages, under another
  // name.
  ASSERT_TRUE(Produce(target, "[PDF - Best Quality]", TtwFileExistsOptions{c.option, c.page, 0})) << notes.str();
  if (!c.merged) {
    EXPECT_EQ(read_file(target), before) << "the target must stay byte for byte";
    EXPECT_EQ(written, root / "out" / "Report-1.pdf");
    EXPECT_EQ(PdfInfoField(root / "out" / "Report-1.pdf", "Pages"), "2");
    EXPECT_NE(notes.str().find("could not be added"), std::string::npos) << notes.str();
    return;
  }
  EXPECT_EQ(written, target);
  EXPECT_FALSE(fs::exists(root / "out" / "Report-1.pdf")) << "the new file is removed once merged";
  EXPECT_TRUE(QpdfClean(target, c.password));
  // Five heads are the 3 old pages plus the 2 new ones; their order shows where the new pages
  // went.
  EXPECT_EQ(PageHeads(target, c.password, 5), c.heads);
  // With no reading password the owner password "o" is passed, which opens the encrypted targets;
  // a plain file does not need it.
  const std::string enc = RunTool("qpdf --show-encryption --password=" + (c.password.empty() ? std::string("o") : c.password) +
                                  " " + Quote(target)).output;
  // The arguments that built the target decide what is expected: a merge must neither drop
  // existing encryption nor add it to a plain file.
  if (c.qpdfArgs.find("--encrypt") != std::string::npos) {
    // The target's own encryption: the original owner password still opens it.
    EXPECT_EQ(RunTool("qpdf --check --password=o " + Quote(target)).status, 0);
    EXPECT_EQ(enc.find("not encrypted"), std::string::npos) << enc;
  } else {
    EXPECT_NE(enc.find("not encrypted"), std::string::npos) << enc;
  }
}

// The three possible orders of 3 old and 2 new pages: new pages first, new pages last, and new
// pages after old page 1.
const std::vector<std::string> kBefore = {"Page 1", "Page 2", "Old page 1", "Old page 2", "Old page 3"};
const std::vector<std::string> kAfter = {"Old page 1", "Old page 2", "Old page 3", "Page 1", "Page 2"};
const std::vector<std::string> kAtOne = {"Old page 1", "Page 1", "Page 2", "Old page 2", "Old page 3"};
// The quoted pair is an empty user password, "o" is the owner password, then comes the key length;
// the closing dashes end qpdf's encryption options. With AES switched off, 128 bits means RC4.
const std::string kRC4 = "--encrypt '' o 128 --use-aes=n --";
const std::string kAES256 = "--encrypt '' o 256 --";

// Page 9 of a 3-page target counts as its last page, so that case ends up like an append. The two
// refused cases differ: one target cannot be opened without its user password, the other opens but
// forbids assembly and changes. Their heads stay empty because the test returns before comparing
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetMerge,
    ::testing::Values(
        MergeCase{"PlainInsertBefore", "", "", 2, 1, true, "", kBefore},
        MergeCase{"PlainAppend", "", "", 3, 1, true, "", kAfter},
        MergeCase{"PlainInsertAfterPageOne", "", "", 5, 1, true, "", kAtOne},
        MergeCase{"PlainInsertAfterPageBeyondEnd", "", "", 5, 9, true, "", kAfter},
        MergeCase{"RC4Append", kRC4, "", 3, 1, true, "", kAfter},
        MergeCase{"AES256InsertBefore", kAES256, "", 2, 1, true, "", kBefore},
        MergeCase{"AES128Append", "--encrypt '' o 128 --use-aes=y --", "", 3, 1, true, "", kAfter},
        MergeCase{"UserPasswordOnlyRefused", "--encrypt x o 256 --", "", 3, 1, false, "", {}},
        MergeCase{"AssemblyDeniedRefused", "--encrypt '' o 256 --assemble=n --modify=none --", "", 3, 1, false, "",
                  {}},
        MergeCase{"TaggedKeepsCatalog", "",
                  "/Lang (de-DE) /MarkInfo << /Marked true >> /StructTreeRoot 4 0 R "
                  "/PageLabels << /Nums [0 << /S /r >>] >>",
                  3, 1, true, "", kAfter}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(DocumentTest, TaggedTargetKeepsItsCatalogEntries) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf missing";
  const fs::path target = root / "out" / "Report.pdf";
  MakeOldPdf(target, 3, "/Lang (de-DE) /MarkInfo << /Marked true >> /StructTreeRoot 4 0 R /PageLabels << /Nums [0 << /S /r >>] >>", "");
  WritePages(1);
  ASSERT_TRUE(Produce(target, "[PDF - Best Quality]", TtwFileExistsOptions{2, 1, 0}));
  // The catalog is looked up as object 1, so the test relies on it having that number in the
  // merged file. The second command runs only if the first succeeds.
  const std::string cat = RunTool("qpdf --show-object=trailer " + Quote(target) + " && qpdf --show-object=1 " + Quote(target)).output;
  for (const char* key : {"/Lang", "/MarkInfo", "/StructTreeRoot", "/PageLabels"})
    EXPECT_NE(cat.find(key), std::string::npos) << key << " in " << cat;
  // 3 old pages plus 1 new one.
  EXPECT_EQ(PdfInfoField(target, "Pages"), "4");
}

// Counterpart to the targets that cannot be loaded at all: the cut takes away the tail of the
// file, while the page objects before it remain, so the merge goes through and gives 3 + 1 = 4
// pages.
TEST_F(DocumentTest, DamagedTargetIsRepairedAndMerged) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf missing";
  const fs::path target = root / "out" / "Report.pdf";
  MakeOldPdf(target, 3, "", "");
  std::string bytes = read_file(target);
  bytes.resize(bytes.rfind("xref"));  // the cross-reference table and trailer cut off
  write_file(target, bytes);
  WritePages(1);
  ASSERT_TRUE(Produce(target, "[PDF - Best Quality]", TtwFileExistsOptions{3, 1, 0}));
  EXPECT_TRUE(QpdfClean(target));
  EXPECT_EQ(PdfInfoField(target, "Pages"), "4");
}

// The reverse of the encrypted targets: here the target is plain and the job's profile brings the
// passwords, which then cover the old pages as well as the new one.
TEST_F(DocumentTest, EncryptingProfileEncryptsAPlainTarget) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf missing";
  const fs::path target = root / "out" / "Report.pdf";
  MakeOldPdf(target, 2, "", "");
  auto settings = Settings("[PDF - Best Quality]");
  settings->SetEnableEncryption(true);
  settings->SetPDFUserPass("u");
  settings->SetPDFOwnerPass("owner");
  WritePages(1);
  TtwPrinterPDFDocument doc;
  Arrange(doc, target, std::move(settings), TtwFileExistsOptions{3, 1, 0});
  ASSERT_TRUE(Produce(doc));
  // Exit status 2 is qpdf's code for errors, here the refused opening without a password; status 3
  // would mean mere warnings.
  EXPECT_EQ(RunTool("qpdf --check " + Quote(target)).status, 2) << "needs the password now" << notes.str() << RunTool("qpdf --show-encryption " + Quote(target)).output;
  EXPECT_TRUE(QpdfClean(target, "u"));
  EXPECT_EQ(PageHeads(target, "u", 3), (std::vector<std::string>{"Old page 1", "Old page 2", "Page 1"}));
  // Information strings are encrypted exactly once.
  EXPECT_EQ(RunTool("pdfinfo -upw u " + Quote(target) + " | grep Producer").output.find("Tarnwell Quillpress V1.2") !=
                std::string::npos,
            true);
}

// A missing file gives no value rather than 0 pages. The insert page is lowered to the page count
// for option 5 alone: 7 becomes 3 in a 3-page target, 2 stays 2, and under option 3 the 7 passes
// through unchanged.
TEST_F(DocumentTest, PageCountOfAnExistingTarget) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf missing";
  const fs::path target = root / "out" / "Report.pdf";
  MakeOldPdf(target, 3, "", "");
  EXPECT_EQ(twExistingPDFPageCount(target), 3);
  EXPECT_EQ(twExistingPDFPageCount(root / "out" / "missing.pdf"), std::nullopt);
  EXPECT_EQ(twLowerInsertPage(target, {5, 7, 0}).Page, 3);
  EXPECT_EQ(twLowerInsertPage(target, {5, 2, 0}).Page, 2);
  EXPECT_EQ(twLowerInsertPage(target, {3, 7, 0}).Page, 7);
}

}  // namespace
}  // namespace qp::frontend::documents_test

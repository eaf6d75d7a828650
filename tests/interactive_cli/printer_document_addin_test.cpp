// The PDF output document of a print job: the add-in store's headings,
// links, notes, fields and Outlook files, and the profile's viewer
// preferences and transitions, reach the file; leftover Outlook entries
// never reach a job that the add-in did not start.
#include <gtest/gtest.h>

#include "frontend/twAddinPageObjects.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"
#include "tests/interactive/interactive_support.hpp"

namespace qp::frontend::documents_test {
namespace {

using qp::test::Pdfjs;
using qp::test::PdfjsMissing;
using qp::test::Poppler;
using qp::test::PopplerMissing;
using qp::test::QdfText;

// Prints a two-page job to PDF with a filled add-in store and checks what reaches the file.
// FillStore writes the store and the files to attach, and Run then produces the job, with one flag
// saying whether the add-in started it. The tests compare both settings of that flag, using the
// same store, and look at what the manager holds afterwards. A separate test covers the path check
// that tells the job's own files from others.
class PrinterDocumentAddinTest : public DocumentTest {
 protected:
  void FillStore() {
    // An ASSERT returns from the enclosing function and so needs one that returns void, which is
    // why this helper returns nothing.
    auto* s = manager->AddinStore();
    ASSERT_NE(s, nullptr);
    s->WriteString("Headings", "Headings Count", "4");
    const char* names[] = {"Chapter", "Section", "Appendix", "Beyond the job"};
    // The fourth heading points to page 4 of a two-page job and must be left out. Levels 2, 3, 2
    // turn into depths 0, 1, 0.
    const int pages_of[] = {1, 2, 2, 4}, levels[] = {2, 3, 2, 2};
    for (int i = 1; i <= 4; ++i) {
      const std::string n = std::to_string(i);
      s->WriteString("Headings", "Heading Name" + n, names[i - 1]);
      s->WriteString("Headings", "Heading Page" + n, std::to_string(pages_of[i - 1]));
      s->WriteString("Headings", "Heading Style" + n, std::to_string(levels[i - 1]));
    }
    s->WriteString("Hyperlink", "Hyperlink Count", "1");
    s->WriteString("Hyperlink", "Hyperlink Page Number1", "2");
    s->WriteString("Hyperlink", "Hyperlink Left Pos1", "96");
    s->WriteString("Hyperlink", "Hyperlink Top Pos1", "600");
    s->WriteString("Hyperlink", "Hyperlink Right Pos1", "300");
    s->WriteString("Hyperlink", "Hyperlink Bottom Pos1", "620");
    s->WriteString("Hyperlink", "Hyperlink Type1", "1");
    s->WriteString("Hyperlink", "Hyperlink URI1", "https://example.org/job");
    s->WriteString("Document Comment", "Document Comment Count", "1");
    s->WriteString("Document Comment", "Document Comment Page1", "1");
    s->WriteString("Document Comment", "DocumentCommentText1", "Reviewed");
    // No rectangle is stored for this note: it is placed by a position number instead.
    s->WriteString("Document Comment", "Document Comment PredefinedPositions1", "1");
    s->WriteString("Document Comment", "Document Comment Position1", "3");
    s->WriteString("Form Field", "FormField Count", "1");
    s->WriteString("Form Field", "FormField Type1", "70");
    s->WriteString("Form Field", "FormField Name1", "Total");
    s->WriteString("Form Field", "FormField Page1", "2");
    s->WriteString("Form Field", "FormField Left1", "96");
    s->WriteString("Form Field", "FormField Top1", "700");
    s->WriteString("Form Field", "FormField Right1", "300");
    s->WriteString("Form Field", "FormField Bottom1", "724");
    // No result is stored beside it, so the default becomes the field's value, 42.
    s->WriteString("Form Field", "FormField Default Text1", "42");
    // Inside the working folder and 13 bytes long, the size checked below. The next file lies
    // outside that folder, and neither its name nor its text may turn up in the PDF.
    qp::test::write_file(manager->WorkingFolder() / "saved-mail.txt", "from the mail");
    qp::test::write_file(root / "elsewhere.txt", "not the job's");
    s->WriteString("Outlook", "OutlookFileCount", "2");
    s->WriteString("Outlook", "OutlookFileName1", (manager->WorkingFolder() / "saved-mail.txt").string());
    s->WriteString("Outlook", "OutlookFileName2", (root / "elsewhere.txt").string());
  }

  std::string Run(bool from_addin) {
    WritePages(2);
    auto settings = Settings("PDF - Best Quality");
    // The numbers come out as names in the PDF: page mode 3 as /FullScreen and transition 13 as
    // /Dissolve. Hidden toolbars are stored the other way round, so false here becomes
    // /HideToolbar true.
    settings->SetPDFPageMode(3);
    settings->SetShowToolbars(false);
    settings->SetCenterWindow(true);
    settings->SetPDFPageTransitionEffect(13);
    // Expected twice in the file, as /Dur 4 on the page and as /D 4 inside the transition.
    settings->SetPDFPageTransitionDur(4);
    TtwPrinterPDFDocument doc;
    Arrange(doc, root / "out" / "job.pdf", std::move(settings));
    // Has to be set before Produce, which makes the file.
    doc.SetSourceFlags(false, from_addin, false);
    // EXPECT rather than ASSERT, because this function returns a value.
    EXPECT_TRUE(Produce(doc));
    return (root / "out" / "job.pdf").string();
  }
};

TEST_F(PrinterDocumentAddinTest, AddinJobCarriesEverything) {
  // Must come before Run, since the store is read while the job is produced.
  FillStore();
  const std::string pdf = Run(true);
  ASSERT_TRUE(QpdfClean(pdf));
  // Turns line ends into blanks and runs of blanks into one, so that a dictionary spread over
  // several lines matches a search text on one line.
  std::string qdf;
  for (const char ch : QdfText(pdf)) {
    const char b = (ch == '\r' || ch == '\n') ? ' ' : ch;
    if (b != ' ' || qdf.empty() || qdf.back() != ' ') qdf += b;
  }
  EXPECT_NE(qdf.find("/PageMode /FullScreen"), std::string::npos);
  // Relies on qpdf writing dictionary keys in sorted order, which puts /CenterWindow first. The
  // /Trans search below depends on it too.
  EXPECT_NE(qdf.find("/ViewerPreferences << /CenterWindow true"), std::string::npos) << qdf.substr(0, 600);
  EXPECT_NE(qdf.find("/HideToolbar true"), std::string::npos);
  EXPECT_NE(qdf.find("/Dur 4"), std::string::npos);
  EXPECT_NE(qdf.find("/Trans << /D 4 /S /Dissolve /Type /Trans >>"), std::string::npos);
  EXPECT_EQ(qdf.find("not the job's"), std::string::npos);
  // The consumed sections are emptied for the next job.
  EXPECT_EQ(manager->AddinHyperlinks().Count(), 0);
  EXPECT_EQ(manager->AddinNotes().Count(), 0);
  EXPECT_EQ(manager->AddinBookmarks().Count(), 0);
  if (PdfjsMissing().empty()) {
    // Pages count from 0 here and from 1 in poppler's output, so the field on page 2 is "page":1
    // here and "page": 2 there.
    const std::string js = Pdfjs(pdf).output;
    for (const char* s : {R"j({"title":"Chapter","depth":0)j", R"j({"title":"Section","depth":1)j",
                          R"j({"title":"Appendix","depth":0)j", R"j("url":"https://example.org/job")j",
                          R"j("contents":"Reviewed")j", R"j("Total":[{"type":"text","value":"42","page":1)j",
                          R"j("file":{"filename":"saved-mail.txt","size":13})j"})
      EXPECT_NE(js.find(s), std::string::npos) << s << "\n" << js;
    EXPECT_EQ(js.find("Beyond the job"), std::string::npos);
    EXPECT_EQ(js.find("elsewhere"), std::string::npos);
  }
  if (PopplerMissing().empty()) {
    const std::string p = Poppler(pdf).output;
    EXPECT_NE(p.find(R"j({"depth": 1, "title": "Section", "action": "GoTo"})j"), std::string::npos) << p;
    EXPECT_NE(p.find(R"j({"page": 2, "name": "Total", "type": "text", "text": "42")j"), std::string::npos) << p;
  }
}

// The store and its files are the same as for the add-in job; only the flag differs.
TEST_F(PrinterDocumentAddinTest, OrdinaryJobIgnoresLeftoverOutlookFiles) {
  FillStore();
  const std::string pdf = Run(false);
  ASSERT_TRUE(QpdfClean(pdf));
  const std::string qdf = QdfText(pdf);
  EXPECT_EQ(qdf.find("/FileAttachment"), std::string::npos);
  // Searching for the file's text works because the QDF form holds streams uncompressed.
  EXPECT_EQ(qdf.find("from the mail"), std::string::npos);
  EXPECT_EQ(qdf.find("/Subtype /Link"), std::string::npos);  // no add-in links either
  // After the job the list is emptied and the file stays (it is not ours).
  CleanUpOutlookFiles(manager->Outlook(), manager->WorkingFolder(), false);
  EXPECT_EQ(manager->Outlook().FileCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(manager->WorkingFolder() / "saved-mail.txt"));
}

// Tests the check alone; nothing is deleted here.
TEST(OutlookCleanUp, OnlyFilesOfTheJobFolderAreDeleted) {
  qp::test::TempDir dir;
  std::filesystem::create_directories(dir / "job");
  qp::test::write_file(dir / "job" / "a.txt", "a");
  qp::test::write_file(dir / "outside.txt", "b");
  // The link's own path lies in the job folder but its target does not. Comparing plain paths
  // would accept it, so the check has to resolve links, and ".." as well.
  std::filesystem::create_symlink(dir / "outside.txt", dir / "job" / "link.txt");
  EXPECT_TRUE(IsJobFile(dir / "job" / "a.txt", dir / "job"));
  EXPECT_FALSE(IsJobFile(dir / "job" / "link.txt", dir / "job"));           // points outside
  EXPECT_FALSE(IsJobFile(dir / "job" / ".." / "outside.txt", dir / "job"));  // climbs out
  EXPECT_FALSE(IsJobFile(dir / "job", dir / "job"));                          // not a file
  // A file that does not exist is answered with false, not with an exception.
  EXPECT_FALSE(IsJobFile(dir / "job" / "missing.txt", dir / "job"));
}

}  // namespace
}  // namespace qp::frontend::documents_test

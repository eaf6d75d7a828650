// Whole jobs through the controller: the PDF written (checked with qpdf,
// pdfinfo and pdftotext), the messages, and the clean-up on failure paths.
#include "frontend/twHandOver.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/ipc/listener.hpp"
#include "platform/ipc/shared_memory.hpp"
#include "tests/frontend/twDriverIntf_support.hpp"

namespace qp::frontend::test {
namespace {

using platform::ipc::Listener;
using platform::ipc::SharedMemory;

// Collects messages in order of arrival until there is a pause. The first may take 500 ms, as the
// job's messages may still be on their way; later ones get 100 ms each, so a longer gap ends the
// list early. With no message at all the result is empty after half a second.
std::vector<platform::ipc::Message> drain(Listener& l) {
  std::vector<platform::ipc::Message> out;
  while (auto m = l.wait(std::chrono::milliseconds(out.empty() ? 500 : 100))) out.push_back(*m);
  return out;
}

// Keeps order and duplicates, because the tests both count names and look at the last ones.
std::vector<std::string> names_of(const std::vector<platform::ipc::Message>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.name);
  return out;
}

// The job-status block of the driver, in the tests' namespace.
class StatusBlock {
 public:
  // The tests create this block before the controller, and as locals are destroyed in reverse
  // order it also outlives it. The destructor unlinks the name so that the next test does not find
  // an old value.
  StatusBlock() : block_(SharedMemory::create_or_open("QUILLPRESS_MAPSTATUSFILE", 4)) {}
  ~StatusBlock() { SharedMemory::unlink("QUILLPRESS_MAPSTATUSFILE"); }
  int first() const { return static_cast<int>(block_.bytes()[0]); }

 private:
  SharedMemory block_;
};

class TwDriverIntfJob : public JobTest {};

// Follows a good job from start to end. The PDF is read by outside tools, so the checks do not
// depend on the project's own reader.
TEST_F(TwDriverIntfJob, ThreePagesBecomeOnePdfAndNothingIsLeftBehind) {
  StatusBlock status;
  Listener listener;
  auto ctl = Controller();
  ASSERT_TRUE(Begin(*ctl)) << messages.str();
  Page(*ctl, u"Alpha page");
  Page(*ctl, u"Bravo page");
  Page(*ctl, u"Charlie page");
  ASSERT_TRUE(ctl->EndDocument()) << messages.str();
  const fs::path pdf = out / "Result.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_NE(run_tool("qpdf --check '" + pdf.string() + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  const std::string info = run_tool("pdfinfo '" + pdf.string() + "'");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  // "Pages:" is 6 characters long, so adding 6 moves past it; atoi then skips the blanks and reads
  // the number up to the first non-digit.
  EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 3) << info;
  const std::string text = run_tool("pdftotext '" + pdf.string() + "' -");
  for (const char* word : {"Alpha page", "Bravo page", "Charlie page"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  EXPECT_TRUE(files_under(TempFolder()).empty());
  EXPECT_EQ(status.first(), 1);

  const auto names = names_of(drain(listener));
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_PRINTPAGE"), 3);
  // Has to stop the test when it fails: with fewer than two names, size() - 2 below would wrap
  // round to a huge index.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "QUILLPRESS_BEFOREENDDOC");
  EXPECT_EQ(names.back(), "QUILLPRESS_ENDDOC");
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_ABORT"), 0);
}

// The text is handed over as glyph numbers instead of characters. pdftotext can find the words
// only if the PDF leads from those glyphs back to Unicode.
TEST_F(TwDriverIntfJob, GlyphIndexTextIsSearchableInThePdf) {
  auto ctl = Controller();
  ASSERT_TRUE(Begin(*ctl));
  ctl->StartPage();
  ctl->SetFont(u"Times New Roman", 0, 0, 0xFFFFFF, 60);
  platform::fonts::FontRequest r;
  // This must be the face passed to SetFont above, since glyph numbers belong to one font; numbers
  // from another face would stand for other characters.
  r.face_name = "Times New Roman";
  r.height = -60;
  auto font = platform::fonts::FontCatalog::system().create_font(r.normalized());
  auto ids = font->glyph_indices(u"Glyphs; searchable");
  // Each glyph number takes the place of one UTF-16 unit, and the last argument of TextOut, true
  // here, marks the string as glyph numbers.
  std::u16string glyphs(ids.begin(), ids.end());
  ctl->TextOut(300, 300, 0, 0, glyphs.c_str(), nullptr, 0, static_cast<std::int32_t>(glyphs.size()), true);
  ASSERT_TRUE(ctl->EndDocument()) << messages.str();
  const std::string text = run_tool("pdftotext '" + (out / "Result.pdf").string() + "' -");
  EXPECT_NE(text.find("Glyphs; searchable"), std::string::npos) << text;
}

// Removing a page file makes the rendering fail after the pages were accepted. The old result must
// survive, so a new file may replace it only once it is complete.
TEST_F(TwDriverIntfJob, AFailedRenderingKeepsTheOldFileAndCleansUp) {
  StatusBlock status;
  qp::test::write_file(out / "Result.pdf", "the previous result");
  Listener listener;
  auto ctl = Controller();
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"one");
  Page(*ctl, u"two");
  // The first page file disappears before the document is rendered.
  fs::remove(ctl->PageFolder() / "Qpress1.gmf");
  EXPECT_FALSE(ctl->EndDocument());
  EXPECT_EQ(qp::test::read_file(out / "Result.pdf"), "the previous result");
  EXPECT_EQ(files_under(out).size(), 1u);
  EXPECT_TRUE(files_under(TempFolder()).empty());
  // The byte is 1 here just as after a good job, so it does not tell success from failure.
  EXPECT_EQ(status.first(), 1);
  const auto names = names_of(drain(listener));
  // Exactly one abort and no end message: a listener gets a single outcome for the job.
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_ABORT"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_ENDDOC"), 0);
  EXPECT_NE(messages.str().find("Tarnwell Quillpress"), std::string::npos);
  // The controller takes the next job as usual.
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"again");
  EXPECT_TRUE(ctl->EndDocument()) << messages.str();
}

// The file is planted between the two Page calls because page 1 is not yet saved when the first
// returns, and its folder is known only after Begin. The job must fail at the end and leave no
// PDF.
TEST_F(TwDriverIntfJob, APageThatCannotBeSavedFailsTheJob) {
  Listener listener;
  auto ctl = Controller();
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"one");
  // Something already sits where page 1 must go: it is never written through.
  qp::test::write_file(ctl->PageFolder() / "Qpress1.gmf", "planted");
  Page(*ctl, u"two");
  EXPECT_FALSE(ctl->EndDocument());
  EXPECT_FALSE(fs::exists(out / "Result.pdf"));
  EXPECT_TRUE(files_under(TempFolder()).empty());
  const auto names = names_of(drain(listener));
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_ABORT"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_ENDDOC"), 0);
}

TEST_F(TwDriverIntfJob, AnOutputFolderThatIsAFileFailsTheJob) {
  StatusBlock status;
  qp::test::write_file(tmp / "not-a-folder", "x");
  // The folder the user chose (through the hand-over) cannot take the file.
  TtwHandOverLock lock(root);
  TtwShellRequest r;
  r.OutputFolder = (tmp / "not-a-folder").string();
  r.OutputFileName = "out.pdf";
  lock.PublishShell(r);
  auto ctl = Controller();
  // The refusal may come at the start or at the end of the job. Both are accepted; what counts is
  // that the file in the way is unchanged and the temporary folder is empty.
  const bool started = Begin(*ctl);
  if (started) {
    Page(*ctl, u"one");
    EXPECT_FALSE(ctl->EndDocument());
  }
  EXPECT_EQ(qp::test::read_file(tmp / "not-a-folder"), "x");
  EXPECT_TRUE(files_under(TempFolder()).empty());
  EXPECT_EQ(status.first(), 1);
}

TEST_F(TwDriverIntfJob, CallsOutOfOrderDoNoHarm) {
  auto ctl = Controller();
  // Nothing begun.
  EXPECT_EQ(ctl->StartDocument(), 0);
  // Drawing before a document has begun must be ignored without creating a page, so PageCount
  // stays 0 below.
  ctl->StartPage();
  ctl->TextOut(0, 0, 0, 0, u"x", nullptr, 0, 1, false);
  ctl->FillRect(0, 0, 1, 1, 0, 0, true);
  EXPECT_FALSE(ctl->EndDocument());
  EXPECT_EQ(ctl->PageCount(), 0);
  // A document begun twice: the first one's pages are dropped.
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"first");
  // Taken before the second Begin, after which PageFolder no longer gives the folder of the
  // dropped job.
  const fs::path first_folder = ctl->PageFolder();
  ASSERT_TRUE(Begin(*ctl));
  EXPECT_FALSE(fs::exists(first_folder));
  EXPECT_EQ(ctl->PageCount(), 0);
  Page(*ctl, u"second");
  EXPECT_TRUE(ctl->EndDocument());
  // The first call closed the job, so a second one finds nothing to end and returns false.
  EXPECT_FALSE(ctl->EndDocument());
  // Destroyed in the middle of a job: its pages go with it.
  ASSERT_TRUE(Begin(*ctl));
  Page(*ctl, u"third");
  ctl->StartPage();
  // Destroys the controller while a page is still open, so the clean-up has to come from its
  // destructor and not from EndDocument.
  ctl.reset();
  EXPECT_TRUE(files_under(TempFolder()).empty());
}

TEST_F(TwDriverIntfJob, AnEmptyDocumentEndsWithoutLeftovers) {
  auto ctl = Controller();
  ASSERT_TRUE(Begin(*ctl));
  // The result is not checked: a job without pages may succeed or fail, as long as no temporary
  // files stay.
  ctl->EndDocument();
  EXPECT_TRUE(files_under(TempFolder()).empty());
}

}  // namespace
}  // namespace qp::frontend::test

// An existing output file: replace, numbered names, the merge options on a
// file that does not load (kept, with the new file beside it), and failures
// that must leave the old file alone. Merges into real PDFs:
// twPrinterDocument_Merge_test.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include "pdf/twCustomPDFEngine.hpp"
#include "tests/frontend/twPrinterDocument_support.hpp"

namespace qp::frontend::documents_test {
namespace {

namespace fs = std::filesystem;
using qp::test::read_file;
using qp::test::write_file;

// Has a PDF header line but no objects, so the merge options cannot load it and must fall back to
// a new name. It doubles as a marker: a file that still reads back as this text was not written by
// the job.
constexpr const char* kOldContent = "%PDF-1.4 the user's earlier file\n";

struct ExistsCase {
  const char* name;
  std::vector<std::string> existing;  // files in the output folder before the job
  // As the table uses them, 0 replaces, 1 adds a number, 2 inserts before, 3 appends and 5 inserts
  // at a page; 4 stands for an unknown value and is expected to number like 1.
  std::int32_t option;
  const char* expected;  // file written
  bool note;             // a note that the existing file could not take the new pages
};

class FileExists : public DocumentTest, public ::testing::WithParamInterface<ExistsCase> {};

TEST_P(FileExists, WritesTheRightFileAndKeepsTheOthers) {
  const auto& c = GetParam();
  WritePages(1);
  for (const auto& name : c.existing) write_file(root / "out" / name, kOldContent);
  ASSERT_TRUE(Produce(root / "out" / "Report.pdf", "[PDF - Best Quality]",
                      TtwFileExistsOptions{c.option, 1, 0}));
  EXPECT_EQ(written, root / "out" / c.expected);
  EXPECT_TRUE(QpdfClean(root / "out" / c.expected));
  for (const auto& name : c.existing) {
    // The replaced file is meant to change, so it is left out of the byte comparison.
    if (name == c.expected) continue;
    EXPECT_EQ(read_file(root / "out" / name), kOldContent) << name;
  }
  // Two booleans are compared, so a note that appears without cause fails the case just as a
  // missing one does.
  EXPECT_EQ(notes.str().find("could not be added") != std::string::npos, c.note) << notes.str();
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "out")) ++files;
  const bool replaced = std::find(c.existing.begin(), c.existing.end(), c.expected) !=
                        c.existing.end();
  // The job adds one file unless the expected name was already there: Replace starts with 1 file
  // and ends with 1, NumberSkipsTaken starts with 2 and ends with 3. A leftover temporary file
  // would push the count up.
  EXPECT_EQ(files, c.existing.size() + (replaced ? 0 : 1));  // nothing else left behind
}

// Numbering takes the lowest free number, not the highest plus one: with Report-100.pdf present
// the result is still Report-1.pdf. It starts only when the plain name is taken, so an existing
// Report-1.pdf alone leaves Report.pdf as the result.
INSTANTIATE_TEST_SUITE_P(
    Table, FileExists,
    ::testing::Values(
        ExistsCase{"NewFile", {}, 0, "Report.pdf", false},
        ExistsCase{"Replace", {"Report.pdf"}, 0, "Report.pdf", false},
        ExistsCase{"NumberFirstFree", {"Report.pdf"}, 1, "Report-1.pdf", false},
        ExistsCase{"NumberSkipsTaken", {"Report.pdf", "Report-1.pdf"}, 1, "Report-2.pdf", false},
        ExistsCase{"NumberWithoutExisting", {"Report-1.pdf"}, 1, "Report.pdf", false},
        ExistsCase{"NumberAfterHundred", {"Report.pdf", "Report-100.pdf"}, 1, "Report-1.pdf",
                   false},
        // The existing "PDF" is damaged beyond repair: it stays, the new file is numbered.
        ExistsCase{"InsertBeforeIntoUnreadableKeepsBoth", {"Report.pdf"}, 2, "Report-1.pdf", true},
        ExistsCase{"AppendToUnreadableKeepsBoth", {"Report.pdf"}, 3, "Report-1.pdf", true},
        ExistsCase{"AppendWithoutTarget", {}, 3, "Report.pdf", false},
        ExistsCase{"InsertAtPageIntoUnreadableKeepsBoth", {"Report.pdf"}, 5, "Report-1.pdf", true},
        ExistsCase{"UnknownOptionNumbers", {"Report.pdf"}, 4, "Report-1.pdf", false},
        ExistsCase{"TempNameUntouched", {"Report.pdf", "ReportTemp.pdf"}, 3, "Report-1.pdf", true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(DocumentTest, NumberingGoesOnPastAHundred) {
  WritePages(1);
  write_file(root / "out" / "Report.pdf", kOldContent);
  // Fills the numbers 1 to 100 without a gap, so the first free one has three digits; a search
  // that gave up at 100 would fail here.
  for (int n = 1; n <= 100; ++n)
    write_file(root / "out" / ("Report-" + std::to_string(n) + ".pdf"), kOldContent);
  ASSERT_TRUE(Produce(root / "out" / "Report.pdf", "[PDF - Best Quality]", {1, 1, 0}));
  EXPECT_EQ(written, root / "out" / "Report-101.pdf");
  EXPECT_EQ(read_file(root / "out" / "Report-100.pdf"), kOldContent);
}

// ---- failures keep the existing file --------------------------------------------------

class FailingEndEngine : public TtwCustomPDFEngine {
 protected:
  // The base call runs first, so the error strikes once the engine has done its own ending work,
  // the latest point at which the engine can fail.
  void DoEndDoc() override {
    TtwCustomPDFEngine::DoEndDoc();
    throw platform::PlatformError("No space left on device");
  }
};

class FailingDocument : public TtwPrinterPDFDocument {
 protected:
  // The document obtains its engine through this virtual call, which lets the test swap in the
  // failing one and leave the rest of the job unchanged.
  std::unique_ptr<TtwCustomPDFEngine> CreateEngine() override {
    return std::make_unique<FailingEndEngine>();
  }
};

enum class Fault { EngineEnd, MissingPage, DamagedPage, Cancel };

struct FailCase {
  const char* name;
  Fault fault;
  std::int32_t option;
};

class FailedJob : public DocumentTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedJob, LeavesTheExistingFileAndPostsAbort) {
  const auto& c = GetParam();
  WritePages(3);
  // Page 2 of 3 is spoilt, so the fault lies in the middle of the job, after a page that can be
  // rendered.
  if (c.fault == Fault::MissingPage) fs::remove(root / "pages" / "Qpress2.gmf");
  if (c.fault == Fault::DamagedPage) write_file(root / "pages" / "Qpress2.gmf", "not a metafile");
  write_file(root / "out" / "Report.pdf", kOldContent);
  std::unique_ptr<TtwPrinterPDFDocument> doc = c.fault == Fault::EngineEnd
                                                   ? std::make_unique<FailingDocument>()
                                                   : std::make_unique<TtwPrinterPDFDocument>();
  Arrange(*doc, root / "out" / "Report.pdf", Settings("[PDF - Best Quality]"), {c.option, 1, 0});
  // The job is driven step by step, in the order begin, prepare, configure, render, finish, so
  // that a cancel can be placed between rendering and finishing.
  ASSERT_TRUE(doc->BeginOutput());
  doc->PrepareEngine();
  doc->ConfigureEngine();
  // An exception from rendering is swallowed on purpose: the job must still go through
  // FinishOutput, and it is that call's false result, not the exception, that the test judges.
  try {
    doc->RenderPages();
  } catch (const std::exception&) {
  }
  if (c.fault == Fault::Cancel) doc->CancelOutput();
  EXPECT_FALSE(doc->FinishOutput());
  EXPECT_FALSE(doc->ErrorMessage().empty());
  EXPECT_TRUE(doc->GeneratedFiles().empty());
  ASSERT_FALSE(posted.empty());
  // The abort message has to be the last one posted, and the count below rules out an end message
  // anywhere before it, so a listener cannot take the job for a finished one.
  EXPECT_EQ(posted.back().name, "QUILLPRESS_ABORT");
  const auto names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLPRESS_ENDDOC"), 0);
  EXPECT_EQ(read_file(root / "out" / "Report.pdf"), kOldContent);
  std::vector<std::string> left;
  // The path converts to std::string implicitly, which works where native paths are narrow
  // strings, as on POSIX systems.
  for (const auto& e : fs::directory_iterator(root / "out")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"Report.pdf"});  // no partial file, no reserved name
}

// The cases with option 1 matter for clean-up: Report.pdf exists, so the job would write to
// Report-1.pdf, and that name must be gone after the failure too.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedJob,
    ::testing::Values(FailCase{"EngineEndReplace", Fault::EngineEnd, 0},
                      FailCase{"EngineEndNumbered", Fault::EngineEnd, 1},
                      FailCase{"MissingPage", Fault::MissingPage, 0},
                      FailCase{"DamagedPage", Fault::DamagedPage, 0},
                      FailCase{"CancelReplace", Fault::Cancel, 0},
                      FailCase{"CancelNumbered", Fault::Cancel, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct FolderCase {
  const char* name;
  const char* output;  // relative to the data root
  bool read_only_folder;
  bool read_only_file;
  bool folder_in_the_way = false;
};

class UnwritableOutput : public DocumentTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnwritableOutput, IsRefusedWithTheMessage) {
  const auto& c = GetParam();
  // The superuser can write despite the permission bits, so these cases would not fail as
  // expected. The missing folder and the folder in the way do not depend on permissions and run
  // for any user.
  if ((c.read_only_folder || c.read_only_file) && ::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  WritePages(1);
  const fs::path out = root / c.output;
  if (c.read_only_file) {
    write_file(out, kOldContent);
    fs::permissions(out, fs::perms::owner_read);
  }
  if (c.folder_in_the_way) fs::create_directory(out);
  // Read and execute without write still lets the folder be listed and entered, but no entry can
  // be created. This has to follow the set-up steps above, which may create entries in it
  // themselves.
  if (c.read_only_folder) fs::permissions(root / "out", fs::perms::owner_read | fs::perms::owner_exec);
  TtwPrinterPDFDocument doc;
  Arrange(doc, out, Settings("[PDF - Best Quality]"));
  // The refusal must come from the first step, before an engine is prepared or a page is rendered.
  EXPECT_FALSE(doc.BeginOutput());
  // Write access is given back before the checks, so the folder can be emptied afterwards whatever
  // they find.
  fs::permissions(root / "out", fs::perms::owner_all);
  EXPECT_NE(boxes.str().find(kFileCouldNotBeCreated), std::string::npos) << boxes.str();
  EXPECT_NE(doc.ErrorMessage().find("could not be created"), std::string::npos);
  if (c.read_only_file) {
    EXPECT_EQ(read_file(out), kOldContent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableOutput,
    ::testing::Values(FolderCase{"MissingFolder", "nowhere/Report.pdf", false, false},
                      FolderCase{"ReadOnlyFolder", "out/Report.pdf", true, false},
                      FolderCase{"ReadOnlyFile", "out/Report.pdf", false, true},
                      FolderCase{"FolderInTheWay", "out/Report.pdf", false, false, true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace qp::frontend::documents_test

// quillpress merge and quillpress pdf info: joining files, options, errors
// and exit codes; results checked with qpdf and pdftotext.
#include <gtest/gtest.h>

#include "tests/pdfreader/pdf_builder.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::cli {
namespace {

using pdfreader_test::PdfBuilder;
using pdfreader_test::Quote;
using pdfreader_test::RunTool;
using qp::test::run_quillpress;
using qp::test::write_file;

// Gives each test a folder with a.pdf of three pages and b.pdf of two. The page counts expected in
// the tests follow from these numbers, so changing them here means changing them there.
class Merge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunTool("qpdf --version").status != 0) GTEST_SKIP() << "qpdf missing";
    write_file(tmp / "a.pdf", PdfBuilder::Simple(3).Build());
    auto b = PdfBuilder::Simple(2);
    // Replaces the content of b's two pages, so that its text cannot be mistaken for a page of
    // a.pdf after a merge.
    b.Objects[11] = "<< /Length 30 >>\nstream\nBT /F1 12 Tf (B one) Tj ET  \nendstream";
    b.Objects[13] = "<< /Length 30 >>\nstream\nBT /F1 12 Tf (B two) Tj ET  \nendstream";
    write_file(tmp / "b.pdf", b.Build());
  }
  // The first and last page are the same, which limits the text to one page, counted from 1. The
  // final dash sends it to standard output.
  std::string Text(const std::string& file, int page) {
    return RunTool("pdftotext -q -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   Quote(tmp / file) + " -").output;
  }
  qp::test::TempDir tmp;
};

TEST_F(Merge, JoinsInOrderAndInsertsAtAPage) {
  // The last path is the output, those before it are inputs. Pages 1 to 3 come from a.pdf, so page
  // 4 must be the first page of b.pdf.
  auto r = run_quillpress(tmp, "merge", {(tmp / "a.pdf").string(), (tmp / "b.pdf").string(), (tmp / "out.pdf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RunTool("qpdf --check " + Quote(tmp / "out.pdf")).status, 0);
  EXPECT_EQ(RunTool("qpdf --show-npages " + Quote(tmp / "out.pdf")).output, "5\n");
  EXPECT_NE(Text("out.pdf", 4).find("B one"), std::string::npos);

  // Takes only page 2 of b.pdf and puts it after page 1 of a.pdf. That makes 3 + 1 = 4 pages: "B
  // two" is now page 2, and the old page 2 of a.pdf has moved to 3.
  r = run_quillpress(tmp, "merge", {"--insert-at", "1", "--pages", "2", (tmp / "a.pdf").string(),
                                    (tmp / "b.pdf").string(), (tmp / "ins.pdf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RunTool("qpdf --show-npages " + Quote(tmp / "ins.pdf")).output, "4\n");
  EXPECT_NE(Text("ins.pdf", 2).find("B two"), std::string::npos);
  EXPECT_NE(Text("ins.pdf", 3).find("Page 2"), std::string::npos);
}

TEST_F(Merge, OutputMayBeAnInput) {
  // The 5 pages show that a.pdf was read in full before its place was taken by the result.
  const auto r = run_quillpress(tmp, "merge", {(tmp / "a.pdf").string(), (tmp / "b.pdf").string(), (tmp / "a.pdf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RunTool("qpdf --show-npages " + Quote(tmp / "a.pdf")).output, "5\n");
}

TEST_F(Merge, AFailedWriteLeavesTheTargetAlone) {
  // The output is one of the inputs, and the disk "fills" while it is written.
  const std::string before = qp::test::read_file(tmp / "a.pdf");
  // bash counts this limit in blocks of 1024 bytes, so no file the program writes can grow beyond
  // that. exec puts the program in the shell's place, under the same limit and with its own exit
  // status.
  const auto r = RunTool("bash -c 'ulimit -f 1; exec " + qp::test::quillpress().string() + " merge " +
                         (tmp / "a.pdf").string() + " " + (tmp / "b.pdf").string() + " " + (tmp / "a.pdf").string() +
                         "'");
  EXPECT_NE(r.status, 0);
  // Compares the whole content, so a shortened or half-written file is noticed as well as a
  // missing one.
  EXPECT_EQ(qp::test::read_file(tmp / "a.pdf"), before);
}

struct BadCase {
  const char* name;
  std::vector<std::string> args;  // "@x" is tmp/x
  int code;
  const char* message;
};

// Deriving from Merge gives each case its own a.pdf and b.pdf, and the same skip when qpdf is
// missing.
class MergeErrors : public Merge, public ::testing::WithParamInterface<BadCase> {};

TEST_P(MergeErrors, ExitCodeAndMessage) {
  const auto& c = GetParam();
  std::vector<std::string> args;
  // The table is built before any fixture exists and cannot know the folder, so "@a.pdf" becomes a
  // path in tmp only here. Arguments without the mark, such as "--pages", pass unchanged.
  for (const auto& a : c.args) args.push_back(a.rfind('@', 0) == 0 ? (tmp / a.substr(1)).string() : a);
  write_file(tmp / "junk.pdf", "not a pdf at all");
  const auto r = run_quillpress(tmp, "merge", args);
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(tmp / "out.pdf"));
}

// Code 2 marks arguments that cannot be carried out, such as inserting at 9 when a.pdf has 3
// pages; code 1 marks an input that is absent or no PDF. The lambda makes the name part of the
// test's name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeErrors,
    ::testing::Values(BadCase{"NoOutput", {"@a.pdf"}, 2, "at least one input"},
                      BadCase{"OutputNotPdf", {"@a.pdf", "@out.txt"}, 2, "must be a .pdf"},
                      BadCase{"UnknownOption", {"--frobnicate", "@a.pdf", "@out.pdf"}, 2, "unknown option"},
                      BadCase{"InsertBeyondEnd", {"--insert-at", "9", "@a.pdf", "@b.pdf", "@out.pdf"}, 2, "beyond"},
                      BadCase{"BadRange", {"--pages", "2-1", "@a.pdf", "@b.pdf", "@out.pdf"}, 2, "Invalid page range"},
                      BadCase{"MissingInput", {"@a.pdf", "@nothere.pdf", "@out.pdf"}, 1, "nothere.pdf"},
                      BadCase{"NotAPdf", {"@a.pdf", "@junk.pdf", "@out.pdf"}, 1, "Invalid PDF Header"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Merge, EncryptedInputsAndInfo) {
  // qpdf takes the user password, the owner password and the key length in this order: u opens the
  // file, o also gives the owner's rights, and printing is forbidden.
  RunTool("qpdf " + Quote(tmp / "a.pdf") + " --encrypt u o 256 --print=none -- " + Quote(tmp / "enc.pdf"));
  auto r = run_quillpress(tmp, "pdf", {"info", (tmp / "enc.pdf").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("needs a password"), std::string::npos) << r.err;
  r = run_quillpress(tmp, "pdf", {"info", (tmp / "enc.pdf").string(), "--password", "u"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Pages: 3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Encrypted: AES-256 (V 5, R 6)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Opened with: user password"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("print,"), std::string::npos) << "printing is not allowed: " << r.out;
  // One password for all inputs (a plain input ignores it); the result keeps
  // the first input's encryption, so its passwords still open it.
  r = run_quillpress(tmp, "merge", {"--password", "o", (tmp / "enc.pdf").string(), (tmp / "b.pdf").string(),
                                    (tmp / "out.pdf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RunTool("qpdf --show-npages --password=u " + Quote(tmp / "out.pdf")).output, "5\n");
  EXPECT_EQ(RunTool("qpdf --check " + Quote(tmp / "out.pdf")).status, 2) << "still needs a password";
  // The user password opens the file but does not carry the right to drop its encryption. One
  // input is enough here, as the last path is the output.
  r = run_quillpress(tmp, "merge", {"--encryption", "none", "--password", "u", (tmp / "enc.pdf").string(),
                                    (tmp / "plain.pdf").string()});
  EXPECT_EQ(r.code, 1) << "removing the encryption needs the owner password";
  EXPECT_NE(r.err.find("owner password"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qp::cli

// `quillpress print` end to end: the PDF it writes, checked with qpdf,
// pdfinfo and pdftotext; the store after the job; the refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli/print_job.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "tests/cli/print_support.hpp"

namespace {

using namespace qp::test;

// Three one-page inputs go in as a, b, c, and the test follows them through exit code, console
// message, PDF structure, text order and what remains on disk.
TEST_F(PrintTest, ThreeFilesMakeAThreePagePdfAndLeaveNothingBehind) {
  const auto a = write_page(tmp_ / "a.emf", text_page(u"Alpha page"));
  const auto b = write_page(tmp_ / "b.emf", text_page(u"Bravo page"));
  const auto c = write_page(tmp_ / "c.emf", text_page(u"Charlie page"));
  const auto out = tmp_ / "out.pdf";
  const auto r = print({"--no-ui", "--output", out.string(), a.string(), b.string(), c.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("printed 3 pages to " + out.string()), std::string::npos) << r.out;

  // Starts at -1 because tool_output leaves the status untouched when the command cannot be
  // started, and that must not pass for exit code 0.
  int status = -1;
  tool_output("qpdf --check " + q(out) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "qpdf --check";
  EXPECT_EQ(pdf_pages(out), 3);
  const std::string text = tool_output("pdftotext -layout " + q(out) + " -");
  const auto pa = text.find("Alpha page"), pb = text.find("Bravo page"), pc = text.find("Charlie page");
  // These have to stop the test before the order is compared: npos is the largest size_t, so with
  // "Charlie page" missing, pb < pc would still hold.
  ASSERT_NE(pa, std::string::npos) << text;
  ASSERT_NE(pb, std::string::npos) << text;
  ASSERT_NE(pc, std::string::npos) << text;
  EXPECT_LT(pa, pb);
  EXPECT_LT(pb, pc);

  // Looks for .gmf files under the data root and the private TMPDIR, both of which SetUp creates
  // for this test alone.
  EXPECT_TRUE(leftover_page_files().empty());
  // A second manager opened on the data root that SetUp hands to the command through
  // QUILLPRESS_DATA_DIR, so the flags below are read from what the finished job left in the store.
  qp::profiles::TtwProfileManager store(root());
  EXPECT_FALSE(store.twPS());
  EXPECT_FALSE(store.twPD());
  EXPECT_FALSE(store.twPP());
  EXPECT_FALSE(store.WithDesigner());
  EXPECT_FALSE(store.WithProfile());
  EXPECT_EQ(store.FileExistsOpt(), 0);
}

// The page holds glyph ids and no characters, so pdftotext can find the word only if the PDF maps
// its glyphs back to text.
TEST_F(PrintTest, GlyphIndexTextIsSearchable) {
  // Same face and height as the font text_page selects, so that the ids and advances taken here
  // fit the page they are written to.
  auto font = qp::platform::fonts::FontCatalog::system().create_font({"Arial", -32});
  ASSERT_TRUE(font);
  const std::u16string word = u"Quillpress";
  const auto ids = font->glyph_indices(word);
  // The page needs one real glyph per character: a different count would break the pairing with
  // the word, and glyph 0 is the font's missing-glyph box, which carries no letter.
  ASSERT_EQ(ids.size(), word.size());
  ASSERT_TRUE(std::none_of(ids.begin(), ids.end(), [](auto g) { return g == 0; }));
  // One advance per id, in the same order, since text_page passes both lists to a single text
  // record.
  std::vector<std::int32_t> advances;
  for (auto g : ids) advances.push_back(font->glyph_advance(g));
  const auto page = write_page(tmp_ / "glyphs.emf", text_page(u"", ids, advances));
  const auto out = tmp_ / "glyphs.pdf";
  const auto r = print({"--no-ui", "--output", out.string(), page.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = tool_output("pdftotext " + q(out) + " -");
  EXPECT_NE(text.find("Quillpress"), std::string::npos) << text;
}

TEST_F(PrintTest, RefusalsAndBadInput) {
  write_file(tmp_ / "notes.txt", "just some text, no metafile at all");
  // A regular file used as the parent of out.pdf in a row below, so creating the output folder has
  // to fail.
  write_file(tmp_ / "blocker", "a file where a folder should be");
  // A directory that already bears the output's name: the path exists but cannot be written as a
  // file, so the failure comes only when the document starts.
  fs::create_directories(tmp_ / "taken.pdf");
  const auto good = write_page(tmp_ / "good.emf", text_page(u"Good"));
  // In these rows code 2 stands for a command line that is wrong in itself, and code 1 for a
  // well-formed one whose input or output fails.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "no input files"},
      {{"--bogus", good.string()}, 2, "unknown option --bogus"},
      {{"--output"}, 2, "--output needs a file"},
      {{"--no-ui", (tmp_ / "missing.emf").string()}, 1, "cannot be read"},
      {{"--no-ui", (tmp_ / "notes.txt").string()}, 1, "not an EMF, WMF, spool or PDF file"},
      {{"--no-ui", "--output", (tmp_ / "blocker" / "out.pdf").string(), good.string()}, 1,
       "cannot create the folder"},
      {{"--no-ui", "--output", (tmp_ / "taken.pdf").string(), good.string()}, 1,
       "the library refused the job when the document started"},
      {{"--profile", "[PDF - Text Only]", "--output", (tmp_ / "o.pdf").string(), good.string()}, 2,
       "cannot be combined"},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const auto& c : cases) {
    const auto r = print(c.args);
    EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(leftover_page_files().empty());
}

// --profile alone: the job takes that profile (here one that encrypts), and
// its save options choose where the file goes.
TEST_F(PrintTest, AChosenProfileRulesTheJob) {
  const auto good = write_page(tmp_ / "good.emf", text_page(u"Good"));
  const auto r = print({"--no-ui", "--profile", "[PDF - View Only Permissions but Without Password]",
                        good.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The path is whatever follows the first " to " of the message, four characters on. Output
  // ending in " to /x/y.pdf\n" gives "/x/y.pdf" once the line end is stripped, without which the
  // exists check would fail.
  const auto at = r.out.find(" to ");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string written = r.out.substr(at + 4);
  while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) written.pop_back();
  ASSERT_TRUE(fs::exists(written)) << written;
  // For an encrypted file qpdf prints the revision of the security handler as "R = n"; for a plain
  // one it prints no such line.
  const std::string shown = tool_output("qpdf --show-encryption " + q(written) + " 2>&1");
  EXPECT_NE(shown.find("R = "), std::string::npos) << shown;
  // The next job without --profile is an ordinary print again.
  const auto next = print({"--no-ui", good.string()});
  ASSERT_EQ(next.code, 0) << next.err;
  EXPECT_TRUE(leftover_page_files().empty());
}

TEST_F(PrintTest, AFileThatFailsHalfWayKeepsTheExistingOutput) {
  // The good file is passed first, so the job already has a valid page when the broken one stops
  // it.
  const auto good = write_page(tmp_ / "good.emf", text_page(u"Good"));
  // A plain Windows metafile header followed by a record that leaves the file.
  std::string wmf = {1, 0, 9, 0, 0, 3, 0x40, 0, 0, 0, 1, 0, 0x20, 0, 0, 0, 0, 0};
  // The explicit length is needed because the literal contains zero bytes; built from the pointer
  // alone, the string would end after its first byte.
  wmf += std::string("\x30\x00\x00\x00\x01\x02", 6);
  write_file(tmp_ / "broken.wmf", wmf);
  const auto out = tmp_ / "keep.pdf";
  // The content is deliberately not a PDF, so even a partly written or replaced output shows up in
  // the comparison at the end.
  write_file(out, "the user's earlier file");
  const auto r = print({"--no-ui", "--output", out.string(), good.string(), (tmp_ / "broken.wmf").string()});
  EXPECT_EQ(r.code, 1) << r.err;
  // The message has to name the input at fault, not just report that the job failed.
  EXPECT_NE(r.err.find("broken.wmf"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(out), "the user's earlier file");
  EXPECT_TRUE(leftover_page_files().empty());
}

TEST_F(PrintTest, TwoRunsStartedTogetherEachGetTheirOwnOutput) {
  const auto a = write_page(tmp_ / "first.emf", text_page(u"First job"));
  const auto b = write_page(tmp_ / "second.emf", text_page(u"Second job"));
  const auto qp = q(quillpress());
  // Both commands go to the background of one shell so that they overlap, each with its own output
  // and log; the final wait keeps the shell from returning before both have ended.
  const std::string cmd = qp + " print --no-ui --output " + q(tmp_ / "one.pdf") + " " + q(a) + " >" +
                          q(tmp_ / "one.log") + " 2>&1 & " + qp + " print --no-ui --output " +
                          q(tmp_ / "two.pdf") + " " + q(b) + " >" + q(tmp_ / "two.log") +
                          " 2>&1 & wait";
  // A wait without operands returns 0 whatever the jobs returned, so this only shows that the
  // shell ran. The two text checks below judge the prints, and the logs explain a failure.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(tool_output("pdftotext " + q(tmp_ / "one.pdf") + " -").find("First job"), std::string::npos)
      << read_file(tmp_ / "one.log");
  EXPECT_NE(tool_output("pdftotext " + q(tmp_ / "two.pdf") + " -").find("Second job"), std::string::npos)
      << read_file(tmp_ / "two.log");
}

}  // namespace

namespace {

using namespace qp::test;

// Paper and orientation as the driver passes them on: the page size of the PDF.
TEST_F(PrintTest, DeviceSettingsGiveThePageSize) {
  const auto a4 = write_page(tmp_ / "a4.emf", text_page(u"Sized"));
  // A point is 1/72 inch, so Legal on its side is 14 x 72 = 1008 wide and 8.5 x 72 = 612 high.
  const struct {
    std::vector<std::string> args;
    double w, h;  // points; the page is kept in whole screen pixels, so within a point
  } cases[] = {
      {{}, 595.3, 841.9},  // the page's own A4
      {{"--landscape"}, 841.9, 595.3},
      {{"--paper", "Letter"}, 612, 792},
      {{"--paper", "Legal", "--landscape"}, 1008, 612},
      {{"--paper", "a4"}, 612, 792},  // names are case-sensitive: Letter
      {{"--resolution", "Option4", "--paper", "A5"}, 419.5, 595.3},
  };
  // Numbers the outputs size0.pdf, size1.pdf and so on, so no case can read the PDF of the case
  // before it.
  int n = 0;
  for (const auto& c : cases) {
    const auto out = tmp_ / ("size" + std::to_string(n++) + ".pdf");
    std::vector<std::string> args = {"--no-ui", "--output", out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(a4.string());
    const auto r = print(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string info = tool_output("pdfinfo " + q(out));
    const auto at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    // atof skips the blanks after the ten characters of "Page size:" and stops at the first
    // character that is no number. From "Page size: 612 x 792 pts" it yields 612, and the search
    // for " x ", started at the label, yields 792.
    const double w = std::atof(info.c_str() + at + 10);
    const double h = std::atof(info.c_str() + info.find(" x ", at) + 3);
    // One pixel at 96 dpi is 0.75 points: A4's 794 pixels make 595.5 points against 595.3, well
    // inside the tolerance of 1.
    EXPECT_NEAR(w, c.w, 1.0) << ::testing::PrintToString(c.args);
    EXPECT_NEAR(h, c.h, 1.0) << ::testing::PrintToString(c.args);
  }
}

}  // namespace

namespace {

using namespace qp::test;

// Without --output the profile decides: the built-in profile proposes the
// document's base name in the documents folder, which the non-interactive
// save dialog confirms.
TEST_F(PrintTest, WithoutOutputTheProfileDecides) {
  const auto docs = tmp_ / "docs";
  fs::create_directories(docs);
  ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  const auto page = write_page(tmp_ / "Quarterly (final).emf", text_page(u"Quarterly"));
  const auto r = print({"--no-ui", page.string()});
  ::unsetenv("XDG_DOCUMENTS_DIR");
  // The variable is unset before this line because a failing ASSERT leaves the test at once, and
  // TearDown does not clear it for the tests that follow.
  ASSERT_EQ(r.code, 0) << r.err;
  // The extension is dropped and each parenthesis becomes an underscore, while the blank stays:
  // "Quarterly (final).emf" becomes "Quarterly _final_.pdf".
  const auto expected = docs / "Quarterly _final_.pdf";
  EXPECT_NE(r.out.find(expected.string()), std::string::npos) << r.out;
  EXPECT_EQ(pdf_pages(expected), 1);
  EXPECT_TRUE(leftover_page_files().empty());
}

}  // namespace

// A profile whose output format is TIFF: the job writes one multi-page TIFF
// at the profile's scale, where the profile's save options say.
TEST_F(PrintTest, AProfileThatSaysTiff) {
  const fs::path folder = tmp_ / "faxes";
  // A folder of its own, empty before the job, so that every entry found in it later is the job's
  // output.
  fs::create_directories(folder);
  {
    // The profile is saved and this manager destroyed at the end of the block, before the print
    // process opens the same store.
    qp::profiles::TtwProfileManager store(root());
    auto fax = store.CreateProfile("Fax");
    fax->SetOutputFormats(1);
    fax->SetSaveOptions(2);  // automatic name: the document's
    fax->SetDefaultFolder(folder.string());
    fax->SetTIFFHorizontal(2.0);
    fax->SetTIFFVertical(2.0);
    store.SaveChanges();
  }
  const auto a = write_page(tmp_ / "alpha.emf", text_page(u"Alpha page"));
  const auto b = write_page(tmp_ / "bravo.emf", text_page(u"Bravo page"));
  const auto r = print({"--no-ui", "--profile", "Fax", a.string(), b.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<fs::path> written;
  for (const auto& e : fs::directory_iterator(folder)) written.push_back(e.path());
  // Two inputs must give a single file; the check also guards the written[0] accesses below.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].extension(), ".tif");
  int status = -1;
  const std::string info = tool_output("tiffinfo " + q(written[0]) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << info;
  // The profile's scale of 2.0 in both directions applies to 96 dpi: 2 x 96 = 192.
  EXPECT_NE(info.find("Resolution: 192, 192 pixels/inch"), std::string::npos) << info;
  // Two directories, one per page.
  std::size_t pages = 0;
  // Each search starts one past the last hit; starting at the hit itself would find it again
  // forever.
  for (auto at = info.find("TIFF Directory at"); at != std::string::npos; at = info.find("TIFF Directory at", at + 1))
    ++pages;
  EXPECT_EQ(pages, 2u);
  EXPECT_TRUE(leftover_page_files().empty());
}

// When the job's end message is missed (a listener's queue stays full on a
// busy machine), the output file decides: one written during the job counts
// as the job's output, an older one or none does not.
TEST_F(PrintTest, AMissedEndMessageIsJudgedByTheOutputFile) {
  namespace print = qp::cli::print;
  // Taken before any file is created, as it plays the start of the job. No print runs here;
  // written_since is called directly.
  const auto before = fs::file_time_type::clock::now();
  const auto old = tmp_ / "old.pdf";
  write_file(old, "an earlier job's file");
  // Must come after the write, which would set the time back to now.
  fs::last_write_time(old, before - std::chrono::hours(1));
  const auto fresh = tmp_ / "fresh.pdf";
  write_file(fresh, "this job's file");
  // Created after the start time as well, so its age alone would let it pass; only its not being a
  // regular file rules it out.
  fs::create_directory(tmp_ / "folder");
  struct Case {
    const char* name;
    fs::path file;
    bool written;
  } cases[] = {
      {"written during the job", fresh, true},
      {"left by an earlier job", old, false},
      {"missing", tmp_ / "none.pdf", false},
      {"a folder, not a file", tmp_ / "folder", false},
      {"no path announced", fs::path(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(print::written_since(c.file, before), c.written) << c.name;
}

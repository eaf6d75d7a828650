// `quillpress convert`: command-line errors, unreadable input, and what the
// options do to the PDF, checked with poppler's and qpdf's tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/convert_support.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace qp::test::convert;

namespace {

// Shared setup for the tests below. GoogleTest builds a new fixture object per test, so each one
// gets its own tmp_ with fresh inputs and can reuse names such as o.pdf without seeing another
// test's output.
class ConvertCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(qp::test::quillpress())) GTEST_SKIP() << "quillpress not built at " << qp::test::quillpress();
    // A skip in SetUp also keeps the test body from running, so a machine without these tools
    // reports a skip instead of failures.
    for (const char* tool : {"pdfinfo", "qpdf", "pdffonts", "pdftotext"})
      if (!have_tool(tool)) GTEST_SKIP() << tool << " not installed";
    // The two pages differ in both shape and text, so a test can tell from either which input a
    // page came from.
    save(tmp_ / "a.emf", page_emf(800, 600, u"Alpha"));
    save(tmp_ / "b.emf", page_emf(400, 960, u"Beta"));
  }
  // Full path as a string, ready for an argument list; the tests also look for this same spelling
  // in error messages.
  std::string p(const std::string& name) const { return (tmp_ / name).string(); }
  qp::test::TempDir tmp_;
};

// Help must arrive on standard output. The list also holds the environment variable for the owner
// password, which the help text has to mention beside the options.
TEST_F(ConvertCli, HelpListsEveryOptionAndExitsZero) {
  auto r = convert(tmp_, {"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* opt : {"--compression", "--no-compression", "--embed", "--color-images", "--gray-images",
                          "--mono-images", "--jpeg-quality", "--user-password", "--owner-password",
                          "--owner-password-file", "--encryption", "--allow", "--title", "--author",
                          "--subject", "--keywords", "--creator", "--deterministic",
                          "QUILLPRESS_OWNER_PASSWORD"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

// Exit code 2 is for a command line that is wrong in itself; the next test expects 1 for input
// files that cannot be used.
TEST_F(ConvertCli, BadCommandLinesExitTwoWithoutOutput) {
  // Most cases break one thing and keep the rest usable, so the error has a single cause. Values
  // are given both as a separate word and after "=", the quality values 0 and 101 lie outside the
  // accepted range, "--no-compression=1" gives a value to a plain switch, and the last case ends
  // before the title's value.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {p("a.emf")},
      {"--compression", "4", p("a.emf"), p("o.pdf")},
      {"--compression=x", p("a.emf"), p("o.pdf")},
      {"--embed", "some", p("a.emf"), p("o.pdf")},
      {"--color-images", "ccitt4", p("a.emf"), p("o.pdf")},
      {"--mono-images", "png", p("a.emf"), p("o.pdf")},
      {"--jpeg-quality", "0", p("a.emf"), p("o.pdf")},
      {"--jpeg-quality", "101", p("a.emf"), p("o.pdf")},
      {"--encryption", "64", p("a.emf"), p("o.pdf")},
      {"--allow", "print,fly", p("a.emf"), p("o.pdf")},
      {"--owner-password-file", p("missing.txt"), p("a.emf"), p("o.pdf")},
      {"--frobnicate", p("a.emf"), p("o.pdf")},
      {"--no-compression=1", p("a.emf"), p("o.pdf")},
      {p("a.emf"), p("o.txt")},
      {p("a.emf"), p("a.emf")},
      {p("a.emf"), p("o.pdf"), "--title"},
  };
  for (const auto& args : cases) {
    // Joined only for the failure messages, to show which case broke.
    std::string line;
    for (const auto& a : args) line += a + " ";
    auto r = convert(tmp_, args);
    EXPECT_EQ(r.code, 2) << line << "\n" << r.err;
    EXPECT_NE(r.err.find("quillpress convert: "), std::string::npos) << line;
    // All cases share one folder, so an o.pdf left by one case would also fail those after it.
    EXPECT_FALSE(fs::exists(tmp_ / "o.pdf")) << line;
  }
}

TEST_F(ConvertCli, UnreadableInputsExitOneNamingTheFileAndLeaveNoOutput) {
  fs::create_directory(tmp_ / "dir");
  qp::test::write_file(tmp_ / "empty.emf", "");
  qp::test::write_file(tmp_ / "text.emf", "this is not a metafile at all, just text\n");
  auto emf = page_emf(100, 100);
  // An EMF header takes at least 88 bytes, so 60 bytes end inside it and the file cannot be
  // converted even in part.
  qp::test::write_file(tmp_ / "cut.emf", std::string(emf.begin(), emf.begin() + 60));
  struct Case {
    std::string file, reason;
  };
  // Reasons are matched as fragments, which leaves the rest of each message free to change.
  const std::vector<Case> cases = {
      {"missing.emf", "No such file"},
      {"dir", "directory"},
      {"empty.emf", "empty"},
      {"text.emf", "not an EMF, WMF or EMF spool file"},
      {"cut.emf", "header"},
  };
  for (const auto& c : cases) {
    // The bad file comes second: nothing of the good first file is written either.
    auto r = convert(tmp_, {p("a.emf"), p(c.file), p("o.pdf")});
    EXPECT_EQ(r.code, 1) << c.file << "\n" << r.err;
    // The message must give the bad file's full path, so that with several inputs the user can see
    // which one failed.
    EXPECT_NE(r.err.find(p(c.file)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp_ / "o.pdf")) << c.file;
  }
}

TEST_F(ConvertCli, DamagedRecordsAfterAGoodHeaderGiveTheReadablePartAndAWarning) {
  auto emf = page_emf(300, 200, u"Kept");
  // Cut inside the last records: the header and the text record stay whole.
  emf.resize(emf.size() - 30);
  save(tmp_ / "cut.emf", emf);
  auto r = convert(tmp_, {p("cut.emf"), p("o.pdf")});
  // Damage after the header is only a warning, with exit code 0. The cut.emf of the previous test,
  // broken within its header, has to give 1.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_EQ(sh("qpdf --check " + q(p("o.pdf"))).code, 0);
  EXPECT_NE(sh("pdftotext " + q(p("o.pdf")) + " -").out.find("Kept"), std::string::npos);
}

// Works out the expected page size from each file's own header bytes and compares it with what
// pdfinfo reports, so the test needs no table of known sizes.
TEST_F(ConvertCli, PlaceableWindowsMetafilesTakeTheirBoundingBoxInInches) {
  auto wmfs = qp::test::corpus_files("wmf", {".wmf"});
  if (wmfs.empty()) GTEST_SKIP() << "corpus not found: set QUILLPRESS_CORPUS to shared/corpus";
  int checked = 0;
  for (const auto& f : wmfs) {
    const std::string bytes = qp::test::read_file(f);
    // Skips files shorter than the 22-byte placeable header or without its opening key; the fixed
    // offsets read below then stay inside the buffer.
    if (bytes.size() < 22 || bytes.compare(0, 4, "\xD7\xCD\xC6\x9A") != 0) continue;
    // Reads a signed little-endian 16-bit value: bytes 34 12 give 0x1234, and FF FF give -1. The
    // casts to unsigned char stop a high byte from being sign-extended before the two are
    // combined.
    auto s16 = [&bytes](std::size_t at) {
      return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    // Units per inch are unsigned, so the value is cast back: FF FF means 65535 here, not -1. Zero
    // is skipped because the next step divides by it.
    const double inch = static_cast<std::uint16_t>(s16(14));
    if (inch <= 0) continue;
    // The box holds left, top, right and bottom at offsets 6, 8, 10 and 12. With left 0, right
    // 2880 and 1440 units per inch, the width is 2 inches, or 144 points.
    const double w = (s16(10) - s16(6)) / inch * 72, h = (s16(12) - s16(8)) / inch * 72;
    const std::string out = p("w" + std::to_string(checked) + ".pdf");
    auto r = convert(tmp_, {f.string(), out});
    ASSERT_EQ(r.code, 0) << f << "\n" << r.err;
    auto check = sh("qpdf --check " + q(out));
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << f << check.out;
    double pw = 0, ph = 0;
    const std::string size = info_field(sh("pdfinfo " + q(out)).out, "Page size");
    // Both numbers must parse; otherwise pw and ph would stay 0 and the comparisons would give a
    // misleading failure.
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &pw, &ph), 2) << size;
    EXPECT_NEAR(pw, w, 1.0) << f;
    EXPECT_NEAR(ph, h, 1.0) << f;
    // Three files are enough; the counter also numbers the output names, so they do not collide.
    if (++checked == 3) break;
  }
  // Without this the test would pass on a corpus where the loop skipped every file.
  EXPECT_GT(checked, 0) << "no placeable WMF in the corpus";
}

TEST_F(ConvertCli, PagesTakeTheFrameSizeInInputOrder) {
  // a.emf is given twice on purpose: a repeated input must get a page of its own, in its own
  // place.
  auto r = convert(tmp_, {p("a.emf"), p("b.emf"), p("a.emf"), p("o.pdf")});
  ASSERT_EQ(r.code, 0) << r.err;
  // With a page range pdfinfo prints a size line for each page, in place of the single "Page size"
  // line.
  auto info = sh("pdfinfo -f 1 -l 3 " + q(p("o.pdf"))).out;
  EXPECT_EQ(info_field(info, "Pages"), "3");
  // 800 x 600 and 400 x 960 pixels at 96 dpi (frames in whole 0.01 mm).
  const double sizes[3][2] = {{600, 450}, {300, 720}, {600, 450}};
  // 800 pixels / 96 * 72 = 600 points, and 960 become 720. The 0.1 point tolerance absorbs the
  // rounding of the frame.
  for (int i = 0; i < 3; ++i) {
    // The run of spaces copies pdfinfo's padded page number, which suits one-digit pages.
    const std::string size = info_field(info, "Page    " + std::to_string(i + 1) + " size");
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &w, &h), 2) << info;
    EXPECT_NEAR(w, sizes[i][0], 0.1) << size;
    EXPECT_NEAR(h, sizes[i][1], 0.1) << size;
  }
  auto text = sh("pdftotext " + q(p("o.pdf")) + " -").out;
  // find and rfind give the first and last "Alpha", and "Beta" must lie between them. Missing text
  // fails too: npos is the largest value, so an absent "Beta" breaks b < a2, and a single "Alpha"
  // makes a equal a2.
  auto a = text.find("Alpha"), b = text.find("Beta"), a2 = text.rfind("Alpha");
  EXPECT_TRUE(a < b && b < a2) << text;
  EXPECT_EQ(sh("qpdf --check " + q(p("o.pdf"))).out.find("WARNING"), std::string::npos);
}

// The file written is exactly the one named: an output spelled "Out.PDF"
// never touches a neighbour "Out.pdf" (which may even be an input).
TEST_F(ConvertCli, TheOutputIsExactlyTheFileNamed) {
  qp::test::write_file(p("Out.pdf"), "a file of the user's");
  auto r = convert(tmp_, {p("a.emf"), p("Out.PDF")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(qp::test::read_file(p("Out.pdf")), "a file of the user's");
  EXPECT_EQ(info_field(sh("pdfinfo " + q(p("Out.PDF"))).out, "Pages"), "1");
  // No ".partial" file may remain under either spelling once the conversion has succeeded.
  EXPECT_FALSE(fs::exists(p("Out.pdf.partial")));
  EXPECT_FALSE(fs::exists(p("Out.PDF.partial")));
}

TEST_F(ConvertCli, DocumentInformation) {
  // The title's Ñ lies outside ASCII and must come through the command line and the PDF unchanged.
  // The keywords must stay one string despite the comma and space, and the author uses the "="
  // form.
  auto r = convert(tmp_, {"--title", "Quarterly Ñ report", "--author=Ada", "--subject", "Sums", "--keywords",
                          "k1, k2", "--creator", "Tests", p("a.emf"), p("o.pdf")});
  ASSERT_EQ(r.code, 0) << r.err;
  auto info = sh("pdfinfo " + q(p("o.pdf"))).out;
  EXPECT_EQ(info_field(info, "Title"), "Quarterly Ñ report");
  EXPECT_EQ(info_field(info, "Author"), "Ada");
  EXPECT_EQ(info_field(info, "Subject"), "Sums");
  EXPECT_EQ(info_field(info, "Keywords"), "k1, k2");
  EXPECT_EQ(info_field(info, "Creator"), "Tests");
}

TEST_F(ConvertCli, CompressionLevelsAndDeterministicOutput) {
  struct Case {
    std::vector<std::string> opts;
    std::string name;
  };
  // "--no-compression" and level 0 are separate cases, and the empty option list covers the
  // default. Each case has its own output name because two of the files are compared by size
  // afterwards.
  const std::vector<Case> cases = {{{"--no-compression"}, "none.pdf"}, {{"--compression", "0"}, "c0.pdf"},
                                   {{"--compression", "1"}, "c1.pdf"}, {{"--compression", "3"}, "c3.pdf"},
                                   {{}, "default.pdf"}};
  for (const auto& c : cases) {
    auto args = c.opts;
    args.insert(args.end(), {"--deterministic", p("a.emf"), p(c.name)});
    auto r = convert(tmp_, args);
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    auto check = sh("qpdf --check " + q(p(c.name)));
    EXPECT_EQ(check.code, 0) << c.name << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << c.name << check.out;
    EXPECT_NE(sh("pdftotext " + q(p(c.name)) + " -").out.find("Alpha"), std::string::npos) << c.name;
  }
  // Shows that compression takes effect at all; sizes of neighbouring levels are not compared.
  EXPECT_LT(fs::file_size(tmp_ / "c3.pdf"), fs::file_size(tmp_ / "none.pdf"));
  // Same input, options and name: the same bytes.
  const std::string first = qp::test::read_file(tmp_ / "default.pdf");
  // The second run overwrites default.pdf, which is why the first result was read into memory
  // beforehand. The options must match the loop's default case for the bytes to be equal.
  ASSERT_EQ(convert(tmp_, {"--deterministic", p("a.emf"), p("default.pdf")}).code, 0);
  EXPECT_EQ(qp::test::read_file(tmp_ / "default.pdf"), first);
}

TEST_F(ConvertCli, EncryptionLevelsPasswordsAndPermissions) {
  // The line end in the file must not become part of the password, which is checked below as plain
  // "file-owner".
  qp::test::write_file(tmp_ / "owner.txt", "file-owner\n");
  struct Case {
    std::vector<std::string> opts;
    std::string env;       // prefix for the environment
    std::string password;  // given to qpdf
    std::string revision;  // "R = 2" / "R = 3"
    std::vector<std::string> allowed, refused;  // qpdf's permission lines
  };
  // The cases cover passwords from options, from the environment and from a file. 40-bit
  // encryption shows as revision 2 and 128-bit as 3. The third case gives no level and still
  // expects 3; the fourth gives no "--allow" and expects printing and modifying to be permitted.
  const std::vector<Case> cases = {
      {{"--encryption", "40", "--user-password", "u1", "--owner-password", "o1", "--allow", "print,copy"},
       "", "u1", "R = 2", {"print low resolution: allowed", "extract for any purpose: allowed"},
       {"modify annotations: not allowed", "modify other: not allowed"}},
      {{"--encryption", "128", "--user-password", "u2", "--owner-password", "o2", "--allow",
        "print,print-high,annotate,fill-forms"},
       "", "u2", "R = 3",
       {"print high resolution: allowed", "modify annotations: allowed", "modify forms: allowed"},
       {"extract for any purpose: not allowed", "modify document assembly: not allowed"}},
      {{"--allow", "none"}, "QUILLPRESS_USER_PASSWORD=envuser ", "envuser", "R = 3", {},
       {"print low resolution: not allowed", "extract for any purpose: not allowed"}},
      {{"--owner-password-file", p("owner.txt"), "--encryption", "40"}, "", "file-owner", "R = 2",
       {"print low resolution: allowed", "modify other: allowed"}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string out = p("enc" + std::to_string(++n) + ".pdf");
    // Built by hand so that an environment assignment can stand before the program name. c.env
    // stays unquoted, since the shell would take a quoted assignment for a command.
    std::string cmd = c.env + q(qp::test::quillpress().string()) + " convert";
    for (const auto& o : c.opts) cmd += " " + q(o);
    cmd += " " + q(p("a.emf")) + " " + q(out);
    auto run = sh(cmd);
    ASSERT_EQ(run.code, 0) << cmd << "\n" << run.out;
    auto check = sh("qpdf --password=" + q(c.password) + " --check " + q(out));
    EXPECT_EQ(check.code, 0) << cmd << "\n" << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    auto enc = sh("qpdf --password=" + q(c.password) + " --show-encryption " + q(out)).out;
    EXPECT_NE(enc.find(c.revision), std::string::npos) << cmd << "\n" << enc;
    for (const auto& a : c.allowed) EXPECT_NE(enc.find(a), std::string::npos) << cmd << "\n" << a << "\n" << enc;
    // Same test as for the allowed lines, because the refused entries already contain the words
    // "not allowed".
    for (const auto& a : c.refused) EXPECT_NE(enc.find(a), std::string::npos) << cmd << "\n" << a << "\n" << enc;
    // A user password keeps the text locked without it; an owner password alone does not.
    const bool user_password = c.password != "file-owner";
    if (user_password) {
      EXPECT_NE(sh("pdftotext " + q(out) + " -").code, 0) << cmd;
    }
    // -upw passes the user password. The owner-only file is opened with no password and must still
    // yield its text.
    const std::string opened = user_password ? "pdftotext -upw " + q(c.password) + " " : "pdftotext ";
    EXPECT_NE(sh(opened + q(out) + " -").out.find("Alpha"), std::string::npos) << cmd;
  }
}

TEST_F(ConvertCli, FontEmbedding) {
  struct Case {
    std::string mode;
    std::string emb_sub;  // pdffonts' emb and sub columns
    bool tagged;          // name has the ABCDEF+ subset tag
  };
  // The strings copy pdffonts' output, where a column is padded to three characters: "no  no"
  // therefore needs two spaces.
  const std::vector<Case> cases = {{"subset", "yes yes", true}, {"full", "yes no", false}, {"none", "no  no", false}};
  for (const auto& c : cases) {
    const std::string out = p("f-" + c.mode + ".pdf");
    auto r = convert(tmp_, {"--embed", c.mode, p("a.emf"), out});
    ASSERT_EQ(r.code, 0) << r.err;
    auto fonts = sh("pdffonts " + q(out)).out;
    EXPECT_NE(fonts.find(c.emb_sub), std::string::npos) << c.mode << "\n" << fonts;
    // A plus sign anywhere in the listing counts as the subset tag, so in full and none mode the
    // whole output must be free of one.
    EXPECT_EQ(fonts.find('+') != std::string::npos, c.tagged) << c.mode << "\n" << fonts;
    EXPECT_EQ(sh("qpdf --check " + q(out)).out.find("WARNING"), std::string::npos) << c.mode;
    // The text must be extractable in all three modes, even when no font is embedded.
    EXPECT_NE(sh("pdftotext " + q(out) + " -").out.find("Alpha"), std::string::npos) << c.mode;
  }
}

}  // namespace

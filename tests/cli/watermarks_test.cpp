// `quillpress watermarks` on a private data root, and the --watermark
// options of convert and print: pages stamped as asked, read back by
// pdftotext; the print job's profile has its own settings back afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;

// Exercises watermark profiles from creation to the finished PDF. Commands run through the shell
// with their environment set for that command alone, and share one data root within a test, so a
// watermark created first can be used by a later convert or print. Stamped pages are checked by
// extracting their text with pdftotext and searching it for the watermark's word. The tests are
// skipped when the program or pdftotext is missing.
fs::path quillpress_binary() {
  if (const char* b = std::getenv("QP_BUILD_DIR")) return fs::path(b) / "cli" / "quillpress";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cli" / "quillpress";
}

// The source folder comes in as a macro from the build, so the sample is found whatever the
// working directory.
fs::path sample() { return fs::path(QP_DEFAULT_SOURCE_DIR) / "samples" / "hello.emf"; }

struct Result {
  int code = -1;
  std::string out, err;
};

// The path must not contain an apostrophe, which would end the quoting early.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

class WatermarksCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(quillpress_binary())) GTEST_SKIP() << "quillpress is not built";
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    // TMPDIR points here for every command, so the folder has to exist before the first one runs.
    fs::create_directories(dir_ / "tmp");
  }

  // The command and its arguments reach the shell unquoted, so callers quote names and paths
  // themselves. The display variables are removed so that the outcome does not depend on a desktop
  // session, and the IPC namespace so that it does not depend on the caller's setting.
  Result run(const std::string& command, const std::string& args, const std::string& input = "") {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt", in = dir_ / "in.txt";
    qp::test::write_file(in, input);
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUILLPRESS_IPC_NAMESPACE QUILLPRESS_DATA_DIR=" +
                            q(dir_ / "data") + " XDG_RUNTIME_DIR=" + q(dir_.path()) + " TMPDIR=" + q(dir_ / "tmp");
    const std::string cmd = env + " " + q(quillpress_binary()) + " " + command + " " + args + " <" + q(in) +
                            " >" + q(out) + " 2>" + q(err);
    const int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = qp::test::read_file(out);
    r.err = qp::test::read_file(err);
    return r;
  }

  // The words of page n, without blanks.
  std::string page_text(const fs::path& pdf, int n) {
    // Giving n as both first and last page limits the text to that page.
    const fs::path out = dir_ / "page.txt";
    const std::string cmd = "pdftotext -raw -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + q(pdf) +
                            " " + q(out);
    if (std::system(cmd.c_str()) != 0) return "<pdftotext failed>";
    std::string text = qp::test::read_file(out);
    // Extraction may break a word with blanks or line ends; without them a plain search still
    // finds it. The unsigned parameter matters because isspace is undefined for negative values
    // other than EOF, which bytes of UTF-8 text could become.
    std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
    return text;
  }

  qp::test::TempDir dir_;
};

TEST_F(WatermarksCli, CreateShowExportDeleteImport) {
  Result r = run("watermarks", "list");
  ASSERT_EQ(r.code, 0) << r.err;
  // The expected line is 19 characters and a line end, hence 20; the entries after it are left
  // open.
  EXPECT_EQ(r.out.substr(0, 20), "Confidential-Across\n");
  r = run("watermarks", "create Draft --text DRAFT --angle 30 --horiz right --vert top --x 5 "
                        "--font 'DejaVu Sans,40,1,255,False,False,False,False'");
  ASSERT_EQ(r.code, 0) << r.err;
  r = run("watermarks", "show Draft");
  // Right and top come back as position 2,0 and --x 5 as offset 5,0, the y offset being 0 when not
  // given. The font shows two quotes at its start because the font name has its own inside the
  // outer pair.
  EXPECT_EQ(r.out,
            "text \"DRAFT\" angle 30 position 2,0 offset 5,0 font \"\"DejaVu Sans\",40,1,255,False,False,False,False\" "
            "fill 1,16777215\n");
  const Result exported = run("watermarks", "export Draft");
  ASSERT_EQ(exported.code, 0);
  EXPECT_NE(exported.out.find("<Profile PName=\"Draft\">"), std::string::npos);
  EXPECT_EQ(run("watermarks", "delete Draft").code, 0);
  EXPECT_EQ(run("watermarks", "list").out.find("Draft"), std::string::npos);
  // Draft was deleted just before, so it can only come back from the exported XML on standard
  // input.
  r = run("watermarks", "import -", exported.out);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "imported Draft\n");
  EXPECT_EQ(run("watermarks", "show Draft").out.substr(0, 13), "text \"DRAFT\" ");
}

TEST_F(WatermarksCli, MistakesAreToldAndChangeNothing) {
  struct Case {
    const char* args;
    const char* input;
    // Missing or malformed options give 2, and so does an image file that does not exist; unknown
    // names and unusable XML give 1.
    int code;
  };
  const Case cases[] = {
      {"create None --text x", "", 1},
      {"create Empty", "", 2},
      {"create X --angle 3", "", 2},
      {"create X --text x --angle many", "", 2},
      {"create X --image /no/such.png", "", 2},
      {"show Nope", "", 1},
      {"delete Nope", "", 1},
      {"export Nope", "", 1},
      {"import -", "<not xml", 1},
      {"import -", "<Tarnwell><WatermarkProfiles/></Tarnwell>", 1},
      {"import -", "<Tarnwell><WatermarkProfiles><Profile PName=\"Example\"/></WatermarkProfiles></Tarnwell>", 1},
      {"frobnicate", "", 2},
      {"", "", 2},
  };
  // Taken before the failing commands, so that one list at the end shows whether any of them added
  // or removed an entry.
  const std::string before = run("watermarks", "list").out;
  for (const auto& c : cases) {
    const Result r = run("watermarks", c.args, c.input);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_FALSE(r.err.empty()) << c.args;
  }
  EXPECT_EQ(run("watermarks", "list").out, before);
}

TEST_F(WatermarksCli, ConvertStampsTheChosenPages) {
  ASSERT_EQ(run("watermarks", "create Stamp --text STAMPED --font 'DejaVu Sans,30,1,255,False,False,False,False'").code, 0);
  const fs::path pdf = dir_ / "three.pdf";
  // The sample is given three times to get the three pages that the expectations below index.
  const std::string inputs = q(sample()) + " " + q(sample()) + " " + q(sample());
  struct Case {
    const char* pages;
    bool stamped[3];
  };
  // An open range such as 2- runs to the last page. In the last case no item names a page of the
  // document: nothing is stamped, its empty braces set all three flags to false, and the
  // conversion still succeeds.
  const Case cases[] = {{"all", {true, true, true}},   {"even", {false, true, false}}, {"last", {false, false, true}},
                        {"2-", {false, true, true}},    {"1,3", {true, false, true}},    {"0,-3,a,99999999999", {}}};
  for (const auto& c : cases) {
    const Result r = run("convert", inputs + " " + q(pdf) + " --watermark Stamp --watermark-pages '" + c.pages + "'");
    ASSERT_EQ(r.code, 0) << c.pages << ": " << r.err;
    // Pages count from 1 and the flags from 0, hence n - 1. Unstamped pages are checked as well,
    // so a mark on too many pages also fails.
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(page_text(pdf, n).find("STAMPED") != std::string::npos, c.stamped[n - 1]) << c.pages << " " << n;
  }
  // An unknown watermark gives 1. The next two are command line mistakes with 2: --watermark-over
  // without a watermark, and --watermark without its name. All three name the same output file, so
  // one check afterwards covers them.
  EXPECT_EQ(run("convert", q(sample()) + " " + q(dir_ / "x.pdf") + " --watermark Nope").code, 1);
  EXPECT_EQ(run("convert", q(sample()) + " " + q(dir_ / "x.pdf") + " --watermark-over").code, 2);
  EXPECT_EQ(run("convert", q(sample()) + " " + q(dir_ / "x.pdf") + " --watermark").code, 2);
  EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
}

TEST_F(WatermarksCli, PrintStampsAndPutsTheProfileBack) {
  ASSERT_EQ(run("watermarks", "create Stamp --text STAMPED --font 'DejaVu Sans,30,1,255,False,False,False,False'").code, 0);
  const std::string before = run("profiles", "export 'PDF - Best Quality'").out;
  const fs::path pdf = dir_ / "printed.pdf";
  // The mark is laid over the page here, and both its word and the page's own text must still be
  // readable.
  const Result r = run("print", "--no-ui --output " + q(pdf) + " --watermark Stamp --watermark-over " + q(sample()));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(page_text(pdf, 1).find("STAMPED"), std::string::npos);
  EXPECT_NE(page_text(pdf, 1).find("Hello"), std::string::npos);
  const std::string after = run("profiles", "export 'PDF - Best Quality'").out;
  // The job printed with a watermark, so a 0 here shows that the setting was not left switched on
  // for later jobs.
  EXPECT_NE(after.find("WatermarkEnabled=0"), std::string::npos) << after;
  // A wrong watermark name has to stop the job before any output file appears.
  EXPECT_EQ(run("print", "--no-ui --output " + q(dir_ / "n.pdf") + " --watermark Nope " + q(sample())).code, 1);
  EXPECT_FALSE(fs::exists(dir_ / "n.pdf"));
}

}  // namespace

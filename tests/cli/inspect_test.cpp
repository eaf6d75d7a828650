// Runs the built `quillpress inspect` on the shipped sample and damaged copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "tests/support/cli_run.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

using Run = qp::test::CliRun;
using qp::test::quillpress;

Run inspect(const qp::test::TempDir& tmp, const std::vector<std::string>& args) {
  return qp::test::run_quillpress(tmp, "inspect", args);
}

}  // namespace

class InspectCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(quillpress())) GTEST_SKIP() << "quillpress not built at " << quillpress();
    sample_ = qp::test::samples_dir() / "hello.emf";
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // sample being there.
    ASSERT_TRUE(fs::exists(sample_));
  }
  qp::test::TempDir tmp_;
  fs::path sample_;
};

TEST_F(InspectCli, ListsTheSample) {
  auto r = inspect(tmp_, {sample_.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Position 0 makes this a test of how the output starts. The header's numbers agree with the
  // later checks: the EOF record at 756 with its 20 bytes ends at 776, the byte count.
  EXPECT_EQ(r.out.rfind("       0 EMR_HEADER size=152 bounds=96,94,796,420 frame=0,0,21000,29700 "
                        "device=1920x1080 mm=508x286 bytes=776 records=26 handles=5",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("     316 EMR_EXTTEXTOUTW size=148 bounds=96,94,264,126 ref=96,120 count=12 "
                       "options=0x0 text=\"Hello, world\" dx=12\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("     540 EMR_RECTANGLE size=24 rect=96,160,496,360\n"), std::string::npos);
  EXPECT_NE(r.out.find("     680 EMR_LINETO size=16 pt=796,420\n"), std::string::npos);
  EXPECT_NE(r.out.find("     756 EMR_EOF size=20 palette=0\n"), std::string::npos);
  // One line for each record, matching records=26 in the header.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 26);
}

TEST_F(InspectCli, TruncatedCopyListsWhatCameBeforeAndFails) {
  std::string bytes = qp::test::read_file(sample_);
  // The cut falls inside the text record, which starts at 316 and needs 148 bytes, up to 464. The
  // record before it, at 304 with 12 bytes, is the last whole one, so seven lines are still
  // printed and the error names offset 316.
  qp::test::write_file(tmp_ / "cut.emf", bytes.substr(0, 400));
  auto r = inspect(tmp_, {(tmp_ / "cut.emf").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;
  EXPECT_NE(r.out.find("     304 EMR_SELECTOBJECT size=12 handle=1\n"), std::string::npos);
  EXPECT_NE(r.err.find("cut.emf: offset 316: EMR_EXTTEXTOUTW: record size 148 runs past the end"),
            std::string::npos)
      << r.err;
}

// Exit code 1 stands for a path that cannot be used as a metafile, 2 for a wrong command line.
// Both put their message on standard error.
TEST_F(InspectCli, ErrorsAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // text standard error must contain
  };
  qp::test::write_file(tmp_ / "text.txt", "hello");
  // The two-file case names a good sample twice, so that only the number of arguments can be the
  // reason for the refusal. The unknown option likewise comes with a good file.
  const Case cases[] = {
      {{(tmp_ / "missing.emf").string()}, 1, "cannot read"},
      {{tmp_.path().string()}, 1, "is a directory"},
      {{(tmp_ / "text.txt").string()}, 1, "not an EMF, WMF or EMF spool file"},
      {{}, 2, "expected exactly one FILE"},
      {{sample_.string(), sample_.string()}, 2, "expected exactly one FILE"},
      {{"--frobnicate", sample_.string()}, 2, "unknown option '--frobnicate'"},
  };
  for (const auto& c : cases) {
    auto r = inspect(tmp_, c.args);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST_F(InspectCli, HelpDocumentsTheFormat) {
  // Help that was asked for is a success and goes to standard output, unlike the usage errors
  // above.
  auto r = inspect(tmp_, {"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Usage: quillpress inspect FILE"), std::string::npos);
  EXPECT_NE(r.out.find("OFFSET NAME size=SIZE FIELDS"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status: 0"), std::string::npos);
}

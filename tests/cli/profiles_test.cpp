// `quillpress profiles` run as a program on a private data root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;

// Drives the profiles command through the shell and compares exit codes, printed text and error
// messages. Each test has its own temporary folder, whose data root lasts from one run to the
// next, so a profile created by one command is there for the following ones. The program comes
// from QP_BUILD_DIR or, without it, from two levels above the test executable: /b/tests/x leads to
// /b/cli/quillpress. When it does not exist, the tests are skipped.
fs::path quillpress_binary() {
  if (const char* b = std::getenv("QP_BUILD_DIR")) return fs::path(b) / "cli" / "quillpress";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cli" / "quillpress";
}

struct Result {
  // Stays -1 when the shell did not exit normally, which no expected code matches.
  int code = -1;
  std::string out;
  std::string err;
};

class ProfilesCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(quillpress_binary())) GTEST_SKIP() << "quillpress is not built";
  }

  // The arguments go into the shell line as they are, so a caller must put its own quotes around
  // names with blanks or brackets. The input is written to a file even when empty, so the program
  // meets end of file instead of waiting on a terminal. The three files are overwritten by the
  // next run; the result keeps its own copy of the output.
  Result run(const std::string& args, const std::string& input = "") {
    const fs::path out = dir_ / "out.txt";
    const fs::path err = dir_ / "err.txt";
    const fs::path in = dir_ / "in.txt";
    qp::test::write_file(in, input);
    // The variable is set for this one command, so the test process's environment stays as it was.
    std::string cmd = "QUILLPRESS_DATA_DIR='" + (dir_ / "data").string() + "' '" +
                      quillpress_binary().string() + "' profiles " + args + " <'" + in.string() +
                      "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = qp::test::read_file(out);
    r.err = qp::test::read_file(err);
    return r;
  }

  qp::test::TempDir dir_;
};

TEST_F(ProfilesCli, ListOnFreshRootPrintsBuiltinProfilesInStoreOrder) {
  Result r = run("list");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Last Saved State\n[PDF - Best Quality]\n[PDF - Text Only]\n"
            "[PDF - All Content As Image]\n[PDF - Best Portability]\n"
            "[PDF - View Only Permissions but Without Password]\nLast Saved State\n");
}

TEST_F(ProfilesCli, CreateSetGetShowDelete) {
  EXPECT_EQ(run("create Mine").code, 0);
  EXPECT_EQ(run("set Mine SMTPPassword s3cret").code, 0);
  // A decimal comma is accepted on input, and the value reads back with a point: 1,5 becomes 1.5.
  EXPECT_EQ(run("set Mine TIFFHorizontal 1,5").code, 0);
  EXPECT_EQ(run("get Mine TIFFHorizontal").out, "1.5\n");
  // The list prints this name in brackets, but it is found without them too.
  EXPECT_EQ(run("get 'PDF - Text Only' PDFImage").out, "0\n");
  Result show = run("show Mine");
  EXPECT_EQ(show.code, 0);
  EXPECT_NE(show.out.find("SMTPPassword=********\n"), std::string::npos);
  EXPECT_EQ(show.out.find("s3cret"), std::string::npos);
  // Show masks the password, while get refuses it with a failing exit code; neither may print the
  // value.
  Result get = run("get Mine SMTPPassword");
  EXPECT_NE(get.code, 0);
  EXPECT_EQ(get.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(run("create Copy --from 'PDF - Text Only'").code, 0);
  EXPECT_EQ(run("get Copy PDFImage").out, "0\n");
  EXPECT_EQ(run("delete Mine").code, 0);
  EXPECT_EQ(run("list").out.find("Mine"), std::string::npos);
}

TEST_F(ProfilesCli, ErrorsPrintTheMessageAndFail) {
  struct Case {
    const char* args;
    // In these cases 1 means the command was understood but refused, and 2 means the command line
    // itself was wrong.
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"delete '[PDF - Text Only]'", 1, "The Default Standard Setting can not be deleted or Modified."},
      {"get Nobody Title", 1, "A profile with the specified name does not exist."},
      {"create 'a/b'", 1, "A profilename cannot contain any of the following characters:"},
      {"create 'Last Saved State'", 1, "The Default Standard Setting can not be deleted"},
      {"set '[PDF - Best Quality]' PDFText maybe", 1, "takes 0 or 1"},
      {"get '[PDF - Best Quality]' NoSuchKey", 1, "Unknown profile key"},
      {"frobnicate", 2, "unknown action"},
      {"get OnlyOneArg", 2, "takes a profile name and a key"},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  // The first create must succeed, or the second would have no existing name to run into.
  EXPECT_EQ(run("create Twice").code, 0);
  EXPECT_NE(run("create Twice").err.find("The profile by specified name already exists."),
            std::string::npos);
}

TEST_F(ProfilesCli, ExportImportRoundTripWithoutPasswords) {
  ASSERT_EQ(run("create Travel").code, 0);
  ASSERT_EQ(run("set Travel Title 'On the road'").code, 0);
  // A password has to be stored first, or its absence from the export would prove nothing.
  ASSERT_EQ(run("set Travel FTPPassword hidden").code, 0);
  Result exported = run("export Travel");
  ASSERT_EQ(exported.code, 0);
  // Searching backwards from position 0 can only match at the start, so this checks that the
  // section header comes first.
  EXPECT_EQ(exported.out.rfind("[Travel]\n", 0), 0u);
  EXPECT_NE(exported.out.find("Title=On the road\n"), std::string::npos);
  EXPECT_EQ(exported.out.find("hidden"), std::string::npos);
  // The new name avoids a clash with Travel, which still exists; the same text without --as is
  // refused below, and --overwrite lets it replace the profile.
  EXPECT_EQ(run("import - --as Home", exported.out).code, 0);
  EXPECT_EQ(run("get Home Title").out, "On the road\n");
  EXPECT_NE(run("import -", exported.out).code, 0);  // Travel exists
  EXPECT_EQ(run("import - --overwrite", "[Travel]\nTitle=Changed\n").code, 0);
  EXPECT_EQ(run("get Travel Title").out, "Changed\n");
  // A line without an equals sign makes the import fail with 1.
  EXPECT_EQ(run("import -", "[Bad]\nnot a key line\n").code, 1);
}

TEST_F(ProfilesCli, HelpDescribesEveryAction) {
  Result r = run("--help");
  EXPECT_EQ(r.code, 0);
  for (const char* a : {"list", "show", "get", "set", "create", "delete", "export", "import"})
    EXPECT_NE(r.out.find(a), std::string::npos) << a;
}

}  // namespace

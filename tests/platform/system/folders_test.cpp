/*
 * Checks how the folder and screen lookups choose between environment variables, a user-dirs.dirs
 * file and built-in fallbacks, and how ensure_private_dir creates folders. Each lookup is called
 * again after the environment changes, so the tests rely on it reading its sources afresh on every
 * call. ScopedEnv objects hold the variables for a block, and TempDir gives the file tests a
 * folder of their own.
 */
#include "platform/system/folders.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/platform/system/scoped_env.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
using qp::test::ScopedEnv;

namespace {

// Keeps the permission bits and drops the file type, so the result compares directly with values
// such as 0700. A failed stat leaves the zeroed struct, and the function then returns 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(Folders, CommonAppDataPrefersOurVariableThenXdg) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv data("QUILLPRESS_DATA_DIR", "/srv/qp");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(qp::platform::common_app_data_dir(), fs::path("/srv/qp"));
    EXPECT_EQ(qp::platform::quillpress_data_root(), fs::path("/srv/qp/Tarnwell/Quillpress"));
  }
  {
    ScopedEnv data("QUILLPRESS_DATA_DIR", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    EXPECT_EQ(qp::platform::common_app_data_dir(), fs::path("/xdg/data"));
  }
  {
    ScopedEnv data("QUILLPRESS_DATA_DIR", nullptr);
    // A relative path is passed over, and the result comes from HOME plus .local/share.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(qp::platform::common_app_data_dir(), fs::path("/home/someone/.local/share"));
  }
}

TEST(Folders, HomeFallsBackToThePasswordDatabase) {
  ScopedEnv data("QUILLPRESS_DATA_DIR", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const fs::path dir = qp::platform::common_app_data_dir();
  // The home folder now depends on the account running the test, so only the shape of the path is
  // checked.
  EXPECT_TRUE(dir.is_absolute()) << dir;
  EXPECT_EQ(dir.filename(), "share");
}

TEST(Folders, DocumentsFromVariableUserDirsOrHome) {
  qp::test::TempDir tmp;
  ScopedEnv home("HOME", tmp.path().string());
  // Keeps the lookup away from the real user-dirs.dirs of whoever runs the test.
  ScopedEnv config("XDG_CONFIG_HOME", (tmp / "cfg").string());
  fs::create_directories(tmp / "cfg");
  {
    ScopedEnv docs("XDG_DOCUMENTS_DIR", "/data/docs");
    EXPECT_EQ(qp::platform::documents_dir(), fs::path("/data/docs"));
  }
  ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(qp::platform::documents_dir(), tmp.path() / "Documents");

  const struct {
    const char* file;
    // A leading $HOME is expanded and \" becomes a plain quote. A relative path, a missing closing
    // quote or a longer variable name is ignored, which leaves Documents under HOME.
    fs::path expected;
  } cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       tmp.path() / "Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/mnt/shared/Papers\"\n", fs::path("/mnt/shared/Papers")},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", tmp.path() / "My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", tmp.path() / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", tmp.path() / "Documents"},
      {"XDG_DOCUMENTS_DIRX=\"/wrong\"\n", tmp.path() / "Documents"},
  };
  for (const auto& c : cases) {
    qp::test::write_file(tmp / "cfg" / "user-dirs.dirs", c.file);
    EXPECT_EQ(qp::platform::documents_dir(), c.expected) << c.file;
  }
}

TEST(Folders, TempDir) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/qp");
    EXPECT_EQ(qp::platform::temp_dir(), fs::path("/var/tmp/qp"));
  }
  ScopedEnv tmp("TMPDIR", nullptr);
  EXPECT_EQ(qp::platform::temp_dir(), fs::path("/tmp"));
}

TEST(Folders, ScreenPixelsPerInch) {
  const struct {
    const char* value;
    // The whole text must be a positive number that fits, so 96dpi and 99999999999 both give the
    // default of 96.
    int expected;
  } cases[] = {{nullptr, 96}, {"120", 120}, {"144", 144}, {"", 96},      {"0", 96},
               {"-96", 96},   {"96dpi", 96}, {"abc", 96}, {"99999999999", 96}};
  for (const auto& c : cases) {
    ScopedEnv dpi("QUILLPRESS_SCREEN_DPI", c.value);
    EXPECT_EQ(qp::platform::screen_pixels_per_inch(), c.expected) << (c.value ? c.value : "unset");
  }
}

TEST(Folders, EnsurePrivateDirCreatesOwnerOnlyFolders) {
  qp::test::TempDir tmp;
  fs::create_directories(tmp / "existing");
  fs::permissions(tmp / "existing", fs::perms(0755));
  const fs::path deep = tmp / "existing" / "a" / "b" / "c";
  // With an empty mask the 0700 checked below must come from the function itself. The mask belongs
  // to the whole process, so it is put back before ASSERT_TRUE, which leaves the test on failure.
  const mode_t old_mask = ::umask(0);
  const bool made = qp::platform::ensure_private_dir(deep);
  ::umask(old_mask);
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(mode_of(tmp / "existing" / "a"), 0700u);
  EXPECT_EQ(mode_of(deep), 0700u);
  EXPECT_EQ(mode_of(tmp / "existing"), 0755u);  // folders it did not create keep their access
  EXPECT_TRUE(qp::platform::ensure_private_dir(deep));  // already there
  // Appending an empty part makes the path end in a separator, which must not count as a failure.
  EXPECT_TRUE(qp::platform::ensure_private_dir(tmp / "trailing" / ""));
}

TEST(Folders, EnsurePrivateDirFailsOnFilesInTheWay) {
  qp::test::TempDir tmp;
  qp::test::write_file(tmp / "file", "x");
  EXPECT_FALSE(qp::platform::ensure_private_dir(tmp / "file"));
  EXPECT_FALSE(qp::platform::ensure_private_dir(tmp / "file" / "sub"));
  EXPECT_FALSE(qp::platform::ensure_private_dir(fs::path()));
}

}  // namespace

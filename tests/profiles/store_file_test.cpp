// Store files on disk: creation from the defaults, damaged files, atomic and
// merged saves, permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "profiles/default_store.hpp"
#include "profiles/store_file.hpp"
#include "profiles/twIniFile.hpp"
#include "tests/support/recording_logger.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::profiles {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type bits, so a regular file with owner read and write compares as 0600.
// If stat fails, the zeroed struct yields mode 0 and the expectation names the path.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

std::string stored_text(const fs::path& p) {
  return decompress_store_text(qp::test::read_file(p));
}

// The hook is shared by the whole process, so one left set would also fire in later tests.
// Clearing it in a destructor works however the scope is left.
struct HookReset {
  ~HookReset() { set_after_temp_written_hook({}); }
};

// Compares both forms: the raw bytes on disk with the compressed default, and the parsed text with
// the plain default.
TEST(StoreFile, MissingProfileStoreIsCreatedFromDefaultsOwnerOnly) {
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  TtwIniFile ini;
  ini.LoadFromFile(path);
  EXPECT_EQ(qp::test::read_file(path), std::string(default_profile_store()));
  EXPECT_EQ(ini.Text(), std::string(default_profile_store_text()));
  EXPECT_EQ(mode_of(path), 0600u);
  // The load itself wrote the file, but that does not count as a change, so a later
  // SaveChangesToFile has nothing to write.
  EXPECT_FALSE(ini.Modified());
}

// The file name decides what a missing store starts with: Profiles.twf gets the default profiles,
// PlugIn.twf nothing. The created file is still a proper compressed stream, one that decompresses
// to the empty string.
TEST(StoreFile, OtherMissingStoreIsCreatedEmpty) {
  qp::test::TempDir dir;
  TtwIniFile ini;
  ini.LoadFromFile(dir / "PlugIn.twf");
  EXPECT_TRUE(ini.Lines().empty());
  EXPECT_EQ(stored_text(dir / "PlugIn.twf"), "");
}

// Each kind of damage must end the same way: the original bytes move to Profiles.twf.damaged, one
// warning is logged and the defaults take the store's place.
TEST(StoreFile, DamagedStoreIsKeptBesideAndRecreated) {
  const std::string good = compress_store_text("[Mine\\8]\r\nTitle8=x\r\n");
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x40;
  const std::string cases[] = {
      "garbage, not zlib at all",
      "",                                     // zero bytes
      good.substr(0, good.size() - 3),        // truncated
      flipped,                                // one flipped byte
      good + "trailing",                      // bytes after the stream
  };
  for (const auto& bytes : cases) {
    qp::test::TempDir dir;
    const fs::path path = dir / "Profiles.twf";
    qp::test::write_file(path, bytes);
    qp::test::RecordingLogger log;
    TtwIniFile ini;
    ini.LoadFromFile(path);
    // This has to be an ASSERT, because messages[0] below does not exist when nothing was logged.
    ASSERT_EQ(log.messages.size(), 1u);
    const auto& m = log.messages[0];
    EXPECT_NE(m.text.find("Profiles.twf.damaged"), std::string::npos) << m.text;
    EXPECT_EQ(m.level, qp::log::Level::warning);
    EXPECT_EQ(m.kind, qp::ErrorKind::damaged);
    EXPECT_EQ(qp::test::read_file(dir / "Profiles.twf.damaged"), bytes);
    EXPECT_EQ(ini.Text(), std::string(default_profile_store_text()));
  }
}

TEST(StoreFile, SecondDamagedCopyDoesNotOverwriteTheFirst) {
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  // Both rounds share one directory. The first load moves "first" aside and recreates the store,
  // which the second round overwrites with "second". That load finds the .damaged name taken and
  // uses .damaged.2.
  for (const char* bytes : {"first", "second"}) {
    qp::test::write_file(path, bytes);
    qp::test::RecordingLogger log;
    TtwIniFile ini;
    ini.LoadFromFile(path);
  }
  EXPECT_EQ(qp::test::read_file(dir / "Profiles.twf.damaged"), "first");
  EXPECT_EQ(qp::test::read_file(dir / "Profiles.twf.damaged.2"), "second");
}

// The content is not a valid store either, so this separates "cannot be read" from "damaged":
// treating it as damaged would move it aside and write defaults. The mode is restored before the
// last check so that the test can read the file.
TEST(StoreFile, UnreadableStoreRaisesAndIsLeftAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  qp::test::write_file(path, "whatever");
  ::chmod(path.c_str(), 0);
  TtwIniFile ini;
  EXPECT_THROW(ini.LoadFromFile(path), EStoreError);
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(qp::test::read_file(path), "whatever");
}

TEST(StoreFile, FailedSaveLeavesTheOldStoreWhole) {
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  TtwIniFile ini;
  ini.LoadFromFile(path);
  const std::string before = qp::test::read_file(path);
  // Gives the in-memory store text that differs from the file, so a save that got through would
  // show up in the comparison with the old bytes.
  ini.WriteString("New", "Title", "changed");
  {
    // The inner scope clears the hook as soon as the failed save has been checked. The hook throws
    // once the temp file exists, so the save has to remove that file itself.
    HookReset reset;
    set_after_temp_written_hook([](const fs::path&) { throw EStoreError("disk full"); });
    EXPECT_THROW(ini.SaveToFile(path), EStoreError);
  }
  EXPECT_EQ(qp::test::read_file(path), before);
  // Looks for ".tmp" in the full path, which includes the directory, so the name of the test
  // directory must not contain it either.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// A forked child dies inside the save, right after the temp file is written, and the parent then
// checks the store. Unlike a thrown error, this leaves the save no chance to clean up.
TEST(StoreFile, SaveKilledHalfWayLeavesTheOldStoreWhole) {
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  TtwIniFile ini;
  ini.LoadFromFile(path);
  const std::string before = qp::test::read_file(path);
  // Without a change SaveChangesToFile would write nothing and the hook would not be reached.
  ini.WriteString("New", "Title", "changed");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set only in the child's copy of memory, so the parent needs no reset. _exit skips
    // destructors; an ordinary return would let the child's TempDir act on the directory the
    // parent still uses.
    set_after_temp_written_hook([](const fs::path&) { ::_exit(9); });
    try {
      ini.SaveChangesToFile(path);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 9 proves that the child died in the hook. A save that returned or threw without getting there
  // would end with 0.
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(qp::test::read_file(path), before);
  TtwIniFile again;
  again.LoadFromFile(path);  // the lock is free again; the leftover temp file is ignored
  EXPECT_EQ(again.Text(), std::string(default_profile_store_text()));
}

TEST(StoreFile, SavedFileIsOwnerOnlyEvenWhenTheOldOneWasNot) {
  qp::test::TempDir dir;
  const fs::path path = dir / "PlugIn.twf";
  // A valid empty store, so the load accepts it as it is. Damaged bytes would be replaced during
  // the load, and the 0644 file would be gone before the save under test.
  qp::test::write_file(path, compress_store_text(""));
  ::chmod(path.c_str(), 0644);
  TtwIniFile ini;
  ini.LoadFromFile(path);
  // The change makes the save really write; otherwise the file would keep mode 0644.
  ini.WriteString("Headings", "Headings Count", "1");
  ini.SaveChangesToFile(path);
  EXPECT_EQ(mode_of(path), 0600u);
}

// Manager a holds the text from before b's save. If a wrote it back, "from b" would be lost. The
// read in between, whose result is dropped, shows that reading does not mark the store as changed.
TEST(StoreFile, ManagerThatChangedNothingWritesNothing) {
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  TtwIniFile a;
  a.LoadFromFile(path);
  TtwIniFile b;
  b.LoadFromFile(path);
  b.WriteString("[PDF - Best Quality]", "Title", "from b");
  b.SaveChangesToFile(path);
  a.ReadString("[PDF - Best Quality]", "Title", "");
  a.SaveChangesToFile(path);  // nothing changed in a
  TtwIniFile check;
  check.LoadFromFile(path);
  EXPECT_EQ(check.ReadString("[PDF - Best Quality]", "Title", ""), "from b");
}

// Both managers start from the same text and b saves first, so a's save has to merge its own
// changes into b's file. The edits cover different keys in one section, a new section on each
// side, and a deletion of a section that a still holds.
TEST(StoreFile, ChangesOfTwoManagersAreBothKept) {
  qp::test::TempDir dir;
  const fs::path path = dir / "Profiles.twf";
  TtwIniFile a;
  a.LoadFromFile(path);
  TtwIniFile b;
  b.LoadFromFile(path);
  a.WriteString("[PDF - Best Quality]", "Author", "A");
  a.WriteString("Profile A", "Title", "a");
  b.WriteString("[PDF - Best Quality]", "Subject", "B");
  b.WriteString("Profile B", "Title", "b");
  b.DeleteSection("[PDF - Best Portability]");
  b.SaveChangesToFile(path);
  a.SaveChangesToFile(path);
  EXPECT_FALSE(a.Modified());
  TtwIniFile check;
  check.LoadFromFile(path);
  EXPECT_EQ(check.ReadString("[PDF - Best Quality]", "Author", ""), "A");
  EXPECT_EQ(check.ReadString("[PDF - Best Quality]", "Subject", ""), "B");
  EXPECT_EQ(check.ReadString("Profile A", "Title", ""), "a");
  EXPECT_EQ(check.ReadString("Profile B", "Title", ""), "b");
  EXPECT_FALSE(check.SelectSection("[PDF - Best Portability]"));
  // Each new section got its own number in the merged file.
  check.SelectSection("Profile A");
  // SectionNumber() answers for the section selected last, so the first number must be copied
  // before "Profile B" is selected.
  std::string na = check.SectionNumber();
  check.SelectSection("Profile B");
  EXPECT_NE(na, check.SectionNumber());
  // a now sees the merged file.
  EXPECT_EQ(a.ReadString("Profile B", "Title", ""), "b");
}

}  // namespace
}  // namespace qp::profiles

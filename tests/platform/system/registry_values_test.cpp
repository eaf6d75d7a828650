/*
 * Checks a small store of name=value lines that stands in for the registry, with one file for the
 * user and one for the whole machine. Reads ask the user's file first, then the machine's, and
 * then fall back to a default, which for the language comes from the locale. Writes and removals
 * edit one given file and keep its unrelated lines. Each test starts with a Sandbox, which
 * redirects both paths and clears the locale variables, so no real settings are read or changed.
 */
#include "platform/system/registry_values.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/platform/system/scoped_env.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
namespace qpp = qp::platform;
using qp::test::ScopedEnv;

namespace {

// Returns the permission bits without the file type, for comparison with values such as 0600.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Points the user's and the machine-wide file into a private folder.
struct Sandbox {
  // Must stay the first member: the initialisers below build their paths from it, and members are
  // initialised in declaration order.
  qp::test::TempDir tmp;
  ScopedEnv data{"QUILLPRESS_DATA_DIR", (tmp / "data").string()};
  ScopedEnv system{"QUILLPRESS_SYSTEM_CONFIG", (tmp / "quillpress.conf").string()};
  // Without these three the language checks would depend on the locale of the machine running the
  // tests.
  ScopedEnv lc_all{"LC_ALL", nullptr};
  ScopedEnv lc_messages{"LC_MESSAGES", nullptr};
  ScopedEnv lang{"LANG", nullptr};
};

TEST(RegistryValues, FilesLiveUnderTheDataRootAndEtc) {
  Sandbox box;
  EXPECT_EQ(qpp::user_registry_file(), box.tmp / "data" / "Tarnwell" / "Quillpress" / "registry.ini");
  EXPECT_EQ(qpp::system_registry_file(), box.tmp / "quillpress.conf");
  // Hides the Sandbox's setting until the end of the test, which shows the built-in path.
  ScopedEnv unset("QUILLPRESS_SYSTEM_CONFIG", nullptr);
  EXPECT_EQ(qpp::system_registry_file(), fs::path("/etc/quillpress.conf"));
}

TEST(RegistryValues, MissingFileOrValueGivesDefaults) {
  Sandbox box;
  EXPECT_FALSE(qpp::registry_value(qpp::kInstallationPathValue));
  EXPECT_FALSE(qpp::read_registry_value(box.tmp / "absent.ini", "x"));
  EXPECT_TRUE(qpp::read_registry_file(box.tmp / "absent.ini").empty());
  EXPECT_EQ(qpp::language_selected(), "ENU");
  EXPECT_TRUE(qpp::installation_path().is_absolute());
}

TEST(RegistryValues, ParsesNameValueLines) {
  Sandbox box;
  const fs::path file = box.tmp / "r.ini";
  qp::test::write_file(file,
                       "\xEF\xBB\xBF# comment\r\n"
                       "[Software]\n"
                       "; another comment\n"
                       "  Installation Path =  /opt/quill press  \r\n"
                       "no equals sign\n"
                       "=no name\n"
                       "Language Selected=ENU\n"
                       "language selected=PTB\n"
                       "Empty=\n"
                       "Equation=a=b");
  // Spaces around the name and value are trimmed along with the carriage return, while the space
  // inside the value stays.
  EXPECT_EQ(qpp::read_registry_value(file, "Installation Path"), "/opt/quill press");
  EXPECT_EQ(qpp::read_registry_value(file, "LANGUAGE SELECTED"), "PTB");  // last one wins
  EXPECT_EQ(qpp::read_registry_value(file, "Empty"), "");
  // Only the first equals sign separates name from value.
  EXPECT_EQ(qpp::read_registry_value(file, "Equation"), "a=b");
  EXPECT_FALSE(qpp::read_registry_value(file, "no equals sign"));
  // Both language lines are kept as entries, which makes five with the path, Empty and Equation.
  // Comments, the section header and the lines lacking a name or an equals sign are dropped.
  EXPECT_EQ(qpp::read_registry_file(file).size(), 5u);
}

TEST(RegistryValues, WriteIsPrivateAtomicAndKeepsOtherLines) {
  Sandbox box;
  const fs::path file = qpp::user_registry_file();
  // The data folder does not exist yet, so the write has to create the folders as well as the
  // file.
  qpp::write_registry_value(file, qpp::kLanguageSelectedValue, "PTB");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(qpp::language_selected(), "PTB");

  qp::test::write_file(file, "# keep me\nLanguage Selected=PTB\nOther=1\nlanguage selected=XXX\n");
  // Names match without regard to case. The first match is rewritten in place and the later
  // duplicate goes, since the last one would win on reading. A name not yet present is added at
  // the end.
  qpp::write_registry_value(file, "Language Selected", "ENU");
  qpp::write_registry_value(file, "Installation Path", "/opt/tarnwell");
  EXPECT_EQ(qp::test::read_file(file),
            "# keep me\nLanguage Selected=ENU\nOther=1\nInstallation Path=/opt/tarnwell\n");
  EXPECT_EQ(qpp::installation_path(), fs::path("/opt/tarnwell"));

  qpp::remove_registry_value(file, "other");
  EXPECT_EQ(qp::test::read_file(file), "# keep me\nLanguage Selected=ENU\nInstallation Path=/opt/tarnwell\n");
  // No temporary files are left beside it.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(RegistryValues, MachineWideFileIsOverriddenByTheUsersFile) {
  Sandbox box;
  // The explicit mode replaces the owner-only default, so other accounts can read the machine-wide
  // file.
  qpp::write_registry_value(qpp::system_registry_file(), "Installation Path", "/usr/lib/quillpress", 0644);
  qpp::write_registry_value(qpp::system_registry_file(), "Language Selected", "PTB", 0644);
  EXPECT_EQ(mode_of(qpp::system_registry_file()), 0644u);
  EXPECT_EQ(qpp::installation_path(), fs::path("/usr/lib/quillpress"));
  EXPECT_EQ(qpp::language_selected(), "PTB");
  qpp::write_registry_value(qpp::user_registry_file(), "Language Selected", "ENU");
  EXPECT_EQ(qpp::language_selected(), "ENU");
  // The override works per value: the user's file now exists but holds no path, so the machine's
  // still counts.
  EXPECT_EQ(qpp::installation_path(), fs::path("/usr/lib/quillpress"));
}

TEST(RegistryValues, LanguageFollowsTheLocaleWhenNotStored) {
  Sandbox box;
  const struct {
    const char* lc_all;
    const char* lang;
    // LC_ALL outranks LANG, so de_DE.UTF-8 with pt_BR gives ENU. The language part must be exactly
    // pt, which accepts pt_PT@euro but not ptx.
    const char* expected;
  } cases[] = {
      {nullptr, "pt_BR.UTF-8", "PTB"}, {nullptr, "pt", "PTB"},       {nullptr, "en_US.UTF-8", "ENU"},
      {"de_DE.UTF-8", "pt_BR", "ENU"}, {"pt_PT@euro", nullptr, "PTB"}, {nullptr, "ptx", "ENU"},
      {nullptr, "C", "ENU"},
  };
  for (const auto& c : cases) {
    ScopedEnv all("LC_ALL", c.lc_all);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(qpp::language_selected(), c.expected) << (c.lc_all ? c.lc_all : "") << "/" << (c.lang ? c.lang : "");
  }
}

TEST(RegistryValues, RejectsWhatAFileCannotHold) {
  Sandbox box;
  const fs::path file = box.tmp / "r.ini";
  // None of these would read back as written: a=b would split at the equals sign, padding would be
  // trimmed, # would start a comment, and a line break would end the value early.
  EXPECT_THROW(qpp::write_registry_value(file, "", "x"), qpp::RegistryError);
  EXPECT_THROW(qpp::write_registry_value(file, "a=b", "x"), qpp::RegistryError);
  EXPECT_THROW(qpp::write_registry_value(file, " padded", "x"), qpp::RegistryError);
  EXPECT_THROW(qpp::write_registry_value(file, "#name", "x"), qpp::RegistryError);
  EXPECT_THROW(qpp::write_registry_value(file, "Name", "two\nlines"), qpp::RegistryError);
  // The checks come before any writing, so a rejected value leaves no file behind.
  EXPECT_FALSE(fs::exists(file));
  qp::test::write_file(box.tmp / "blocker", "x");
  // A regular file stands where the folder should be, and this failure to write is reported with
  // the same exception type.
  EXPECT_THROW(qpp::write_registry_value(box.tmp / "blocker" / "r.ini", "Name", "x"), qpp::RegistryError);
}

}  // namespace

// The profile manager on a private data root: folders, profile list,
// creating, deleting, copying and looking up profiles, and what it saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "profiles/twProfileExceptions.hpp"
#include "profiles/twProfileManager.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::profiles {
namespace {

namespace fs = std::filesystem;

// The order in which GetProfileNames must return the built-in profiles. The repeated Last Saved
// State is expected, and General Settings is absent because it holds settings and is not a
// profile.
const std::vector<std::string> kBuiltinList = {
    "Last Saved State",
    "[PDF - Best Quality]",
    "[PDF - Text Only]",
    "[PDF - All Content As Image]",
    "[PDF - Best Portability]",
    "[PDF - View Only Permissions but Without Password]",
    "Last Saved State"};

// Only the nine permission bits. The struct starts zeroed, so a path that does not exist gives 0
// and fails the comparison.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(ProfileManager, FreshRootGetsFoldersStoresAndBuiltinProfiles) {
  qp::test::TempDir dir;
  const fs::path root = dir / "Tarnwell" / "Quillpress";
  {
    // The manager lives in an inner block, so whatever it writes on closing is on disk before the
    // modes are checked.
    TtwProfileManager m(root);
    EXPECT_TRUE(m.ProfileStoreLoaded());
    EXPECT_TRUE(m.AddinStoreLoaded());
    EXPECT_EQ(m.GetProfileNames(), kBuiltinList);
    EXPECT_EQ(m.LastProfileAtCreation(), "PDF - Best Quality");
    EXPECT_EQ(m.WatermarkNames().size(), 7u);
  }
  for (const char* f : {"Profiles/Profiles.twf", "Profiles/PlugIn.twf",
                        "Profiles/WatermarkProfiles.xml"})
    EXPECT_EQ(mode_of(root / f), 0600u) << f;
  for (const char* d : {"Profiles", "Output"}) EXPECT_EQ(mode_of(root / d), 0700u) << d;
}

// Pins the texts exactly, including the lone CR and the double space in the message about invalid
// names.
TEST(ProfileManager, ProfileExceptionsCarryTheirMessages) {
  EXPECT_STREQ(EProfileNotFound().what(), "A profile with the specified name does not exist.");
  EXPECT_STREQ(EProfileCantDelete().what(),
               "The Default Standard Setting can not be deleted or Modified.");
  EXPECT_STREQ(EInvalidProfileName().what(),
               "A profilename cannot contain any of the following characters:\r"
               "\\ / :  * ? \" < > |");
  EXPECT_STREQ(EProfileAlreadyExists().what(), "The profile by specified name already exists.");
}

enum class Expect { Ok, CantDelete, AlreadyExists, Invalid, NotFound };

// Turns the type of the exception into a value, so tables can list the expected result. An
// exception of another type passes through and fails the test.
Expect outcome(const std::function<void()>& f) {
  try {
    f();
    return Expect::Ok;
  } catch (const EProfileCantDelete&) {
    return Expect::CantDelete;
  } catch (const EProfileAlreadyExists&) {
    return Expect::AlreadyExists;
  } catch (const EInvalidProfileName&) {
    return Expect::Invalid;
  } catch (const EProfileNotFound&) {
    return Expect::NotFound;
  }
}

TEST(ProfileManager, CreateProfileChecksNames) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  m.CreateProfile("Existing");
  // Built-in names are refused with or without their brackets, and General Settings is reserved
  // too, although it is not a profile. Existing names are compared without regard to case, so
  // EXISTING collides with Existing.
  const std::pair<const char*, Expect> cases[] = {
      {"New One", Expect::Ok},
      {"a/b", Expect::Invalid},
      {"c:d", Expect::Invalid},
      {"back\\slash", Expect::Invalid},
      {"has]bracket", Expect::Invalid},
      {"", Expect::Invalid},
      {"line\nbreak", Expect::Invalid},
      {"Last Saved State", Expect::CantDelete},
      {"PDF - Best Quality", Expect::CantDelete},
      {"PDF - Text Only", Expect::CantDelete},
      {"[PDF - Text Only]", Expect::CantDelete},
      {"General Settings", Expect::CantDelete},
      {"Existing", Expect::AlreadyExists},
      {"EXISTING", Expect::AlreadyExists},
  };
  // The init capture copies the name because C++17 does not let a lambda capture a structured
  // binding directly.
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(outcome([&, n = name] { m.CreateProfile(n); }), expected) << name;
}

TEST(ProfileManager, NewProfileCopiesBestQualityPlusNeverEmbedFonts) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  auto s = m.CreateProfile("Mine");
  EXPECT_EQ(s->Section(), "Mine");
  auto* store = m.ProfileStore();
  // Compared with the source's own key count, so the test holds even if the built-in store gains
  // keys.
  EXPECT_EQ(store->ReadSectionKeys("Mine").size(),
            store->ReadSectionKeys("[PDF - Best Quality]").size() + 1);
  EXPECT_EQ(s->PDFCompresionLevel(), 2);
  EXPECT_EQ(s->WatermarkProfile(), "Confidential-Across");
  EXPECT_EQ(m.GetProfileNames().back(), "Mine");
}

// One name is the ending of the other. Writing, reading and deleting must each hit the whole name,
// or the title of one profile would show up in the other.
TEST(ProfileManager, SimilarNamesStaySeparate) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  m.CreateProfile("My Test")->SetTitle("mine");
  auto test = m.CreateProfile("Test");
  test->SetTitle("other");
  EXPECT_EQ(m.GetProfileSettings("My Test")->Title(), "mine");
  EXPECT_EQ(m.GetProfileSettings("Test")->Title(), "other");
  m.DeleteProfile("My Test");
  EXPECT_EQ(m.GetProfileSettings("Test")->Title(), "other");
  EXPECT_THROW(m.GetProfileSettings("My Test"), EProfileNotFound);
}

TEST(ProfileManager, DeleteProfileRules) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  m.CreateProfile("Gone Soon");
  // The rows run in order on one manager: the first Gone Soon succeeds, and the second finds
  // nothing left to delete.
  const std::pair<const char*, Expect> cases[] = {
      {"[PDF - Text Only]", Expect::CantDelete},
      {"PDF - Text Only", Expect::CantDelete},
      {"Last Saved State", Expect::CantDelete},
      {"General Settings", Expect::NotFound},  // not a profile at all
      {"Nobody", Expect::NotFound},
      {"Gone Soon", Expect::Ok},
      {"Gone Soon", Expect::NotFound},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(outcome([&, n = name] { m.DeleteProfile(n); }), expected) << name;
  // Neither the refused deletions nor the successful one may have touched a built-in profile.
  EXPECT_EQ(m.GetProfileNames(), kBuiltinList);
}

TEST(ProfileManager, LookupWithoutBracketsReadsTheBracketedSection) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  auto s = m.GetProfileSettings("PDF - Best Quality");
  EXPECT_EQ(s->Section(), "[PDF - Best Quality]");
  EXPECT_EQ(s->PDFCompresionLevel(), 2);
  // The write must go to the bracketed section that the lookup found. Using the name as the caller
  // spelled it would create a new section, which the list below would show.
  s->SetAuthor("someone");
  EXPECT_EQ(m.GetProfileNames(), kBuiltinList);  // no stray section
  // The missing brackets are the only liberty the lookup takes; the beginning of a name is not
  // enough.
  EXPECT_THROW(m.GetProfileSettings("PDF"), EProfileNotFound);
}

TEST(ProfileManager, CopyProfileRules) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  m.CreateProfile("Target")->SetTitle("old");
  m.GetProfileSettings("PDF - Text Only")->SetTitle("from text only");
  // An existing target without permission to overwrite is an ordinary answer, false, and not an
  // exception, and the target keeps its title.
  EXPECT_FALSE(m.CopyProfile("PDF - Text Only", "Target", false));
  EXPECT_EQ(m.GetProfileSettings("Target")->Title(), "old");
  EXPECT_TRUE(m.CopyProfile("PDF - Text Only", "Target", true));
  EXPECT_EQ(m.GetProfileSettings("Target")->Title(), "from text only");
  // PDFImage is 0 in the Text Only profile, so the copy brought the other settings along and not
  // just the title.
  EXPECT_FALSE(m.GetProfileSettings("Target")->PDFImage());
  EXPECT_TRUE(m.CopyProfile("Target", "Fresh", false));
  EXPECT_EQ(outcome([&] { m.CopyProfile("Nobody", "X", true); }), Expect::NotFound);
  // Overwriting does not lift the protection of built-in profiles. Last Saved State is the
  // exception as a target, as the last line shows, though it can be neither created nor deleted.
  EXPECT_EQ(outcome([&] { m.CopyProfile("Target", "PDF - Best Quality", true); }),
            Expect::CantDelete);
  EXPECT_EQ(outcome([&] { m.CopyProfile("Target", "a*b", true); }), Expect::Invalid);
  EXPECT_TRUE(m.CopyProfile("Target", "Last Saved State", true));
}

TEST(ProfileManager, TypedReadersGiveCatalogueDefaultsWhenKeysAreMissing) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  auto s = m.CreateProfile("Sparse");
  auto* store = m.ProfileStore();
  // Writing an empty value removes the line while the header stays, so this leaves a section that
  // exists but has no keys.
  for (const auto& key : store->ReadSectionKeys("Sparse")) store->WriteString("Sparse", key, "");
  // Reads of keys gone from an existing section give the catalogue's defaults,
  // not the legacy lines.
  EXPECT_FALSE(s->PDFText());
  // The profile was copied with 2 here and with Confidential-Across as its watermark. Reading 1
  // and None shows that the values come from the defaults and not from remains of the copy.
  EXPECT_EQ(s->PDFCompresionLevel(), 1);
  EXPECT_TRUE(s->EnableEncryption());
  EXPECT_DOUBLE_EQ(s->TIFFHorizontal(), 1.0);
  EXPECT_EQ(s->WatermarkProfile(), "None");
  EXPECT_EQ(s->DefaultFileName(), "Output");
  EXPECT_EQ(s->wtmkSelectPageRange(), "1-");
  EXPECT_EQ(s->IfFileExists(), 1);
  EXPECT_EQ(s->LaunchOnPrintPageRun(), 0);
  EXPECT_EQ(s->LaunchOnEndRun(), 1);
  // The folder depends on the user running the test, so only its presence is checked.
  EXPECT_FALSE(s->DefaultFolder().empty());
  EXPECT_EQ(s->HTMLLinkFontData().face, "Wingdings");
  EXPECT_EQ(s->HTMLLinkFontData().color, -16777208);
}

TEST(ProfileManager, ListsFontsAndWatermarkNamesRoundTrip) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  auto s = m.CreateProfile("Lists");
  // Commas, an empty line and double quotes are what could break a list that is stored as a single
  // value.
  const std::vector<std::string> body = {"Hello, world", "", "say \"hi\"", "plain"};
  s->SetSMTPBody(body);
  EXPECT_EQ(s->SMTPBody(), body);
  TtwFontText f{"Times New Roman", 14, 0, 255, true, false, true, false};
  s->SetHTMLLinkFontData(f);
  EXPECT_EQ(s->HTMLLinkFontData(), f);
  s->SetWatermarkProfile("Sample");
  EXPECT_EQ(s->WatermarkProfile(), "Sample");
  // The name is checked against the known watermarks when it is set, so a profile cannot be given
  // one that does not exist.
  EXPECT_THROW(s->SetWatermarkProfile("No Such Watermark"), EProfileNotFound);
  s->SetTIFFHorizontal(1.5);
  // Read from the store itself to see the text that was written, with a dot as the decimal sign.
  EXPECT_EQ(m.ProfileStore()->ReadString("Lists", "TIFFHorizontal", ""), "1.5");
}

TEST(ProfileManager, WriteValueChecksTypes) {
  qp::test::TempDir dir;
  TtwProfileManager m(dir.path());
  auto s = m.CreateProfile("Typed");
  // Key, input and stored form. Values are normalised before they are stored: true becomes 1, and
  // 2,5 becomes 2.5. The key is found regardless of case.
  const std::tuple<const char*, const char*, const char*> good[] = {
      {"PDFText", "true", "1"},       {"pdftext", "0", "0"},      {"JPEGQuality", "3", "3"},
      {"TIFFVertical", "2,5", "2.5"}, {"Title", "A title", "A title"},
  };
  for (const auto& [key, in, stored] : good) {
    s->WriteValue(key, in);
    EXPECT_EQ(s->ReadValue(key), stored) << key;
  }
  // Each of these has the wrong form for its key's type, and the last key is not known at all.
  // WriteValue throws instead of storing text that a typed reader could not parse.
  EXPECT_THROW(s->WriteValue("PDFText", "maybe"), EInvalidSetting);
  EXPECT_THROW(s->WriteValue("JPEGQuality", "high"), EInvalidSetting);
  EXPECT_THROW(s->WriteValue("TIFFVertical", "x"), EInvalidSetting);
  EXPECT_THROW(s->WriteValue("NoSuchKey", "1"), EInvalidSetting);
}

TEST(ProfileManager, GeneralAndShellSettings) {
  qp::test::TempDir dir;
  {
    TtwProfileManager m(dir.path());
    EXPECT_EQ(m.LastProfile(), "PDF - Best Quality");  // section 7 has no such line
    EXPECT_EQ(m.ProfileName(), "[PDF - Best Quality]");
    EXPECT_TRUE(m.ShowSaveDialog());
    EXPECT_EQ(m.FileExistsOptPage(), 1);
    // These setters change the first manager only. The end of the block destroys it, which saves
    // the changes for the second manager to load.
    m.SettwPS(true);
    m.SetSelectedProfile("Mine");
    m.SetInputFileIndex(3);
    m.SetInputFileName("/tmp/a.doc");
    m.SetShellFileExistsOpt(2);
  }
  TtwProfileManager m(dir.path());
  EXPECT_TRUE(m.twPS());
  EXPECT_EQ(m.SelectedProfile(), "Mine");
  // The shell's choice is kept apart from the general one: 2 was set here, while FileExistsOpt
  // below still gives 0.
  EXPECT_EQ(m.ShellFileExistsOpt(), 2);
  EXPECT_EQ(m.FileExistsOpt(), 0);
  EXPECT_EQ(m.InputFileName(), "");  // index 0
  // Input file names are stored per index, and the index itself starts at 0 in a new manager. The
  // name saved under 3 appears only once that index is chosen again.
  m.SetInputFileIndex(3);
  EXPECT_EQ(m.InputFileName(), "/tmp/a.doc");
}

TEST(ProfileManager, OnlyChangesAreSavedAndAnIdleManagerWritesNothing) {
  qp::test::TempDir dir;
  const fs::path store = dir / "Profiles" / "Profiles.twf";
  // This manager loads the store before the dialog adds its profile, so its copy is out of date
  // from then on. Writing that copy back as a whole would wipe out the user's new profile.
  auto job = std::make_unique<TtwProfileManager>(dir.path());  // a long print job
  {
    TtwProfileManager dialog(dir.path());
    dialog.CreateProfile("Saved By User")->SetAuthor("user");
  }
  // Taken after the dialog has closed and saved, so any later difference comes from the job.
  auto before = fs::last_write_time(store);
  const std::string bytes = qp::test::read_file(store);
  job->GetProfileSettings("PDF - Best Quality")->PDFText();
  job.reset();  // changed nothing: writes nothing
  // Contents and time are both compared, because rewriting the same bytes would show only in the
  // time.
  EXPECT_EQ(qp::test::read_file(store), bytes);
  EXPECT_EQ(fs::last_write_time(store), before);
  TtwProfileManager check(dir.path());
  EXPECT_EQ(check.GetProfileSettings("Saved By User")->Author(), "user");
}

TEST(ProfileManager, UnloadableStoreGivesDefaultsAndIsNeverWritten) {
  qp::test::TempDir dir;
  // A folder at this path can be neither read as a store nor treated as a missing file, so the
  // manager has to report an error instead of starting from the built-in store.
  fs::create_directories(dir / "Profiles" / "Profiles.twf");  // a folder where the file goes
  TtwProfileManager m(dir.path());
  EXPECT_FALSE(m.ProfileStoreLoaded());
  EXPECT_FALSE(m.ProfileStoreError().empty());
  EXPECT_TRUE(m.GetProfileNames().empty());
  // Without a store no name can be looked up, so any name gets a settings object that answers with
  // defaults instead of EProfileNotFound.
  auto s = m.GetProfileSettings("Anything");
  EXPECT_FALSE(s->HasStore());
  EXPECT_TRUE(s->EnableEncryption());
  // Setting a value has nowhere to go and is ignored without an exception; the next read gives the
  // default again.
  s->SetTitle("dropped");
  EXPECT_EQ(s->Title(), "");
  // With no store the result is false, whereas a loaded store would throw EProfileNotFound for an
  // unknown name.
  EXPECT_FALSE(m.DeleteProfile("Anything"));
}

}  // namespace
}  // namespace qp::profiles

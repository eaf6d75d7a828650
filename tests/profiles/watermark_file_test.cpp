// Changing the watermark profiles file: profiles put, replaced, deleted,
// exported and imported are read back by the output side's manager; bad
// names and bad imports change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "profiles/store_codec.hpp"
#include "profiles/twProfileExceptions.hpp"
#include "profiles/twWatermarkFile.hpp"
#include "profiles/twWatermarkManager.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::profiles {
namespace {

// Values picked to expose losses on the way through the file: markup characters that need
// escaping, a two-byte UTF-8 letter, negative numbers and an angle beyond a full turn. 60.25 and
// -12.5 are exact in binary, so they can be compared with EXPECT_EQ.
std::vector<TtwWatermarkItem> Items(const std::string& image) {
  TtwWatermarkTextItem t;
  t.text = "DRAFT <&> \xc3\xa9";
  t.x = -12.5;
  t.angle = -30;
  t.font = {"DejaVu Sans", 40, 1, 255, true, false, false, false};
  t.horiz_pos = 2;
  t.vert_pos = 1;
  TtwWatermarkImageItem i;
  i.image = image;
  i.width = 120;
  i.height = 60.25;
  i.angle = 725;
  i.aspect_ratio = true;
  i.cover_page = false;
  return {t, i};
}

TEST(WatermarkFile, PutProfilesAreReadBackByTheManager) {
  qp::test::TempDir dir;
  const auto path = twWatermarkFilePath(dir.path());
  // The image must exist, since the manager returns an empty path for a missing one.
  qp::test::write_file(dir / "logo.png", "x");
  TtwWatermarkFile file(path);
  EXPECT_EQ(file.Names().size(), 7u);  // the built-in profiles
  file.Put("Draft", Items((dir / "logo.png").string()), false);
  // Put changes only the loaded profiles; the manager below reads the file, so Save has to come
  // first.
  file.Save();
  TtwWatermarkManager m(path);
  ASSERT_EQ(m.GetProfileNames().back(), "Draft");
  const auto items = m.GetTemplates("Draft");
  ASSERT_EQ(items.size(), 2u);
  const auto& t = std::get<TtwWatermarkTextItem>(items[0]);
  EXPECT_EQ(t.text, "DRAFT <&> \xc3\xa9");
  EXPECT_EQ(t.x, -12.5);
  EXPECT_EQ(t.angle, -30);
  EXPECT_EQ(t.font.face, "DejaVu Sans");
  EXPECT_TRUE(t.font.bold);
  EXPECT_EQ(t.horiz_pos, 2);
  const auto& i = std::get<TtwWatermarkImageItem>(items[1]);
  EXPECT_EQ(i.image, (dir / "logo.png").string());
  EXPECT_EQ(i.height, 60.25);
  EXPECT_EQ(i.angle, 725);
  EXPECT_TRUE(i.aspect_ratio);
}

// The second Put replaces two items with one, so the single item found at the end shows that
// replacing discards the old content and that export and import carry the new.
TEST(WatermarkFile, ReplaceDeleteExportImport) {
  qp::test::TempDir dir;
  TtwWatermarkFile file(twWatermarkFilePath(dir.path()));
  file.Put("Draft", Items(""), false);
  EXPECT_THROW(file.Put("Draft", Items(""), false), EProfileAlreadyExists);
  file.Put("Draft", {Items("")[0]}, true);
  const std::string exported = file.Export("Draft");
  EXPECT_THROW(file.Export("Nothing"), EProfileNotFound);
  EXPECT_TRUE(file.Delete("Draft"));
  EXPECT_FALSE(file.Delete("Draft"));
  EXPECT_FALSE(file.Has("Draft"));
  EXPECT_EQ(file.Import(exported, false), std::vector<std::string>{"Draft"});
  // The profile is back after the first import, so without the replace flag it now counts as a
  // duplicate.
  EXPECT_THROW(file.Import(exported, false), EProfileAlreadyExists);
  EXPECT_EQ(file.Import(exported, true), std::vector<std::string>{"Draft"});
  file.Save();
  TtwWatermarkManager m(twWatermarkFilePath(dir.path()));
  EXPECT_EQ(m.GetTemplates("Draft").size(), 1u);
  const auto names = m.GetProfileNames();
  // Importing over an existing profile must not leave a second entry with the same name.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Draft"), 1);
}

TEST(WatermarkFile, BadNamesAndImportsChangeNothing) {
  qp::test::TempDir dir;
  TtwWatermarkFile file(twWatermarkFilePath(dir.path()));
  for (const char* name : {"", "None", " padded", "padded "})
    EXPECT_THROW(file.Put(name, Items(""), false), EInvalidProfileName) << name;
  // Covers empty text, broken XML, a wrong root, a profile list with nothing in it, and a Profile
  // under the wrong parent. Replacing is allowed in these calls, so a name already in use cannot
  // be the cause of the error.
  const char* bad[] = {"", "<not xml", "<Other/>", "<Tarnwell><WatermarkProfiles/></Tarnwell>",
                       "<Tarnwell><Other><Profile PName=\"X\"/></Other></Tarnwell>"};
  for (const char* text : bad) EXPECT_THROW(file.Import(text, true), EStoreError) << text;
  // An import applies the same name rules as Put, so the reserved name "None" is refused here too.
  EXPECT_THROW(file.Import("<Tarnwell><WatermarkProfiles><Profile PName=\"None\"/></WatermarkProfiles></Tarnwell>", true),
               EInvalidProfileName);
  EXPECT_EQ(file.Names().size(), 7u);
}

// TtwWatermarkManager treats broken XML as having no profiles, but here the constructor throws. No
// object exists that could save over a file whose content was not understood.
TEST(WatermarkFile, AnUnreadableFileIsNeverReplaced) {
  qp::test::TempDir dir;
  const auto path = twWatermarkFilePath(dir.path());
  qp::test::write_file(path, "<half");
  EXPECT_THROW(TtwWatermarkFile{path}, EStoreError);
  EXPECT_EQ(qp::test::read_file(path), "<half");
}

}  // namespace
}  // namespace qp::profiles

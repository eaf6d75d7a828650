// The numbered INI store: section selection, reads, writes, numbering,
// listing, copying and deleting, on a fresh built-in default store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profiles/default_store.hpp"
#include "profiles/twIniFile.hpp"

namespace qp::profiles {
namespace {

// Each caller gets a store of its own, so what one test writes or deletes cannot show up in
// another.
TtwIniFile fresh_store() {
  TtwIniFile ini;
  ini.SetText(default_profile_store_text());
  return ini;
}

TEST(IniFile, ReadsFromFreshDefaultStore) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // A key missing from an existing section gives the caller's default. When the section itself
  // does not exist, a bare line without a number may answer instead: PDF - Best Quality without
  // its brackets is no section here, so Title reads as the empty legacy value and not as
  // "default".
  const Case cases[] = {
      {"[PDF - Best Quality]", "PDFText", "1"},
      {"[pdf - best quality]", "pdftext", "1"},          // case-insensitive
      {"General Settings", "PDFText", "default"},         // section 7 has no such line
      {"No Such Section", "EnableEncryption", "0"},       // legacy bare line
      {"General Settings", "ProfileName", "[PDF - Best Quality]"},
      {"[PDF - Text Only]", "PDFImage", "0"},
      {"[PDF - Text Only]", "wtmkSelectPageRange", "1-"},
      {"[PDF - Best Portability]", "PDF Font Embedding", "2"},
      {"[PDF - View Only Permissions but Without Password]", "Print", "0"},
      {"Last Saved State", "PDFCompresionLevel", "2"},
      {"[PDF - Best Quality]", "NeverEmbedFonts", "default"},
      {"PDF - Best Quality", "Title", ""},                // legacy bare line, empty value
  };
  TtwIniFile ini = fresh_store();
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected)
        << c.section << " / " << c.key;
}

TEST(IniFile, TypedReadsParseOrFallBack) {
  struct Case {
    const char* text;
    int integer;  // default 7
    bool boolean; // default true
    double real;  // default 2.5
  };
  // Each type falls back on its own. 1.5 is no integer and gives 7, but is a valid real; 0x1F is
  // 31 as an integer, but gives 2.5 as a real. 99999999999 does not fit an int, so only the real
  // reading keeps it. A comma is accepted as the decimal sign.
  const Case cases[] = {
      {"0x1F", 31, true, 2.5},  {"0X10", 16, true, 2.5},   {"12", 12, true, 12},
      {"0", 0, false, 0},       {"-16777208", -16777208, true, -16777208},
      {"abc", 7, true, 2.5},    {"0x", 7, true, 2.5},      {"1.5", 7, true, 1.5},
      {"1,5", 7, true, 1.5},    {"99999999999", 7, true, 99999999999.0},
      {"nan", 7, true, 2.5},    {"0xZZ", 7, true, 2.5},
  };
  TtwIniFile ini = fresh_store();
  for (const auto& c : cases) {
    ini.WriteString("Numbers", "Value", c.text);
    EXPECT_EQ(ini.ReadInteger("Numbers", "Value", 7), c.integer) << c.text;
    EXPECT_EQ(ini.ReadBool("Numbers", "Value", true), c.boolean) << c.text;
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Numbers", "Value", 2.5), c.real) << c.text;
  }
}

TEST(IniFile, FloatsAreWrittenWithADot) {
  TtwIniFile ini;
  ini.WriteFloat("S", "F", 1.25);
  // Read back as a string, so the check sees the spelling in the store and not a number parsed
  // from it.
  EXPECT_EQ(ini.ReadString("S", "F", ""), "1.25");
  ini.WriteFloat("S", "F", 1.0);
  EXPECT_EQ(ini.ReadString("S", "F", ""), "1");
}

TEST(IniFile, NewSectionTakesSmallestFreeNumberAndKeyFollowsHeader) {
  TtwIniFile ini = fresh_store();
  // The built-in sections use the numbers up to 7, so the new one becomes 8, and that number is
  // appended to each of its keys.
  ini.WriteString("My Profile", "Title", "Report");
  const auto& lines = ini.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "[My Profile\\8]");
  EXPECT_EQ(lines.back(), "Title8=Report");
  ini.WriteString("My Profile", "Author", "Me");  // inserted right after the header
  EXPECT_EQ(ini.Lines()[ini.Lines().size() - 2], "Author8=Me");

  ini.DeleteSection("My Profile");
  EXPECT_EQ(ini.SectionNumber(), "-1");
  EXPECT_FALSE(ini.SelectSection("My Profile"));
  // With the section gone, the read falls through to the bare lines. Title has one, with an empty
  // value, while Custom has none and gives the default.
  EXPECT_EQ(ini.ReadString("My Profile", "Title", "gone"), "");  // legacy "Title=" answers
  EXPECT_EQ(ini.ReadString("My Profile", "Custom", "gone"), "gone");
  // The number 8 became free with the deletion and is handed out again.
  ini.WriteString("Other", "Title", "x");
  EXPECT_TRUE(ini.SelectSection("Other"));
  EXPECT_EQ(ini.SectionNumber(), "8");
}

TEST(IniFile, DeletingSectionOneLeavesSectionElevenAlone) {
  TtwIniFile ini;
  // Title11 and Key21 also end in the digit 1. Deleting by the last character alone would take
  // them along with section 1.
  ini.SetText("[A\\1]\r\nTitle1=a\r\n[B\\11]\r\nTitle11=b\r\nKey21=x\r\n");
  ini.DeleteSection("A");
  EXPECT_EQ(ini.Lines(), (std::vector<std::string>{"[B\\11]", "Title11=b", "Key21=x"}));
}

TEST(IniFile, EmptyValueRemovesTheLine) {
  TtwIniFile ini = fresh_store();
  ini.WriteString("[PDF - Best Quality]", "SMTPServer", "mail.example");
  EXPECT_EQ(ini.ReadString("[PDF - Best Quality]", "SMTPServer", "d"), "mail.example");
  // An empty value is not stored. The line goes away, and the next read gives the default "d"
  // instead of an empty string.
  ini.WriteString("[PDF - Best Quality]", "SMTPServer", "");
  EXPECT_EQ(ini.ReadString("[PDF - Best Quality]", "SMTPServer", "d"), "d");
}

TEST(IniFile, WholeNameSelectionDoesNotPickAnEndingMatch) {
  TtwIniFile ini = fresh_store();
  // "My Test" ends in "Test", so a search that compared only the end of the header would pick the
  // wrong section.
  ini.WriteString("My Test", "Title", "mine");
  EXPECT_FALSE(ini.SelectSection("Test"));
  ini.WriteString("Test", "Title", "other");
  EXPECT_EQ(ini.ReadString("My Test", "Title", ""), "mine");
  EXPECT_EQ(ini.ReadString("Test", "Title", ""), "other");
  ini.SelectSection("My Test");
  // SectionNumber follows the latest selection, so the number is copied before the next section is
  // selected.
  std::string my = ini.SectionNumber();
  ini.SelectSection("test");  // case-insensitive
  EXPECT_NE(ini.SectionNumber(), my);
  ini.DeleteSection("Test");
  EXPECT_EQ(ini.ReadString("My Test", "Title", ""), "mine");
}

TEST(IniFile, SectionNamesIncludeLegacyHeadersInStoreOrder) {
  TtwIniFile ini = fresh_store();
  // Names are not merged: General Settings and Last Saved State appear twice, once for the legacy
  // header and once for the numbered section.
  EXPECT_EQ(ini.ReadSectionNames(),
            (std::vector<std::string>{"General Settings", "Last Saved State",
                                      "[PDF - Best Quality]", "[PDF - Text Only]",
                                      "[PDF - All Content As Image]", "[PDF - Best Portability]",
                                      "[PDF - View Only Permissions but Without Password]",
                                      "Last Saved State", "General Settings"}));
}

TEST(IniFile, CopySectionCopiesEveryKeyAndAddsNeverEmbedFonts) {
  TtwIniFile ini = fresh_store();
  auto source = ini.ReadSectionKeys("[PDF - Best Quality]");
  EXPECT_TRUE(ini.CopySection("[PDF - Best Quality]", "Mine"));
  auto copied = ini.ReadSectionKeys("Mine");
  // The one extra key is NeverEmbedFonts, which the built-in source does not have.
  EXPECT_EQ(copied.size(), source.size() + 1);
  for (const auto& k : source)
    EXPECT_NE(std::find(copied.begin(), copied.end(), k), copied.end()) << k;
  EXPECT_NE(std::find(copied.begin(), copied.end(), "NeverEmbedFonts"), copied.end());
  EXPECT_EQ(ini.ReadString("Mine", "PDFCompresionLevel", ""), "2");

  // Without brackets the bracketed section is the source.
  EXPECT_TRUE(ini.CopySection("PDF - Text Only", "Second"));
  EXPECT_EQ(ini.ReadString("Second", "PDFImage", ""), "0");

  // A missing source only creates the target, with the key "1" (whose line
  // ends in digits and so is never listed as one of the section's keys).
  EXPECT_TRUE(ini.CopySection("Nothing", "Third"));
  EXPECT_TRUE(ini.SelectSection("Third"));
  EXPECT_EQ(ini.ReadString("Third", "1", "none"), "");
}

TEST(IniFile, OddLinesStayButAreNeverMatched) {
  TtwIniFile ini;
  // Lines that fit no pattern: an empty one, a header without a number, text without an equals
  // sign, a header whose backslash has no digits after it, and a value without a key.
  ini.SetText("\r\n[Bare]\r\njunk line\r\n[Sec\\3]\r\nKey3=v\r\n[NoNumber\\]\r\n=empty\r\n");
  EXPECT_EQ(ini.ReadString("Sec", "Key", ""), "v");
  EXPECT_FALSE(ini.SelectSection("NoNumber"));
  EXPECT_FALSE(ini.SelectSection("Bare"));
  // The write replaces Key3 where it stands. The full text is compared afterwards because the odd
  // lines must keep their bytes and their places.
  ini.WriteString("Sec", "Key", "w");
  EXPECT_EQ(ini.Text(),
            "\r\n[Bare]\r\njunk line\r\n[Sec\\3]\r\nKey3=w\r\n[NoNumber\\]\r\n=empty\r\n");
}

TEST(IniFile, NamesTheFormatCannotHoldAreRefused) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // The backslash separates a section's name from its number, the equals sign ends a key, and a
  // line break ends the line. Any of these inside a name or value would be read back as something
  // else.
  const Case cases[] = {
      {"a\\b", "Key", "v"}, {"", "Key", "v"},  {"a\nb", "Key", "v"}, {"S", "K=x", "v"},
      {"S", "", "v"},       {"S", "K\r", "v"}, {"S", "Key", "two\nlines"},
  };
  for (const auto& c : cases) {
    TtwIniFile ini;
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EStoreError) << c.section << c.key;
    // The refusal comes before any change, so not even the header of the new section is left in
    // the store.
    EXPECT_TRUE(ini.Lines().empty());
  }
}

TEST(IniFile, HugeValueRoundTrips) {
  TtwIniFile ini;
  // One line of 1048576 characters, to show that neither the line handling nor the compression
  // cuts a long value.
  std::string big(1 << 20, 'x');
  ini.WriteString("S", "Big", big);
  TtwIniFile back;
  back.SetText(decompress_store_text(compress_store_text(ini.Text())));
  EXPECT_EQ(back.ReadString("S", "Big", ""), big);
}

TEST(IniFile, JournalRecordsWritesAndDeletions) {
  TtwIniFile ini = fresh_store();
  // Loading the text does not count as a change, and neither does the read below.
  EXPECT_FALSE(ini.Modified());
  ini.ReadString("[PDF - Best Quality]", "PDFText", "");
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("A", "K", "v");
  ini.DeleteSection("A");
  ini.DeleteSection("Not There");  // nothing to delete, nothing recorded
  // The first write also had to create section A, yet it counts as one change; the deletion of A
  // is the second.
  ASSERT_EQ(ini.Changes().size(), 2u);
  EXPECT_EQ(ini.Changes()[1].kind, StoreChange::Kind::DeleteSection);
}

}  // namespace
}  // namespace qp::profiles

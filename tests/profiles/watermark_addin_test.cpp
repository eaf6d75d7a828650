// Watermark profiles and the add-in store readers.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "profiles/comma_text.hpp"
#include "profiles/twAddinStore.hpp"
#include "profiles/twWatermarkManager.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::profiles {
namespace {

// The manager is given a path with no file behind it, yet reports itself loaded and lists the
// built-in profiles in a fixed order.
TEST(Watermarks, MissingFileGetsTheBuiltinProfiles) {
  qp::test::TempDir dir;
  TtwWatermarkManager m(dir / "WatermarkProfiles.xml");
  EXPECT_TRUE(m.Loaded());
  EXPECT_EQ(m.GetProfileNames(),
            (std::vector<std::string>{"Confidential-Across", "Confidential-Bottom",
                                      "Specimen-Across", "Top-Priority", "Sample",
                                      "Sample With Effect", "Example"}));
  auto items = m.GetTemplates("Confidential-Across");
  ASSERT_EQ(items.size(), 1u);
  // std::get throws if the item holds the other type, so these lines check the kind of item as
  // well as its values.
  const auto& t = std::get<TtwWatermarkTextItem>(items[0]);
  EXPECT_EQ(t.text, "CONFIDENTIAL");
  EXPECT_EQ(t.angle, 51);
  EXPECT_EQ(to_font_text(t.font), "Arial,72,1,10066329,False,False,False,False");
  EXPECT_EQ(t.horiz_pos, 1);
  EXPECT_EQ(t.vert_pos, 1);
  auto top = m.GetTemplates("Top-Priority");
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(std::get<TtwWatermarkTextItem>(top[1]).x, 360);
  EXPECT_EQ(std::get<TtwWatermarkTextItem>(top[1]).font.face, "Times New Roman");
  EXPECT_EQ(m.GetTemplates("Sample With Effect").size(), 6u);
  // An unknown profile name gives an empty list, not an error.
  EXPECT_TRUE(m.GetTemplates("Nothing").empty());
}

// Text that is not XML, or XML without profiles, gives a manager with no profiles instead of an
// exception. Inside a profile, bad values and unknown elements do not cost the remaining items.
TEST(Watermarks, TextAndImageItemsInDocumentOrderAndBadInput) {
  qp::test::TempDir dir;
  const std::string image = (dir / "logo.png").string();
  qp::test::write_file(image, "png");
  const struct {
    const char* xml;
    std::size_t profiles;
  } cases[] = {
      {"not xml at all <", 0},
      {"<Tarnwell><Other/></Tarnwell>", 0},
      {"<Tarnwell><WatermarkProfiles><Profile PName='P'>"
       "<ImageData ImgName='i'><Image>IMAGE</Image><X>1.5</X><Width>bad</Width>"
       "<AspectRatio>True</AspectRatio></ImageData>"
       "<Junk/><TextData TxtName='t'><Text>hi</Text><Angle>x</Angle></TextData>"
       "<ImageData ImgName='gone'><Image>/no/such/file.png</Image></ImageData>"
       "</Profile></WatermarkProfiles></Tarnwell>",
       1},
  };
  for (const auto& c : cases) {
    std::string xml = c.xml;
    auto at = xml.find("IMAGE");
    // The image path is known only at run time, so the marker IMAGE, five characters long, is
    // swapped for it. The search is case-sensitive and passes over the Image and ImageData tags.
    if (at != std::string::npos) xml.replace(at, 5, image);
    qp::test::write_file(dir / "w.xml", xml);
    TtwWatermarkManager m(dir / "w.xml");
    EXPECT_EQ(m.GetProfileNames().size(), c.profiles);
  }
  // Reads the file left by the last round of the loop, so the case with profile P must stay last
  // in the table.
  TtwWatermarkManager m(dir / "w.xml");
  auto items = m.GetTemplates("P");
  // Three items, because Junk is skipped while the image whose file does not exist is kept with an
  // empty path. Numbers that do not parse, such as "bad" and "x", become 0.
  ASSERT_EQ(items.size(), 3u);
  const auto& img = std::get<TtwWatermarkImageItem>(items[0]);
  EXPECT_EQ(img.image, image);
  EXPECT_EQ(img.x, 1.5);
  EXPECT_EQ(img.width, 0);
  EXPECT_TRUE(img.aspect_ratio);
  EXPECT_EQ(std::get<TtwWatermarkTextItem>(items[1]).angle, 0);
  EXPECT_EQ(std::get<TtwWatermarkImageItem>(items[2]).image, "");
}

// The lists include the cases that need quoting: a space, a comma, quote marks and empty strings.
// Parsing is lenient: blanks around an item are dropped, and an unclosed quote runs to the end of
// the text.
TEST(CommaText, RoundTripsAndParsesLeniently) {
  const std::vector<std::vector<std::string>> lists = {
      {}, {"a"}, {"a b", "c,d", "say \"x\"", ""}, {"", ""}};
  for (const auto& l : lists) EXPECT_EQ(from_comma_text(to_comma_text(l)), l);
  EXPECT_EQ(from_comma_text("a, b ,c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(from_comma_text("\"unterminated"), std::vector<std::string>{"unterminated"});
  TtwFontText fb;
  EXPECT_EQ(from_font_text("", fb), fb);
  // A field that cannot be used takes its value from the fallback font: 999 does not become the
  // charset.
  EXPECT_EQ(from_font_text("Arial,x,999", fb).charset, fb.charset);
}

// An item's key is the field name followed by the item index, so index 2 reads "Heading Name2".
// The reader is created before the values are written and still sees them, because it reads the
// store on each call.
TEST(AddinStore, ReadersUseIndexedKeysAndDefaults) {
  TtwIniFile store;
  TtwAddinPDFBookmark headings(&store);
  EXPECT_EQ(headings.Count(), 0);
  EXPECT_EQ(headings.HeadingPage(), 1);
  store.WriteString("Headings", "Headings Count", "2");
  store.WriteString("Headings", "Heading Name2", "Second");
  headings.SetItemIndex(2);
  EXPECT_EQ(headings.Count(), 2);
  EXPECT_EQ(headings.HeadingName(), "Second");

  TtwOutlook outlook(nullptr);  // no store: defaults, writes dropped
  EXPECT_TRUE(outlook.Attach());
  outlook.SetFileCount(4);
  EXPECT_EQ(outlook.FileCount(), 0);
}

// Joining the item and entry numbers without a separator would give item 1, entry 12 and item 11,
// entry 2 the same digits, 112. All values are written before the first is read, so such a clash
// would show as an overwritten value.
TEST(AddinStore, ListEntriesOfDifferentFieldsDoNotCollide) {
  TtwIniFile store;
  TtwFormFields fields(&store);
  for (int i = 1; i <= 11; ++i) {
    fields.SetItemIndex(i);
    for (int j = 1; j <= 12; ++j) fields.SetItem(j, std::to_string(i) + "/" + std::to_string(j));
  }
  for (int i = 1; i <= 11; ++i) {
    fields.SetItemIndex(i);
    for (int j = 1; j <= 12; ++j)
      EXPECT_EQ(fields.Item(j), std::to_string(i) + "/" + std::to_string(j));
  }
}

// SetItemIndex is not called, so both readers use item 1, hence the 1 at the end of the keys.
// Zero, negative and non-numeric values all come back as -1, and 12 stays 12.
TEST(AddinStore, ZeroMaxLenMeansNoLimit) {
  TtwIniFile store;
  TtwFormFields fields(&store);
  TtwInlineShapes shapes(&store);
  const std::pair<const char*, int> cases[] = {{"0", -1}, {"-5", -1}, {"12", 12}, {"x", -1}};
  for (const auto& [stored, expected] : cases) {
    store.WriteString("Form Field", "Form MaxLen1", stored);
    store.WriteString("Form Field", "Inline MaxLen1", stored);
    EXPECT_EQ(fields.MaxLen(), expected) << stored;
    EXPECT_EQ(shapes.MaxLen(), expected) << stored;
  }
}

TEST(AddinStore, SameKeyNameInAnotherSectionDoesNotAnswer) {
  // "Document Link Border Width" + item 1 + section 2 spells the same line
  // name as the option key of a section numbered 12.
  TtwIniFile store;
  store.WriteString("Filler 1", "x", "1");                                // section 1
  store.WriteString("Hyperlink", "Document Link Border Width1", "3");    // section 2: ...Width12
  // Nine fillers take numbers 3 to 11, so that WordSettings becomes section 12. With another count
  // the two line names would no longer coincide and the test would prove nothing.
  for (int s = 3; s <= 11; ++s) store.WriteString("Filler " + std::to_string(s), "x", "1");
  store.WriteString("WordSettings", "Document Link Border Width", "7");  // section 12: ...Width12
  TtwAddinPDFHyperlink links(&store);
  // The different values 3 and 7 show which of the two lines gave the answer.
  EXPECT_EQ(links.BorderWidth(), 3);
  TtwWordSettings word(&store);
  EXPECT_EQ(word.LinkBorderWidth(), 7);
}

}  // namespace
}  // namespace qp::profiles

/*
 * Checks link detection in plain text and the outline kept by the plainsheet engine. FindNextLink
 * and LinkURI are static and need no engine, and the position passed to FindNextLink is both the
 * start of the search and the place of the result. Outline entries exist only between BeginDoc and
 * EndDoc, and their indexes serve as parents for later entries.
 */
#include <gtest/gtest.h>

#include "tests/engine/recording_engine.hpp"

namespace qp::test {
namespace {

TEST(PlainsheetEngine, FindNextLink) {
  struct Case {
    std::string text;
    int from;
    std::string link;
    // Positions count from 1: in the first row the link starts at offset 4 and 5 is reported. A
    // search from 10 in the row with two links begins inside the first one, which is therefore
    // passed over, and finds the second at 15.
    int position;  // after the call
  } cases[] = {
      {"see www.Example.org/a?b=1; next", 0, "www.Example.org/a?b=1", 5},
      {"HTTP://X.ORG now", 0, "HTTP://X.ORG", 1},
      {"go https://example.org/report", 0, "https://example.org/report", 4},
      {"https://www.example.org", 0, "https://www.example.org", 1},
      {"mail john.doe@host.com please", 0, "john.doe@host.com", 6},
      {"a@b then www.x.org", 0, "", 0},  // "@" without a "." before the next marker
      {"file C:\\docs\\report.pdf here", 0, "C:\\docs\\report.pdf", 6},
      {"C:\\docs\\noext here", 0, "", 0},
      {"no link here", 0, "", 0},
      {"x www.a.org y www.b.org", 10, "www.b.org", 15},
      {"ftp://f.org#frag", 0, "ftp://f.org", 1},
  };
  for (const auto& c : cases) {
    int pos = c.from;
    EXPECT_EQ(TtwCustomPlainsheetEngine::FindNextLink(c.text, pos), c.link) << c.text;
    // When nothing is found the position keeps its old value, so a caller has to test for an empty
    // link to end a loop.
    EXPECT_EQ(pos, c.link.empty() ? c.from : c.position) << c.text;
  }
  EXPECT_EQ(TtwCustomPlainsheetEngine::LinkURI("www.x.org"), "http://www.x.org");
  EXPECT_EQ(TtwCustomPlainsheetEngine::LinkURI("https://x.org"), "https://x.org");
}

TEST(PlainsheetEngine, Outline) {
  RecordingEngine e;
  EXPECT_EQ(e.AddTOCEntry(u"t", -1, 0, 1), -1);  // no document
  e.BeginDoc();
  EXPECT_EQ(e.AddTOCEntry(u"first", -1, 0, 1), 0);
  EXPECT_EQ(e.AddTOCEntry(u"zero page", -1, 0, 0), -1);
  EXPECT_EQ(e.AddTOCEntry(u"beyond", -1, 0, 2), -1);
  // A parent must be the index of an existing entry, or -1 for the top level. Only entry 0 exists
  // here, so 1 is refused.
  EXPECT_EQ(e.AddTOCEntry(u"bad parent", 1, 0, 1), -1);
  EXPECT_EQ(e.AddTOCEntry(u"child", 0, 12.5, 1), 1);
  EXPECT_EQ(e.AddTOCLink(u"link", 1, "https://x.org"), 2);
  EXPECT_EQ(e.AddTOCLink(u"link", -2, "x"), -1);
  EXPECT_EQ(e.Outline()[1].Parent, 0);
  // A link entry has no target page and stores 0, a number AddTOCEntry refuses for ordinary
  // entries.
  EXPECT_EQ(e.Outline()[2].Page, 0);
  // When pages are processed one by one, an entry may point to a page that does not exist yet, so
  // page 5 is accepted although page 2 was refused above. Refused entries used up no index, so
  // this one gets 3.
  e.Preferences().ProcessAfterEachPage = true;
  EXPECT_EQ(e.AddTOCEntry(u"later page", -1, 0, 5), 3);
  e.EndDoc();
  EXPECT_TRUE(e.Outline().empty());
  EXPECT_TRUE(e.PlainSheetPreferences().ActiveHyperLinks);
}

}  // namespace
}  // namespace qp::test

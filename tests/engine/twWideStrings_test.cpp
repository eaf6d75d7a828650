/*
 * Checks a list of UTF-16 strings: order after inserting, replacing and deleting, and the errors
 * for bad indexes. Each faulty call must raise an error that names the index and must leave the
 * contents as they were.
 */
#include "engine/twWideStrings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qp {
namespace {

TEST(TWideStrings, KeepsLinesInOrder) {
  TWideStrings lines;
  EXPECT_EQ(lines.Add(u"b"), 0);
  EXPECT_EQ(lines.Add(u"d"), 1);
  lines.Insert(0, u"a");
  lines.Insert(2, u"c");
  lines.Insert(4, u"e");  // at the end
  EXPECT_EQ(lines, (TWideStrings{u"a", u"b", u"c", u"d", u"e"}));
  // The second character lies outside the basic plane and takes two UTF-16 units, so the text must
  // come back unit for unit.
  lines.Put(1, u"\u05D0\U0001F600");
  EXPECT_EQ(lines.Get(1), u"\u05D0\U0001F600");
  lines.Delete(0);
  // The first deletion moved everything down by one, so index 3 now holds "e", not "d".
  lines.Delete(3);
  EXPECT_EQ(lines, (TWideStrings{u"\u05D0\U0001F600", u"c", u"d"}));
  EXPECT_EQ(lines.Count(), 3);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
}

TEST(TWideStrings, IndexesOutsideTheListRaise) {
  struct Case {
    const char* name;
    std::function<void(TWideStrings&)> op;
    const char* message;
  };
  // Insert accepts an index equal to the count, which appends, so its first bad index for two
  // lines is 3; for the other calls it is 2.
  const std::vector<Case> cases = {
      {"get -1", [](TWideStrings& l) { l.Get(-1); }, "List index out of bounds (-1)"},
      {"get count", [](TWideStrings& l) { l.Get(2); }, "List index out of bounds (2)"},
      {"put count", [](TWideStrings& l) { l.Put(2, u"x"); }, "List index out of bounds (2)"},
      {"insert beyond end", [](TWideStrings& l) { l.Insert(3, u"x"); }, "List index out of bounds (3)"},
      {"insert -1", [](TWideStrings& l) { l.Insert(-1, u"x"); }, "List index out of bounds (-1)"},
      {"delete count", [](TWideStrings& l) { l.Delete(2); }, "List index out of bounds (2)"},
      {"operator[]", [](TWideStrings& l) { (void)l[5]; }, "List index out of bounds (5)"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so one operation cannot affect the next.
    TWideStrings lines{u"one", u"two"};
    try {
      c.op(lines);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(lines, (TWideStrings{u"one", u"two"})) << c.name;
  }
  TWideStrings empty;
  EXPECT_THROW(empty.Get(0), EListError);
  EXPECT_THROW(empty.Delete(0), EListError);
}

}  // namespace
}  // namespace qp

/*
 * Checks a list that owns objects stored under integer keys: lookup, refusal of negative keys,
 * merging two lists, and growth of the capacity. The stored objects write their name to a log when
 * destroyed, so a test can see which were freed and in what order. Each test that stores such
 * objects declares the log before the list, because the list's destructor still causes writes to
 * it.
 */
#include "engine/twObjectList.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qp {
namespace {

// Records its destruction so tests can see which objects were freed.
struct Tracked {
  Tracked(std::string n, std::vector<std::string>& log) : name(std::move(n)), freed(log) {}
  ~Tracked() { freed.push_back(name); }
  // Without copies, each name enters the log once per object, so a double entry would mean a real
  // error.
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  std::string name;
  std::vector<std::string>& freed;
};

using List = TtwObjectList<Tracked>;

TEST(TtwObjectList, AddAndIndexOf) {
  std::vector<std::string> freed;
  List list;
  EXPECT_EQ(list.Add(7, std::make_unique<Tracked>("a", freed)), 0);
  EXPECT_EQ(list.Add(0, std::make_unique<Tracked>("b", freed)), 1);
  EXPECT_EQ(list.Add(7, std::make_unique<Tracked>("c", freed)), 2);  // duplicates are kept
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(7), 0);  // the first one
  EXPECT_EQ(list.IndexOf(0), 1);
  EXPECT_EQ(list.IndexOf(8), -1);
  // A negative key is merely not found here, whereas Add refuses it with an exception.
  EXPECT_EQ(list.IndexOf(-1), -1);
  EXPECT_EQ(list.Items(2)->name, "c");
  EXPECT_EQ(list.Keys(1), 0);
  EXPECT_THROW(list.Items(3), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_TRUE(freed.empty());
  list.Clear();
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TtwObjectList, NegativeKeyIsRefusedWithItsNumber) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {-1, "Invalid unique ID (-1)"},
      {-42, "Invalid unique ID (-42)"},
      {INT32_MIN, "Invalid unique ID (-2147483648)"},
  };
  for (auto [key, message] : cases) {
    std::vector<std::string> freed;
    List list;
    try {
      list.Add(key, std::make_unique<Tracked>("x", freed));
      // ADD_FAILURE lets the loop go on to the remaining keys, where FAIL would leave the test.
      ADD_FAILURE() << "no error for " << key;
    } catch (const EInvalidID& e) {
      EXPECT_STREQ(e.what(), message);
      EXPECT_EQ(e.ID(), key);
    }
    EXPECT_EQ(list.Count(), 0);
    // The refused object was handed over by unique_ptr, so it must be destroyed exactly once
    // although the list never stored it.
    EXPECT_EQ(freed, std::vector<std::string>{"x"});  // not leaked
  }
  List list;
  EXPECT_THROW(list.Add(-1, nullptr), TtwException);  // catchable as the library's base
}

TEST(TtwObjectList, AddAllTakesNewKeysAndFreesTheRest) {
  std::vector<std::string> freed;
  List mine;
  mine.Add(1, std::make_unique<Tracked>("mine1", freed));
  mine.Add(2, std::make_unique<Tracked>("mine2", freed));
  List other;
  other.Add(2, std::make_unique<Tracked>("other2", freed));
  other.Add(3, std::make_unique<Tracked>("other3", freed));
  other.Add(1, std::make_unique<Tracked>("other1", freed));
  other.Add(3, std::make_unique<Tracked>("other3b", freed));  // taken key within other
  other.Add(4, std::make_unique<Tracked>("other4", freed));

  // Entries are taken in the order of other. Key 2 is present, so other2 is freed; other3 moves
  // over; other1 is freed; other3b now meets the key 3 that has just moved and is freed too;
  // other4 moves over.
  mine.AddAll(other);

  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(freed, (std::vector<std::string>{"other2", "other1", "other3b"}));
  // Stops the test on a wrong count, since the loop below indexes four items.
  ASSERT_EQ(mine.Count(), 4);
  const char* names[] = {"mine1", "mine2", "other3", "other4"};
  const std::int32_t keys[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mine.Items(i)->name, names[i]);
    EXPECT_EQ(mine.Keys(i), keys[i]);
  }
  mine.AddAll(mine);  // itself: nothing changes
  EXPECT_EQ(mine.Count(), 4);
}

TEST(TtwObjectList, GrowsByTheFixedSteps) {
  List list;
  std::vector<std::string> freed;
  std::vector<int> capacities;
  for (int i = 0; i < 200; ++i) {
    const int before = list.Capacity();
    list.Add(i, nullptr);
    // Records a capacity only when it changes. The step depends on the old capacity: 60 is still
    // below 64 and grows by 16 to 76, then 76 grows by a quarter, 19, to 95. The quarter is
    // rounded down, so 95 grows by 23 to 118.
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  // +4 up to 8, +16 from 9 to 64, +capacity/4 above 64.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
  EXPECT_EQ(list.Items(199), nullptr);
}

}  // namespace
}  // namespace qp

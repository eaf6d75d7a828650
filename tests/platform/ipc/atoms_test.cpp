/*
 * Checks the global atom table, which turns names into numbers from 0xC000 up and counts
 * references to each. The functions are called directly and from child processes, because the
 * table is shared through a file named "atoms" in the runtime folder and outlives the process that
 * added a name. Two tests write that file themselves to start from a full or a damaged table.
 */
#include "platform/ipc/atoms.hpp"

#include <cctype>
#include <charconv>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/ipc/ipc_fixture.hpp"

namespace qp::platform::ipc {
namespace {

using test::Child;

class AtomsTest : public test::IpcTest {};

TEST_F(AtomsTest, ReferenceCountedAndCaseInsensitive) {
  const Atom a = global_add_atom("/home/user/Output/report.pdf");
  ASSERT_GE(a, 0xC000);
  // Another spelling raises the count of the same atom, and the first spelling stays as its name.
  // Finding adds no reference, since two deletes are enough to remove it.
  EXPECT_EQ(global_add_atom("/HOME/USER/output/REPORT.PDF"), a);
  EXPECT_EQ(global_find_atom("/home/user/output/report.pdf"), a);
  EXPECT_EQ(global_get_atom_name(a), "/home/user/Output/report.pdf");

  EXPECT_EQ(global_delete_atom(a), 0);  // count 2 -> 1
  EXPECT_EQ(global_get_atom_name(a), "/home/user/Output/report.pdf");
  EXPECT_EQ(global_delete_atom(a), 0);  // count 1 -> gone
  EXPECT_EQ(global_get_atom_name(a), std::nullopt);
  EXPECT_EQ(global_find_atom("/home/user/Output/report.pdf"), 0);
  EXPECT_EQ(global_delete_atom(a), a);  // no such atom: the atom comes back
}

// Names of 1 to 255 bytes are taken. A line feed is refused whatever the length; the table file
// holds one entry per line.
TEST_F(AtomsTest, NameLengthLimitIs255) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"", false},
      {std::string(1, 'x'), true},
      {std::string(255, 'p'), true},
      {std::string(256, 'p'), false},
      {std::string(400, 'q'), false},
      {"line\nbreak", false},
  };
  for (const auto& c : cases) {
    const Atom a = global_add_atom(c.name);
    EXPECT_EQ(a != 0, c.ok) << c.name.size();
    if (c.ok) {
      EXPECT_EQ(global_get_atom_name(a), c.name);
    }
  }
}

// "#1" to "#49151" stand for their own numbers, below the 0xC000 (49152) where string atoms begin,
// and deleting one reports success.
TEST_F(AtomsTest, IntegerAtoms) {
  EXPECT_EQ(global_add_atom("#42"), 42);
  EXPECT_EQ(global_get_atom_name(42), "#42");
  EXPECT_EQ(global_delete_atom(42), 0);
  EXPECT_EQ(global_add_atom("#49151"), 0xBFFF);
  // Not integer atoms: kept as strings in the table.
  for (const char* name : {"#0", "#49152", "#12a", "#"}) EXPECT_GE(global_add_atom(name), 0xC000) << name;
  EXPECT_EQ(global_get_atom_name(0), std::nullopt);
}

TEST_F(AtomsTest, SharedAcrossProcesses) {
  Child child([](int out) {
    const Atom a = global_add_atom("C:/made/by/child.pdf");
    test::write_line(out, std::to_string(a));
  });
  // The number comes back as decimal text. The child has exited before the lookup, so the name
  // must have outlived it.
  const auto line = child.read_line();
  ASSERT_TRUE(line);
  EXPECT_EQ(child.wait_exit(), 0);
  const Atom a = static_cast<Atom>(std::stoi(*line));
  EXPECT_EQ(global_get_atom_name(a), "C:/made/by/child.pdf");
  EXPECT_EQ(global_add_atom("c:/MADE/by/child.pdf"), a);  // count 2

  Child deleter([a](int out) { test::write_line(out, std::to_string(global_delete_atom(a))); });
  EXPECT_EQ(deleter.read_line(), "0");
  EXPECT_EQ(deleter.wait_exit(), 0);
  EXPECT_EQ(global_get_atom_name(a), "C:/made/by/child.pdf");  // still one reference
  EXPECT_EQ(global_delete_atom(a), 0);
  EXPECT_EQ(global_get_atom_name(a), std::nullopt);
}

TEST_F(AtomsTest, FullTableRefusesNewNamesOnly) {
  std::string table;
  // 0x4000 entries take up every number from 0xC000 to 0xFFFF, each with one reference. The first
  // line reads "C000 1 NAME0".
  for (unsigned i = 0; i < 0x4000; ++i) {
    char hex[8];
    auto r = std::to_chars(hex, hex + 8, 0xC000 + i, 16);
    // to_chars writes no terminator, so the end comes from r.ptr.
    std::string h(hex, r.ptr);
    for (char& ch : h) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    table += h + " 1 NAME" + std::to_string(i) + "\n";
  }
  test::write_file(runtime() / "atoms", table);
  EXPECT_EQ(global_add_atom("one more"), 0);
  // A name already in the table needs no free number, so it succeeds even now; it matches NAME77
  // despite the case.
  EXPECT_EQ(global_add_atom("name77"), 0xC000 + 77);
  EXPECT_EQ(global_delete_atom(0xC000 + 5), 0);
  EXPECT_EQ(global_add_atom("one more"), 0xC005);  // the freed number is used again
}

TEST_F(AtomsTest, DamagedTableIsRecreated) {
  // The length is given because the text begins with NUL bytes, at which a plain C string would
  // end. 20 also takes in the literal's closing NUL.
  test::write_file(runtime() / "atoms", std::string("\0\0\0garbage\nFFFF 1 \n", 20));
  const Atom a = global_add_atom("after damage");
  EXPECT_GE(a, 0xC000);
  EXPECT_EQ(global_get_atom_name(a), "after damage");
}

}  // namespace
}  // namespace qp::platform::ipc

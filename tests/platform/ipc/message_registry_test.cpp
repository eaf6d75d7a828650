/*
 * Checks that message names map to stable numbers between 0xC000 and 0xFFFF, shared by processes
 * that use the same runtime folder. The tests go through register_window_message and the reverse
 * lookup registered_message_name, and also write the table file "messages" directly to see how
 * damage is handled. Since the fixture supplies a new folder per test, numbering starts over in
 * each.
 */
#include "platform/ipc/message_registry.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ipc/names.hpp"
#include "tests/platform/ipc/ipc_fixture.hpp"

namespace qp::platform::ipc {
namespace {

using test::Child;

class MessageRegistryTest : public test::IpcTest {};

TEST_F(MessageRegistryTest, SameNameSameIdIgnoringCase) {
  const std::uint32_t a = register_window_message("QUILLPRESS_ENDDOC");
  const std::uint32_t b = register_window_message("quillpress_EndDoc");
  const std::uint32_t c = register_window_message("QUILLPRESS_ABORT");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The first spelling is the one kept.
  EXPECT_EQ(registered_message_name(a), "QUILLPRESS_ENDDOC");
  // This number lies inside the valid range but was not handed out; 12 below lies outside it.
  EXPECT_EQ(registered_message_name(0xC000 + 999), std::nullopt);
  EXPECT_EQ(registered_message_name(12), std::nullopt);
}

TEST_F(MessageRegistryTest, InvalidNamesGiveZero) {
  // 255 bytes is the longest name accepted. The explicit length 10 keeps the part after the NUL,
  // which a plain literal would lose.
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"", false},
      {std::string(255, 'M'), true},
      {std::string(256, 'M'), false},
      {"TWO\nLINES", false},
      {std::string("NUL\0INSIDE", 10), false},
      {"with spaces and \xC3\xA9", true},
  };
  for (const auto& c : cases) {
    const std::uint32_t id = register_window_message(c.name);
    EXPECT_EQ(id != 0, c.ok) << c.name.size();
    if (c.ok) {
      EXPECT_EQ(registered_message_name(id), c.name);
    }
  }
}

TEST_F(MessageRegistryTest, IdsAgreeAcrossProcessesWhateverTheOrder) {
  // Four processes register the ten names at once, each in another order.
  std::vector<std::unique_ptr<Child>> children;
  for (int k = 0; k < 4; ++k) {
    children.push_back(std::make_unique<Child>([k](int out) {
      std::string line;
      for (std::size_t i = 0; i < kMessageNames.size(); ++i) {
        // Stepping by 3 through ten names visits each once, as 3 and 10 share no factor. Process 0
        // goes 0, 3, 6, 9, 2 and so on; processes 1, 2 and 3 start at 7, 4 and 1.
        const std::size_t j = (i * 3 + static_cast<std::size_t>(k) * 7) % kMessageNames.size();
        register_window_message(kMessageNames[j]);
      }
      // The second pass asks in list order, so the lines of different processes can be compared as
      // text.
      for (auto name : kMessageNames) line += std::to_string(register_window_message(name)) + " ";
      test::write_line(out, line);
    }));
  }
  std::string mine;
  for (auto name : kMessageNames) mine += std::to_string(register_window_message(name)) + " ";
  for (auto& c : children) {
    EXPECT_EQ(c->read_line(), mine);
    EXPECT_EQ(c->wait_exit(), 0);
  }
  // Ten different numbers.
  std::vector<std::uint32_t> ids;
  for (auto name : kMessageNames) ids.push_back(register_window_message(name));
  std::sort(ids.begin(), ids.end());
  // unique finds equal neighbours, hence the sort before it.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST_F(MessageRegistryTest, DamagedTableIsRepairedAndKeepsGoodLines) {
  const auto file = runtime() / "messages";
  test::write_file(file,
                   "C005 1 QUILLPRESS_STOP\n"
                   "zzzz 1 BROKEN\n"
                   "C005 1 SAME_ID_AGAIN\n"
                   "C006 1 quillpress_stop\n"
                   "1234 1 TOO_LOW\n"
                   "C007 x NO_COUNT\n"
                   "C008 1 CUT_SHO");
  // Of the seven lines the first survives. The others have a bad number, a number or name already
  // taken (ignoring case), a number below C000, a bad count, or no line end.
  EXPECT_EQ(register_window_message("QUILLPRESS_STOP"), 0xC005u);
  const std::uint32_t fresh = register_window_message("QUILLPRESS_START");
  EXPECT_EQ(fresh, 0xC000u);  // the lowest free number
  EXPECT_EQ(test::read_file(file), "C005 1 QUILLPRESS_STOP\nC000 1 QUILLPRESS_START\n");

  // A table without one usable line counts as empty, so numbering starts again at C000.
  test::write_file(file, std::string(4096, '\xFF'));
  EXPECT_EQ(register_window_message("QUILLPRESS_START"), 0xC000u);
}

}  // namespace
}  // namespace qp::platform::ipc

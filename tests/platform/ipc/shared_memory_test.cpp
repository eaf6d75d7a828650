/*
 * Checks named memory blocks that several processes map under one name. The tests follow a block
 * from its object name, through creation or opening and bounded reads and writes, to unlinking and
 * moving. Forked children act as the other side, and their pipe line and exit tell the parent when
 * the block is ready to inspect. Names stay in the system until unlinked, so the fixture removes
 * them after each test.
 */
#include "platform/ipc/shared_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/ipc/ipc_error.hpp"
#include "platform/ipc/names.hpp"
#include "tests/platform/ipc/ipc_fixture.hpp"

namespace qp::platform::ipc {
namespace {

using test::Child;

class SharedMemoryTest : public test::IpcTest {
 protected:
  // The blocks live outside the runtime folder, so deleting that folder would leave them behind.
  // They must be unlinked before the base TearDown clears the namespace variable, because
  // object_name builds the name from it.
  void TearDown() override {
    for (auto name : {kMapFileName, kMapStatusFileName}) SharedMemory::unlink(name);
    SharedMemory::unlink("PLAIN");
    test::IpcTest::TearDown();
  }
  // Linux shows shared memory objects as files under /dev/shm, and object_name already begins with
  // the slash. The mask drops the file type and keeps the permission bits; a missing object gives
  // 0.
  static mode_t mode_of(std::string_view name) {
    struct stat st {};
    const std::string path = "/dev/shm" + SharedMemory::object_name(name);
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
};

TEST_F(SharedMemoryTest, ObjectNameCarriesNamespaceAndUser) {
  const std::string uid = std::to_string(::geteuid());
  // An empty namespace drops the prefix together with its dot.
  EXPECT_EQ(SharedMemory::object_name("QUILLPRESS_MAPFILE", ""), "/QUILLPRESS_MAPFILE." + uid);
  EXPECT_EQ(SharedMemory::object_name("QUILLPRESS_MAPFILE", "job7"), "/job7.QUILLPRESS_MAPFILE." + uid);
  EXPECT_EQ(SharedMemory::object_name("X"), "/" + ns() + ".X." + uid);
  for (const char* bad : {"", "a/b"}) EXPECT_THROW(SharedMemory::object_name(bad), std::invalid_argument);
  EXPECT_THROW(SharedMemory::object_name("X", "bad/ns"), std::invalid_argument);
  EXPECT_THROW(SharedMemory::object_name(std::string(300, 'n')), std::invalid_argument);
}

TEST_F(SharedMemoryTest, WrittenInOneProcessReadInAnother) {
  auto block = SharedMemory::create_or_open(kMapFileName, kMapFileSize);
  EXPECT_TRUE(block.created());
  EXPECT_EQ(block.size(), kMapFileSize);
  EXPECT_EQ(block.read(0, kMapFileSize), std::string(kMapFileSize, '\0'));  // zero-filled
  EXPECT_EQ(mode_of(kMapFileName), 0600u);

  // The parent created the block before the fork, so the child must report "opened". It maps the
  // block again by name rather than using the inherited mapping.
  Child writer([](int out) {
    auto b = SharedMemory::create_or_open(kMapFileName, kMapFileSize);
    // The lengths count the closing NUL: 16 characters and 1 here, 28 and 1 below. read_cstring
    // stops at that NUL.
    b.write(kMapDocumentNameOffset, std::string_view("Quarterly report\0", 17));
    b.write(kMapOutputPathOffset, std::string_view("/home/u/Quarterly report.pdf\0", 29));
    test::write_line(out, b.created() ? "created" : "opened");
  });
  EXPECT_EQ(writer.read_line(), "opened");
  EXPECT_EQ(writer.wait_exit(), 0);
  EXPECT_EQ(block.read_cstring(kMapDocumentNameOffset, kMapSlotSize), "Quarterly report");
  EXPECT_EQ(block.read_cstring(kMapOutputPathOffset, kMapSlotSize), "/home/u/Quarterly report.pdf");
}

TEST_F(SharedMemoryTest, OpenExistingOnly) {
  EXPECT_EQ(SharedMemory::open_existing(kMapStatusFileName), std::nullopt);

  Child driver([](int out) {
    auto status = SharedMemory::create_or_open(kMapStatusFileName, 4);
    test::write_line(out, "ready");
  });
  EXPECT_EQ(driver.read_line(), "ready");
  // The creator has exited before the parent opens the block, which shows that the block outlives
  // both its creator's object and process.
  EXPECT_EQ(driver.wait_exit(), 0);
  auto status = SharedMemory::open_existing(kMapStatusFileName);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->created());
  EXPECT_EQ(status->size(), 4u);
  EXPECT_TRUE(status->write(0, std::string_view("\1", 1)));
  // A second mapping of the same name sees the byte written through the first.
  auto again = SharedMemory::open_existing(kMapStatusFileName);
  EXPECT_EQ(again->read(0, 1), std::string("\1"));

  EXPECT_TRUE(SharedMemory::unlink(kMapStatusFileName));
  EXPECT_FALSE(SharedMemory::unlink(kMapStatusFileName));
  EXPECT_EQ(SharedMemory::open_existing(kMapStatusFileName), std::nullopt);
  EXPECT_EQ(status->read(0, 1), std::string("\1"));  // the mapping outlives the name
}

TEST_F(SharedMemoryTest, OutOfRangeAccessRefused) {
  auto block = SharedMemory::create_or_open("PLAIN", 16);
  // With 16 bytes, an empty range at offset 16 is allowed but one at 17 is not. 8 + 9 ends at 17,
  // one too far. SIZE_MAX + 2 wraps round to 1, so comparing the plain sum with the size would let
  // it through.
  const struct {
    std::size_t offset;
    std::size_t length;
    bool ok;
  } cases[] = {
      {0, 16, true},  {15, 1, true},  {16, 0, true},  {16, 1, false},
      {17, 0, false}, {0, 17, false}, {8, 9, false},  {SIZE_MAX, 2, false},
  };
  for (const auto& c : cases) {
    const std::string data(c.length, 'z');
    EXPECT_EQ(block.write(c.offset, data), c.ok) << c.offset << "+" << c.length;
    EXPECT_EQ(block.read(c.offset, c.length).has_value(), c.ok) << c.offset << "+" << c.length;
  }
  EXPECT_EQ(block.read_cstring(16, 10), std::nullopt);
  // No NUL follows, so the string ends with the block: 16 - 10 = 6 characters.
  EXPECT_EQ(block.read_cstring(10, 100), std::string(6, 'z'));  // stops at the end of the block
}

TEST_F(SharedMemoryTest, ExistingBlockOpenToOthersIsMadePrivateAndEnlarged) {
  const std::string obj = SharedMemory::object_name("PLAIN");
  {
    const int fd = ::shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The umask can strip bits from the mode given to shm_open; fchmod sets 0666 exactly.
    ASSERT_EQ(::fchmod(fd, 0666), 0);
    ASSERT_EQ(::ftruncate(fd, 8), 0);
    ::close(fd);
  }
  auto block = SharedMemory::create_or_open("PLAIN", 64);
  EXPECT_FALSE(block.created());
  EXPECT_EQ(block.size(), 64u);
  EXPECT_EQ(mode_of("PLAIN"), 0600u);
  // Offset 63 is the last byte of the enlarged block, far beyond the 8 it had, so the mapping must
  // cover the new size.
  EXPECT_TRUE(block.write(63, "!"));
}

TEST_F(SharedMemoryTest, ZeroSizeRefused) {
  EXPECT_THROW(SharedMemory::create_or_open("PLAIN", 0), IpcError);
}

TEST_F(SharedMemoryTest, MovedBlockStaysMapped) {
  auto a = SharedMemory::create_or_open("PLAIN", 32);
  a.write(0, "moved");
  // The mapping passes to b, and a is left with size 0, so even a one-byte write to it is refused.
  SharedMemory b = std::move(a);
  EXPECT_EQ(b.read(0, 5), "moved");
  EXPECT_EQ(a.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from block is empty
  EXPECT_FALSE(a.write(0, "x"));
}

}  // namespace
}  // namespace qp::platform::ipc

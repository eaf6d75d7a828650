/*
 * Checks three filters that restrict or buffer access to another stream, together with the file
 * stream beneath some of them. The read-only filter moves only forwards, the write-only filter
 * only appends, and the random-access filter offers peeking, stepping back and single bytes
 * through a window over its source. Calls go through the filter, and the results are compared with
 * the bytes of the source or file. A filter is built on a stream that the test owns, so the stream
 * is declared first and outlives it.
 */
#include "engine/twFilterStreams.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/twExtMemStream.hpp"
#include "engine/twFileStream.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

// Returns n reproducible bytes from a linear congruential generator with a fixed seed. Data with a
// short, regular repeat could hide a read that is off by a whole window.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    // The high byte is used because the low bits of such a generator repeat after very few steps.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(TtwReadOnlyFilter, ReadsForwardAndRefusesWritesAndBackwardMoves) {
  TtwExtMemStream source(std::string("abcdef"));
  TtwReadOnlyFilter filter(source);
  char buf[3];
  EXPECT_EQ(filter.Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(filter.Position(), 2);
  EXPECT_EQ(filter.Size(), 6);
  EXPECT_EQ(filter.Seek(1, TtwSeekOrigin::soCurrent), 3);  // forward is fine
  EXPECT_EQ(filter.Seek(0, TtwSeekOrigin::soCurrent), 3);  // so is asking
  EXPECT_THROW(filter.Seek(0, TtwSeekOrigin::soBeginning), EInvalidStream);
  EXPECT_THROW(filter.Write("x", 1), EInvalidStream);
  EXPECT_THROW(filter.WriteBuffer("x", 1), EInvalidStream);
  EXPECT_EQ(source.ToString(), "abcdef");
  filter.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "def");
  EXPECT_THROW(filter.ReadBuffer(buf, 1), EReadError);
}

TEST(TtwWriteOnlyFilter, WritesToAFileAndRefusesReadsAndMoves) {
  test::TempDir dir;
  const auto path = dir / "out.bin";
  {
    TtwFileStream file(path, TtwFileMode::fmCreate);
    TtwWriteOnlyFilter filter(file);
    filter.WriteBuffer("%PDF-1.4\r\n", 10);
    EXPECT_EQ(filter.Position(), 10);
    EXPECT_EQ(filter.Seek(0, TtwSeekOrigin::soCurrent), 10);
    // Seeking to the end is allowed because the position is already there; even one byte forwards
    // is refused below, unlike in the read-only filter.
    EXPECT_EQ(filter.Seek(0, TtwSeekOrigin::soEnd), 10);
    char c;
    EXPECT_THROW(filter.Read(&c, 1), EInvalidStream);
    EXPECT_THROW(filter.Seek(0, TtwSeekOrigin::soBeginning), EInvalidStream);
    EXPECT_THROW(filter.Seek(1, TtwSeekOrigin::soCurrent), EInvalidStream);
    filter.WriteBuffer("%%EOF", 5);
    EXPECT_EQ(filter.Size(), 15);
  }
  // Read after the inner block has destroyed the filter and the file, so that everything written
  // has reached the disk.
  EXPECT_EQ(test::read_file(path), "%PDF-1.4\r\n%%EOF");
}

TEST(TtwFileStream, ReadsWritesAndReportsMissingFiles) {
  test::TempDir dir;
  const auto path = dir / "data.bin";
  test::write_file(path, "0123456789");
  {
    TtwFileStream file(path, TtwFileMode::fmOpenReadWrite);
    EXPECT_EQ(file.Size(), 10);
    file.SetPosition(8);
    char buf[4];
    // Only offsets 8 and 9 are left, so the position stops at 10 and "AB" goes to offsets 10 and
    // 11.
    EXPECT_EQ(file.Read(buf, 4), 2u);
    file.WriteBuffer("AB", 2);  // a write right after a read appends
    file.SetPosition(0);
    file.WriteBuffer("x", 1);
    file.ReadBuffer(buf, 2);  // a read right after a write
    EXPECT_EQ(std::string(buf, 2), "12");
    EXPECT_EQ(file.Size(), 12);
  }
  EXPECT_EQ(test::read_file(path), "x123456789AB");
  TtwFileStream reader(path, TtwFileMode::fmOpenRead);
  EXPECT_THROW(reader.Write("z", 1), EInvalidStream);
  EXPECT_THROW(TtwFileStream(dir / "missing.bin", TtwFileMode::fmOpenRead), EFOpenError);
  // On Linux a plain open for reading can succeed on a directory, so this refusal does not come
  // about by itself.
  EXPECT_THROW(TtwFileStream(dir.path(), TtwFileMode::fmOpenRead), EFOpenError);
}

TEST(TtwRandomAccessFilter, ByteOperationsForATokenizer) {
  TtwExtMemStream source(std::string("1 0 obj"));
  TtwRandomAccessFilter f(source);
  EXPECT_EQ(f.PeekChar(), '1');
  EXPECT_EQ(f.ReadChar(), '1');
  EXPECT_EQ(f.ReadChar(), ' ');
  f.StepBack();
  EXPECT_EQ(f.Position(), 1);
  EXPECT_EQ(f.PeekBytes(100), " 0 obj");  // short near the end
  EXPECT_EQ(f.Position(), 1);
  EXPECT_EQ(f.ReadBytes(3), " 0 ");
  // Three bytes are left at offset 4. ReadBytes is all or nothing and keeps its position on
  // failure, while PeekBytes simply returns less.
  EXPECT_THROW(f.ReadBytes(4), EReadError);
  EXPECT_EQ(f.Position(), 4);
  EXPECT_EQ(f.ReadBytes(3), "obj");
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.ReadChar(), TtwRandomAccessFilter::kEndOfData);
  EXPECT_EQ(f.PeekChar(), TtwRandomAccessFilter::kEndOfData);
  EXPECT_EQ(f.PeekBytes(2), "");
  EXPECT_THROW(f.Write("x", 1), EInvalidStream);
  f.SetPosition(0);
  EXPECT_THROW(f.StepBack(), EInvalidStream);
  EXPECT_THROW(f.Seek(-1, TtwSeekOrigin::soCurrent), EInvalidStream);
  EXPECT_EQ(f.Seek(100, TtwSeekOrigin::soBeginning), 100);  // beyond the end: nothing to read
  EXPECT_EQ(f.ReadChar(), TtwRandomAccessFilter::kEndOfData);
  // 7 - 3 gives 4, the "o" of "obj"; having been past the end does no lasting harm.
  EXPECT_EQ(f.Seek(-3, TtwSeekOrigin::soEnd), 4);
  EXPECT_EQ(f.ReadChar(), 'o');
}

// Every access pattern over a source several windows long must see exactly
// the source's bytes, whether it crosses window edges forwards or backwards.
TEST(TtwRandomAccessFilter, MatchesTheSourceAcrossWindowEdges) {
  const std::string data = pattern(1000);
  TtwExtMemStream source(data);
  // A 64-byte window makes the 1000 bytes span some sixteen windows, so edges are crossed often.
  TtwRandomAccessFilter f(source, 64);
  // A full sequential scan, byte by byte.
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The cast matters for bytes from 0x80 up: as a signed char they would be negative and never
    // match the value read.
    ASSERT_EQ(f.ReadChar(), static_cast<unsigned char>(data[i])) << i;
  }
  // Backwards, one step at a time.
  for (std::size_t i = data.size(); i-- > 0;) {
    // The scan ended at 1000, so the first step back lands on 999; PeekChar does not move, which
    // leaves one step for each byte.
    f.StepBack();
    ASSERT_EQ(f.PeekChar(), static_cast<unsigned char>(data[i])) << i;
  }
  // Blocks that straddle window edges, read and peeked.
  struct Case {
    std::int64_t at;
    std::size_t count;
  };
  const Case cases[] = {{0, 1000}, {60, 10}, {63, 2}, {500, 300}, {999, 1}, {1, 998}, {900, 100}};
  for (const auto& c : cases) {
    f.SetPosition(c.at);
    // Peeking first and then reading the same block also shows that the peek left the position
    // alone.
    EXPECT_EQ(f.PeekBytes(c.count), data.substr(static_cast<std::size_t>(c.at), c.count)) << c.at;
    EXPECT_EQ(f.ReadBytes(c.count), data.substr(static_cast<std::size_t>(c.at), c.count)) << c.at;
    EXPECT_EQ(f.Position(), c.at + static_cast<std::int64_t>(c.count));
  }
  f.SetPosition(990);
  std::string buf(20, '\0');
  EXPECT_EQ(f.Read(buf.data(), buf.size()), 10u);
  EXPECT_EQ(buf.substr(0, 10), data.substr(990));
}

TEST(TtwRandomAccessFilter, WorksOverAFile) {
  test::TempDir dir;
  const std::string data = pattern(200000);
  test::write_file(dir / "big.pdf", data);
  TtwFileStream file(dir / "big.pdf", TtwFileMode::fmOpenRead);
  TtwRandomAccessFilter f(file);
  EXPECT_EQ(f.Size(), 200000);
  f.Seek(-5, TtwSeekOrigin::soEnd);
  EXPECT_EQ(f.ReadBytes(5), data.substr(199995));
  f.SetPosition(70000);
  EXPECT_EQ(f.ReadChar(), static_cast<unsigned char>(data[70000]));
  f.SetPosition(65530);
  // These 20 bytes run from 65530 to 65549 and so cross the 64 KiB mark at 65536.
  EXPECT_EQ(f.ReadBytes(20), data.substr(65530, 20));
}

}  // namespace
}  // namespace qp

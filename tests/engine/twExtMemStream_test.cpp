/*
 * Exercises a growable byte stream in memory, whose reads and writes share one position and whose
 * numbers are stored most significant byte first. Writes are compared with literal bytes and reads
 * start from literal bytes, so an error made alike in both directions cannot hide behind the
 * round-trip test. The remaining tests fix the behaviour at the limits: typed reads succeed whole
 * or throw, generic reads may come up short, Skip clamps where Seek refuses, and writing past the
 * end enlarges the data.
 */
#include "engine/twExtMemStream.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qp {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const TtwExtMemStream& s) { return Bytes(s.Bytes().begin(), s.Bytes().end()); }

struct WriteCase {
  const char* name;
  std::function<void(TtwExtMemStream&)> write;
  Bytes expected;
};

TEST(TtwExtMemStream, WritesProduceKnownBigEndianBytes) {
  // Two of the lambdas below capture these arrays by reference, so they must stay alive until the
  // loop has run.
  const std::array<std::uint32_t, 2> longs{0x01020304u, 0xA0B0C0D0u};
  const std::array<std::uint16_t, 3> words{0x0102, 0xFFFE, 0x0000};
  const std::vector<WriteCase> cases = {
      {"byte", [](TtwExtMemStream& s) { s.WriteByte(0xAB); }, {0xAB}},
      {"uint16", [](TtwExtMemStream& s) { s.WriteUInt16BE(0x1234); }, {0x12, 0x34}},
      {"uint32", [](TtwExtMemStream& s) { s.WriteUInt32BE(0xDEADBEEF); }, {0xDE, 0xAD, 0xBE, 0xEF}},
      {"uint32 array", [&](TtwExtMemStream& s) { s.WriteUInt32BEArray(longs); },
       {1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0}},
      {"uint16 array", [&](TtwExtMemStream& s) { s.WriteUInt16BEArray(words); },
       {1, 2, 0xFF, 0xFE, 0, 0}},
      {"string keeps every byte", [](TtwExtMemStream& s) { s.WriteString(std::string("cm\0p\xFF", 5)); },
       {'c', 'm', 0, 'p', 0xFF}},
      {"bytes", [](TtwExtMemStream& s) { s.WriteBytes("glyf", 4); }, {'g', 'l', 'y', 'f'}},
      {"empty string", [](TtwExtMemStream& s) { s.WriteString(""); }, {}},
  };
  for (const auto& c : cases) {
    TtwExtMemStream s;
    c.write(s);
    EXPECT_EQ(bytes_of(s), c.expected) << c.name;
    EXPECT_EQ(s.Position(), s.Size()) << c.name;
  }
}

TEST(TtwExtMemStream, ReadsKnownBigEndianBytes) {
  TtwExtMemStream s(Bytes{0x00, 0x01, 0x00, 0x00, 0xFF, 0xFE, 0x80, 'c', 'm', 'a', 'p'});
  EXPECT_EQ(s.ReadUInt32BE(), 0x00010000u);  // a TrueType version number
  EXPECT_EQ(s.ReadUInt16BE(), 0xFFFEu);
  EXPECT_EQ(s.ReadByte(), 0x80u);
  EXPECT_EQ(s.ReadString(4), "cmap");
  // 4 + 2 + 1 + 4 bytes consumed, which is the whole input.
  EXPECT_EQ(s.Position(), 11);
}

TEST(TtwExtMemStream, RoundTripsEveryWidth) {
  TtwExtMemStream s;
  // The values on either side of the top bit would expose sign extension while the bytes are put
  // together.
  const std::vector<std::uint32_t> longs = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  const std::vector<std::uint16_t> words = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
  s.WriteUInt32BEArray(longs);
  s.WriteUInt16BEArray(words);
  s.WriteByte(0);
  s.WriteByte(255);
  // The writes left the position at the end, after 20 + 10 + 2 bytes.
  s.SetPosition(0);
  for (auto v : longs) EXPECT_EQ(s.ReadUInt32BE(), v);
  for (auto v : words) EXPECT_EQ(s.ReadUInt16BE(), v);
  EXPECT_EQ(s.ReadByte(), 0);
  EXPECT_EQ(s.ReadByte(), 255);
}

TEST(TtwExtMemStream, SkipIsClampedToTheData) {
  struct Case {
    std::int64_t start, distance, expected;
  };
  // All cases run on 10 bytes. With the INT64_MAX distance a plain sum of position and distance
  // would overflow, so clamping cannot rely on adding first. In the last case 20 counts as 10, and
  // 10 - 1 gives 9.
  const Case cases[] = {
      {0, 3, 3},   {5, -2, 3},  {5, 5, 10},  {5, 6, 10},   {5, -5, 0},
      {5, -6, 0},  {0, -1, 0},  {10, 1, 10}, {3, INT64_MAX, 10}, {3, INT64_MIN, 0},
      {20, -1, 9},  // a position beyond the end counts from the end
  };
  for (const auto& c : cases) {
    TtwExtMemStream s(std::string(10, 'x'));
    s.SetPosition(c.start);
    s.Skip(c.distance);
    EXPECT_EQ(s.Position(), c.expected) << c.start << " + " << c.distance;
  }
}

TEST(TtwExtMemStream, PadsToAMultipleOfFour) {
  // The padding is what is missing to the next multiple of four: 5 bytes need 3 to reach 8, while
  // 4 bytes need none.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 3}, {7, 1}};
  for (auto [size, added] : cases) {
    TtwExtMemStream s(std::string(static_cast<std::size_t>(size), '\x11'));
    // Padding must go to the end of the data even when the position is elsewhere.
    s.SetPosition(0);
    EXPECT_EQ(s.PadTo4(), added) << size;
    EXPECT_EQ(s.PadCount(), added) << size;
    EXPECT_EQ(s.Size(), size + added) << size;
    EXPECT_EQ(s.Position(), s.Size()) << size;
    for (int i = size; i < size + added; ++i) EXPECT_EQ(s.Memory()[i], 0) << size;
  }
}

TEST(TtwExtMemStream, TypedReadsPastTheEndRaiseAndKeepThePosition) {
  struct Case {
    const char* name;
    std::size_t size;
    std::function<void(TtwExtMemStream&)> read;
  };
  // The size is the number of bytes left to read. For SIZE_MAX, position plus count would wrap
  // round to a small number, so the limit has to be checked against what is left.
  const std::vector<Case> cases = {
      {"byte", 0, [](TtwExtMemStream& s) { s.ReadByte(); }},
      {"uint16 with one byte", 1, [](TtwExtMemStream& s) { s.ReadUInt16BE(); }},
      {"uint32 with three bytes", 3, [](TtwExtMemStream& s) { s.ReadUInt32BE(); }},
      {"string too long", 5, [](TtwExtMemStream& s) { s.ReadString(6); }},
      {"huge string", 5, [](TtwExtMemStream& s) { s.ReadString(SIZE_MAX); }},
  };
  for (const auto& c : cases) {
    // Two extra bytes lie before the starting position, so a failed read that went back to 0
    // instead of 2 would be noticed.
    TtwExtMemStream s(std::string(c.size + 2, 'a'));
    s.SetPosition(2);
    EXPECT_THROW(c.read(s), EReadError) << c.name;
    EXPECT_EQ(s.Position(), 2) << c.name;
  }
  TtwExtMemStream beyond(std::string("ab"));
  // Here size minus position is negative; it must count as nothing left, not as a huge unsigned
  // number.
  beyond.SetPosition(10);
  EXPECT_THROW(beyond.ReadByte(), EReadError);
}

TEST(TtwExtMemStream, ReadErrorNamesWhatWasMissing) {
  TtwExtMemStream s(std::string("abc"));
  s.SetPosition(1);
  try {
    s.ReadUInt32BE();
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error: 32-bit value needs 4 bytes at offset 1, 2 left");
  }
}

TEST(TtwExtMemStream, GenericReadIsShortAtTheEnd) {
  TtwExtMemStream s(std::string("hello"));
  s.SetPosition(3);
  char buf[8] = {};
  // Read returns what there is, 2 of 8 bytes and then 0, whereas ReadBuffer treats any shortfall
  // as an error.
  EXPECT_EQ(s.Read(buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(s.Read(buf, sizeof buf), 0u);
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
}

TEST(TtwExtMemStream, WritingBeyondTheEndFillsTheGapWithZeros) {
  TtwExtMemStream s(std::string("ab"));
  // Two past the end of two bytes is offset 4, so the write that follows leaves offsets 2 and 3 to
  // be filled.
  EXPECT_EQ(s.Seek(2, TtwSeekOrigin::soEnd), 4);
  s.WriteByte('z');
  EXPECT_EQ(bytes_of(s), (Bytes{'a', 'b', 0, 0, 'z'}));
  s.SetPosition(1);
  s.WriteByte('B');  // overwrites in place
  EXPECT_EQ(s.ToString(), std::string("aB\0\0z", 5));
}

TEST(TtwExtMemStream, SeekBeforeTheStartIsRefused) {
  TtwExtMemStream s(std::string("abc"));
  s.SetPosition(1);
  EXPECT_THROW(s.Seek(-2, TtwSeekOrigin::soCurrent), EInvalidStream);
  EXPECT_THROW(s.Seek(-4, TtwSeekOrigin::soEnd), EInvalidStream);
  // 3 + INT64_MAX does not fit in 64 bits and must be refused like a negative target, not wrapped.
  EXPECT_THROW(s.Seek(INT64_MAX, TtwSeekOrigin::soEnd), EInvalidStream);
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(s.Seek(-1, TtwSeekOrigin::soEnd), 2);
}

TEST(TtwExtMemStream, SetSizeTruncatesAndExtends) {
  TtwExtMemStream s(std::string("abcdef"));
  s.SetPosition(5);
  s.SetSize(3);
  // The old position 5 lies beyond the new size and is pulled back to the end.
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.ToString(), "abc");
  s.SetSize(5);
  // The regained bytes are zeros; the "de" that was cut off does not come back.
  EXPECT_EQ(s.ToString(), std::string("abc\0\0", 5));
  EXPECT_THROW(s.SetSize(-1), EInvalidStream);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(TtwExtMemStream, CopyFromCopiesACountOrTheWholeSource) {
  TtwExtMemStream source(std::string("0123456789"));
  source.SetPosition(4);
  TtwExtMemStream part;
  // A count other than 0 copies from the source's current position, here 4, and moves it on to 7;
  // the copy of everything below still starts at 0.
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(part.ToString(), "456");
  TtwExtMemStream whole;
  EXPECT_EQ(whole.CopyFrom(source, 0), 10);  // 0: everything, from the start
  EXPECT_EQ(whole.ToString(), "0123456789");
  source.SetPosition(8);
  TtwExtMemStream shortCopy;
  EXPECT_THROW(shortCopy.CopyFrom(source, 5), EReadError);
}

}  // namespace
}  // namespace qp

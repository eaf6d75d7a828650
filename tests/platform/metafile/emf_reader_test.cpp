// The enumerator over damaged and valid EMF bytes.
#include <gtest/gtest.h>

#include <functional>

#include "platform/metafile/canvas.hpp"
#include "platform/metafile/emf_reader.hpp"

using namespace qp::platform::emf;

namespace {

// header 0 (108) · RECTANGLE 108 (24) · POLYLINE16 132 (36) · EOF 168 (20) · 188 bytes
std::vector<std::uint8_t> small_emf() {
  // The canvas adds the header and the end record itself, so two drawing calls give four records.
  MetafileCanvas c;
  c.rectangle({0, 0, 10, 10});
  c.polyline({{1, 2}, {3, 4}});
  return c.finish();
}

// Overwrites four existing bytes in little-endian order. The buffer must reach at least off + 4,
// as nothing is appended.
void put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// The other tests patch bytes at fixed offsets, so this layout is checked on its own: if the
// canvas output changes, this failure explains theirs.
TEST(EmfReader, SmallFileLayout) {
  auto b = small_emf();
  ASSERT_EQ(b.size(), 188u);
  auto r = read_records(b);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.records.size(), 4u);
  EXPECT_EQ(r.records[1].offset, 108u);
  EXPECT_EQ(r.records[2].offset, 132u);
  EXPECT_EQ(r.records[3].offset, 168u);
}

TEST(EmfReader, DamagedFilesEndWithAnErrorNamingOffsetAndRecord) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::size_t kept;      // records read before the damage
    std::string expected;  // text the error must contain
  };
  // Offsets follow from the layout: 112 and 136 are the size fields of the second and third
  // record, 4 bytes after their starts, and 156 is the point count at 132 + 24. Writing 'X' (0x58)
  // at 40 changes the lowest signature byte, hence 0x464d4558. In the too-short case the rectangle
  // shrinks to 8 bytes and a new one of 16 fills 116 to 132, so the record chain stays intact and
  // only the missing fields can raise the error.
  const Case cases[] = {
      {"empty file", [](auto& b) { b.clear(); }, 0, "offset 0: the file is empty"},
      {"4 bytes", [](auto& b) { b.resize(4); }, 0, "offset 0: only 4 bytes left"},
      {"cut inside the header", [](auto& b) { b.resize(50); }, 0, "offset 0: EMR_HEADER: record size 108 runs past the end"},
      {"cut inside the second record", [](auto& b) { b.resize(120); }, 1, "offset 108: EMR_RECTANGLE: record size 24 runs past the end of the file (12 bytes left)"},
      {"cut inside a record header", [](auto& b) { b.resize(136); }, 2, "offset 132: only 4 bytes left"},
      {"cut before EMR_EOF", [](auto& b) { b.resize(168); }, 3, "offset 168: the file ends after 3 records without EMR_EOF"},
      {"record of size 0", [](auto& b) { put32(b, 112, 0); }, 1, "offset 108: EMR_RECTANGLE: record size 0 is smaller than the 8-byte record header"},
      {"size not a multiple of 4", [](auto& b) { put32(b, 112, 26); }, 1, "offset 108: EMR_RECTANGLE: record size 26 is not a multiple of 4"},
      {"size past the end", [](auto& b) { put32(b, 136, 4000); }, 2, "offset 132: EMR_POLYLINE16: record size 4000 runs past the end"},
      {"size wraps around", [](auto& b) { put32(b, 136, 0xFFFFFFFC); }, 2, "offset 132: EMR_POLYLINE16: record size 4294967292 runs past"},
      {"point count beyond the record", [](auto& b) { put32(b, 156, 1000); }, 2, "offset 132: EMR_POLYLINE16: (size 36) points count 1000 exceeds the record"},
      {"record too short for its fields", [](auto& b) { put32(b, 112, 8); put32(b, 116, EMR_RECTANGLE); put32(b, 120, 16); }, 1, "offset 108: EMR_RECTANGLE: (size 8) rectangle"},
      {"bad signature", [](auto& b) { b[40] = 'X'; }, 0, "offset 0: EMR_HEADER: signature 0x464d4558 is not 0x464d4520"},
      {"header shorter than 88 bytes", [](auto& b) { put32(b, 4, 40); }, 0, "offset 0: EMR_HEADER: (size 40) header of 40 bytes is shorter than 88"},
      {"first record not a header", [](auto& b) { put32(b, 0, EMR_EOF); }, 0, "offset 0: EMR_EOF: the first record is not EMR_HEADER"},
      {"second header", [](auto& b) { put32(b, 108, EMR_HEADER); }, 1, "offset 108: EMR_HEADER: a second EMR_HEADER"},
      {"unknown type, broken size", [](auto& b) { put32(b, 108, 0xFFFFFFFF); put32(b, 112, 5); }, 1, "offset 108: EMR_UNKNOWN_4294967295: record size 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from fresh bytes, so damage does not add up.
    auto b = small_emf();
    c.damage(b);
    auto r = read_records(b);
    ASSERT_TRUE(r.error.has_value());
    // A substring match, as several expected texts leave out the end of the message.
    EXPECT_NE(r.error->message.find(c.expected), std::string::npos) << r.error->message;
    // Damage must not discard what was read before it, nor let a partly decoded record into the
    // list.
    EXPECT_EQ(r.records.size(), c.kept);
    // The records kept are the undamaged ones.
    if (c.kept >= 1) {
      EXPECT_TRUE(std::holds_alternative<HeaderRecord>(r.records[0].record));
    }
    if (c.kept >= 2) {
      EXPECT_EQ(std::get<RectRecord>(r.records[1].record).rect, (RectL{0, 0, 10, 10}));
    }
  }
}

TEST(EmfReader, EnumeratorYieldsRecordsBeforeTheDamageThenStops) {
  auto b = small_emf();
  // 1000 points of 4 bytes need 4000 bytes, but the 36-byte record has only 8 after its fixed
  // part.
  put32(b, 156, 1000);
  Enumerator en(b);
  std::vector<std::uint32_t> types;
  while (auto e = en.next()) types.push_back(record_type(e->record));
  EXPECT_EQ(types, (std::vector<std::uint32_t>{EMR_HEADER, EMR_RECTANGLE}));
  ASSERT_TRUE(en.error());
  // The error carries offset and type as separate values too, so callers need not parse the
  // message.
  EXPECT_EQ(en.error()->offset, 132u);
  EXPECT_EQ(en.error()->type, EMR_POLYLINE16);
  EXPECT_TRUE(en.finished());
  // A further call after the error must not resume at the next record.
  EXPECT_FALSE(en.next());  // stays ended
}

TEST(EmfReader, StopsAtEofAndIgnoresWhatFollows) {
  auto b = small_emf();
  // Read as a record, these bytes would have type 0 and size 0 and end in an error, so success
  // shows that reading stops at EMR_EOF.
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
  auto r = read_records(b);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.records.size(), 4u);
}

TEST(EmfReader, EveryTruncationEndsCleanly) {
  const auto full = small_emf();
  // Lengths run from 0 to 187. Each one cuts at least the last byte of EMR_EOF, so none may be
  // accepted as a full file.
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::vector<std::uint8_t> b(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    auto r = read_records(b);
    ASSERT_TRUE(r.error) << n;
    // rfind with position 0 tests for a prefix: the message must begin with the offset.
    EXPECT_EQ(r.error->message.rfind("offset ", 0), 0u) << r.error->message;
    // No kept record may extend past the cut.
    for (const auto& e : r.records) EXPECT_LE(e.offset + e.size, n);
  }
}

TEST(EmfReader, ReadHeader) {
  auto b = small_emf();
  auto h = read_header(b);
  ASSERT_TRUE(h);
  // The count includes the header itself and the end record.
  EXPECT_EQ(h->records, 4u);
  // Clears the first byte of the signature; the result must then be empty.
  b[40] = 0;
  EXPECT_FALSE(read_header(b));
}

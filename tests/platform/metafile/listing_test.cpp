// Kind detection and the record listing of EMF files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/metafile/canvas.hpp"
#include "platform/metafile/listing.hpp"
#include "tests/support/corpus.hpp"

using namespace qp::platform;
using metafile::FileKind;

namespace {
std::vector<std::uint8_t> hello() {
  std::ifstream in(qp::test::samples_dir() / "hello.emf", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(Listing, DetectsTheKindFromTheFirstBytes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    FileKind kind;
  };
  // The first EMF case has only 8 bytes, too few to hold a signature, and is accepted by its type
  // alone. A WMF needs type 1 or 2, a header size of 9 words and version 0x0300 or 0x0100, stored
  // low byte first; three bytes end before the version, so they stay unknown.
  const Case cases[] = {
      {{1, 0, 0, 0, 108, 0, 0, 0}, FileKind::Emf},
      {{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, FileKind::PlaceableWmf},
      {{1, 0, 9, 0, 0, 3, 0, 0}, FileKind::Wmf},
      {{2, 0, 9, 0, 0, 1, 0, 0}, FileKind::Wmf},
      {{0, 0, 1, 0, 16, 0, 0, 0}, FileKind::EmfSpool},
      {{'%', 'P', 'D', 'F', '-'}, FileKind::Unknown},
      {{1, 0, 9}, FileKind::Unknown},
      {{1, 0, 9, 0, 0, 2, 0, 0}, FileKind::Unknown},  // no such WMF version
      {{}, FileKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(metafile::sniff_file_kind(c.bytes), c.kind);
  // Once the bytes reach offset 40, an EMF header must carry the " EMF" signature there.
  std::vector<std::uint8_t> header(64, 0);
  // A little-endian type of 1 is EMR_HEADER. The other bytes stay zero, so detection does not
  // depend on the size field here.
  header[0] = 1;
  const std::uint8_t signature[] = {0x20, 0x45, 0x4D, 0x46};
  std::copy(std::begin(signature), std::end(signature), header.begin() + 40);
  EXPECT_EQ(metafile::sniff_file_kind(header), FileKind::Emf);
  // A type of 1 is no longer enough once the signature bytes are present and wrong.
  header[41] = 'X';
  EXPECT_EQ(metafile::sniff_file_kind(header), FileKind::Unknown);
}

TEST(Listing, ListsTheSampleWithItsMainFields) {
  auto bytes = hello();
  ASSERT_FALSE(bytes.empty());
  auto l = metafile::list_records(bytes);
  EXPECT_EQ(l.kind, FileKind::Emf);
  ASSERT_FALSE(l.error) << *l.error;
  ASSERT_EQ(l.records.size(), 26u);
  const auto& h = l.records.front();
  EXPECT_EQ(h.name, "EMR_HEADER");
  EXPECT_EQ(h.offset, 0u);
  EXPECT_EQ(h.type, 1u);
  // Compares only the start of the field text, so fields listed after the handle count do not
  // affect the test.
  EXPECT_EQ(h.fields.rfind("bounds=96,94,796,420 frame=0,0,21000,29700 device=1920x1080 mm=508x286 bytes=776 records=26 handles=5", 0), 0u)
      << h.fields;
  // Records are found by name rather than by index. The flags also catch a record that is absent,
  // which checks inside the loop would miss.
  bool text = false, font = false, polygon = false;
  for (const auto& r : l.records) {
    if (r.name == "EMR_EXTTEXTOUTW")
      text = r.fields.find("ref=96,120 count=12 options=0x0 text=\"Hello, world\" dx=12") != std::string::npos;
    if (r.name == "EMR_EXTCREATEFONTINDIRECTW") font = r.fields.find("handle=1 face=\"Arial\" height=-32") == 0;
    if (r.name == "EMR_POLYGON16") polygon = r.fields.find("count=3 points=(596,360),(696,160),(796,360)") != std::string::npos;
  }
  EXPECT_TRUE(text);
  EXPECT_TRUE(font);
  EXPECT_TRUE(polygon);
  EXPECT_EQ(l.records.back().name, "EMR_EOF");
  // The last record must end exactly at the end of the file, with no bytes left over.
  EXPECT_EQ(l.records.back().offset + l.records.back().size, bytes.size());
}

TEST(Listing, DamagedEmfKeepsTheRecordsBeforeTheError) {
  auto bytes = hello();
  ASSERT_GT(bytes.size(), 400u);
  // The record needs 148 bytes from 316, up to 464, so a cut at 400 leaves 84 of them. Its header
  // is still readable, which lets the error give both name and size.
  bytes.resize(400);  // inside EMR_EXTTEXTOUTW, which starts at 316
  auto l = metafile::list_records(bytes);
  ASSERT_TRUE(l.error);
  EXPECT_EQ(*l.error, "offset 316: EMR_EXTTEXTOUTW: record size 148 runs past the end of the file (84 bytes left)");
  // The seven records that end before offset 316 stay in the listing along with the error.
  ASSERT_EQ(l.records.size(), 7u);
  EXPECT_EQ(l.records.back().name, "EMR_SELECTOBJECT");
}

TEST(Listing, UnknownAndEmptyInputGetAnError) {
  const std::vector<std::uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
  auto l = metafile::list_records(pdf);
  EXPECT_EQ(l.kind, FileKind::Unknown);
  EXPECT_TRUE(l.records.empty());
  EXPECT_EQ(l.error, "not an EMF, WMF or EMF spool file (unknown first bytes)");
  // Empty input has its own message instead of the one for unknown first bytes.
  EXPECT_EQ(metafile::list_records({}).error, "the file is empty");
}

TEST(Listing, WmfAndSpoolInputGoToTheirListers) {
  // Eighteen bytes, the 9 words of a complete WMF header, with no records after it.
  const std::vector<std::uint8_t> wmf = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Only the detected kind is checked for these short inputs, not whether the listing succeeds.
  EXPECT_EQ(metafile::list_records(wmf).kind, FileKind::Wmf);
  const std::vector<std::uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0};
  EXPECT_NE(metafile::list_records(placeable).kind, FileKind::Emf);
  const std::vector<std::uint8_t> spool = {0, 0, 1, 0, 16, 0, 0, 0};
  EXPECT_EQ(metafile::list_records(spool).kind, FileKind::EmfSpool);
}

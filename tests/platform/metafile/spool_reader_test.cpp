// EMF spool files built by hand: the header strings, the DEVMODE and the
// pages come out exactly; damage ends reading with an error that names the
// offset and the record, keeping the pages read before.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/metafile/file_kind.hpp"
#include "platform/metafile/spool_listing.hpp"
#include "platform/metafile/spool_reader.hpp"
#include "tests/platform/metafile/spool_test_util.hpp"
#include "tests/support/corpus.hpp"

namespace qp::platform::spool {
namespace {

using namespace qp::platform::spool::test;

// Checks read_spool and list_spool against jobs assembled byte by byte with SplBuilder. build_job
// returns the file together with its expected contents and the offsets of chosen records, so the
// tests can compare results and also aim damage at an exact field. damage_cases cuts or patches
// copies of that job, and the damage test rebuilds the same job to compare the surviving pages.
// Further tests try every prefix length, change bytes pseudo-randomly from a fixed seed, and feed
// in real metafiles that are not spool files.
constexpr std::uint32_t kMetafileData = 0x0C;

// The vectors hold payloads without their 8-byte record headers, while the `_at` values are file
// offsets of the record headers, so a record's data begins at `_at + 8`.
struct Job {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> page1, page2, page3, devmode1, devmode2;
  std::size_t page1_at = 0, page2_at = 0, page3_at = 0, ext_at = 0, font_at = 0;
};

// The tests index into this record order, so adding or moving a record here changes the indexes
// and the count they expect. The header takes 52 bytes and the first DEVMODE record 8 + 220, which
// puts page 1 at offset 280.
Job build_job() {
  Job j;
  j.page1 = tiny_emf(1);
  j.page2 = tiny_emf(2);
  j.page3 = tiny_emf(3);
  j.devmode1 = devmode(u"Quillpress", 1, 9, 2);
  j.devmode2 = devmode(u"Quillpress", 2, 8, 1);
  SplBuilder b(u"R\u00e9sum\u00e9.docx", u"LPT1:");
  b.add(0x03, j.devmode1);
  j.page1_at = b.add(kMetafileData, j.page1);
  // An offset record stores the distance back from its own start, not a file position: here 396 -
  // 280 = 116, which is page 1's 8-byte header plus its 108 bytes.
  j.ext_at = b.add_offset(0x0D, j.page1_at);
  const std::uint8_t font[] = {0, 0, 0, 0, 1, 0, 0, 0, 0xAB, 0xCD, 0xEF};  // 11 bytes: padded
  j.font_at = b.add(0x02, font);
  b.add_offset(0x0F, j.font_at);
  j.page2_at = b.add(kMetafileData, j.page2);
  b.add_offset(0x0D, j.page2_at);
  // Placed between pages 2 and 3, so the first two pages refer to the first DEVMODE and page 3 to
  // this one.
  b.add(0x03, j.devmode2);
  j.page3_at = b.add(0x0A, j.page3);  // EMRI_BW_METAFILE
  b.add_offset(0x0E, j.page3_at);
  j.bytes = b.bytes;
  return j;
}

TEST(SpoolReader, ExtractsNamesDevmodeAndPagesExactly) {
  Job j = build_job();
  SpoolFile s = read_spool(j.bytes);
  ASSERT_TRUE(s.ok()) << *s.error;
  EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
  EXPECT_EQ(s.document_name, "R\xC3\xA9sum\xC3\xA9.docx");
  EXPECT_EQ(s.output_device, "LPT1:");
  EXPECT_EQ(s.header_size, 16u + 2 * 12 + 2 * 6);
  ASSERT_NE(s.devmode(), nullptr);
  EXPECT_EQ(*s.devmode(), j.devmode1);
  ASSERT_EQ(s.devmodes.size(), 2u);
  EXPECT_EQ(s.devmodes[1], j.devmode2);

  ASSERT_EQ(s.pages.size(), 3u);
  EXPECT_EQ(s.pages[0].emf, j.page1);
  EXPECT_EQ(s.pages[1].emf, j.page2);
  EXPECT_EQ(s.pages[2].emf, j.page3);
  EXPECT_EQ(s.pages[0].offset, j.page1_at);
  EXPECT_EQ(s.pages[2].offset, j.page3_at);
  EXPECT_FALSE(s.pages[0].monochrome);
  EXPECT_TRUE(s.pages[2].monochrome);
  EXPECT_EQ(s.pages[0].devmode, 0u);
  EXPECT_EQ(s.pages[1].devmode, 0u);
  EXPECT_EQ(s.pages[2].devmode, 1u);

  ASSERT_EQ(s.records.size(), 10u);
  EXPECT_EQ(s.records[2].offset, j.ext_at);
  EXPECT_EQ(s.records[2].target, j.page1_at);
  EXPECT_EQ(s.records[3].offset, j.font_at);
  // data_size leaves the padding out, but the step to the next record includes it: 412 + 8 + 12 =
  // 432.
  EXPECT_EQ(s.records[3].data_size, 11u);
  EXPECT_EQ(s.records[4].offset, j.font_at + 8 + 12);  // after the padding
  EXPECT_EQ(s.records[4].target, j.font_at);
}

TEST(SpoolReader, HeaderWithoutStringsAndWithBadStringOffsets) {
  SplBuilder b(u"", u"");
  b.add(kMetafileData, tiny_emf(5));
  SpoolFile s = read_spool(b.bytes);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.document_name, "");
  EXPECT_EQ(s.output_device, "");
  ASSERT_EQ(s.pages.size(), 1u);
  EXPECT_FALSE(s.pages[0].devmode);

  auto bad = b.bytes;
  // Bytes 8 and 12 are the low bytes of the two little-endian string offsets. Bad values there
  // cost only the strings; the header size is untouched, so the page is still found.
  bad[8] = 200;   // document name offset beyond the 16-byte header
  bad[12] = 4;    // output device offset inside the fixed part
  s = read_spool(bad);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_NE(s.warnings[0].find("document name offset 200"), std::string::npos) << s.warnings[0];
  EXPECT_EQ(s.pages.size(), 1u);
}

TEST(SpoolReader, OffsetRecordThatLeadsNowhereIsAWarning) {
  SplBuilder b(u"d", u"o");
  std::size_t page = b.add(kMetafileData, tiny_emf(1));
  // page + 4 is the size field inside the page's own record header, so the distance stays within
  // the file but no record begins there.
  b.add_offset(0x0D, page + 4);
  SpoolFile s = read_spool(b.bytes);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_NE(s.warnings[0].find("EMRI_METAFILE_EXT"), std::string::npos);
  EXPECT_NE(s.warnings[0].find("no page starts"), std::string::npos) << s.warnings[0];
}

struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<const char*> message_parts;
  std::size_t pages_kept;
};

std::vector<DamageCase> damage_cases() {
  Job j = build_job();
  auto cut = [&](std::size_t n) {
    return std::vector<std::uint8_t>(j.bytes.begin(), j.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  };
  std::vector<DamageCase> cases;
  cases.push_back({"empty", {}, {"EMF spool header at offset 0", "0 of its 16 bytes"}, 0});
  cases.push_back({"short header", cut(12), {"header at offset 0", "12 of its 16"}, 0});
  {
    auto b = j.bytes;
    b[2] = 0;  // signature 0x00000000
    cases.push_back({"bad signature", b, {"offset 0", "signature 0x00000000", "not an EMF spool file"}, 0});
  }
  {
    auto b = j.bytes;
    b[4] = 8;
    cases.push_back({"header size too small", b, {"offset 0", "header size 8 bytes"}, 0});
  }
  {
    auto b = cut(40);
    b[4] = 200;
    cases.push_back({"header size past end", b, {"offset 0", "header size 200"}, 0});
  }
  // Of the 50 bytes left from the record's start, 8 are its header, leaving 42 of the 108 data
  // bytes. The partial page 2 is not kept.
  cases.push_back({"cut inside page 2 data", cut(j.page2_at + 50),
                   {"EMRI_METAFILE_DATA at offset", "data size 108 bytes", "past the end", "42 bytes remain"}, 1});
  cases.push_back({"cut inside record header", cut(j.page2_at + 5),
                   {"record at offset", "inside the record header", "5 bytes remain"}, 1});
  {
    auto b = j.bytes;
    b[j.page2_at] = 0x42;
    cases.push_back({"unknown record type", b, {"EMRI_UNKNOWN_0x00000042", "unknown record type"}, 1});
  }
  {
    auto b = j.bytes;
    b[j.ext_at + 4] = 4;  // cjSize 4 cannot hold the 8-byte offset
    cases.push_back({"offset record too small", b, {"EMRI_METAFILE_EXT at offset", "too small"}, 1});
  }
  {
    auto b = j.bytes;
    // Byte 7 is the top byte of the little-endian size, so 0x0000006C becomes 0x7F00006C and pages
    // 1 and 2 remain.
    b[j.page3_at + 7] = 0x7F;  // cjSize of page 3 huge
    cases.push_back({"huge page size", b, {"EMRI_BW_METAFILE at offset", "runs past the end"}, 2});
  }
  return cases;
}

TEST(SpoolReader, DamageNamesOffsetAndRecordAndKeepsEarlierPages) {
  Job j = build_job();
  for (const auto& c : damage_cases()) {
    SCOPED_TRACE(c.name);
    SpoolFile s = read_spool(c.bytes);
    ASSERT_TRUE(s.error.has_value());
    for (const char* part : c.message_parts)
      EXPECT_NE(s.error->find(part), std::string::npos) << "missing '" << part << "' in: " << *s.error;
    EXPECT_NE(s.error->find("offset"), std::string::npos);
    ASSERT_EQ(s.pages.size(), c.pages_kept);
    if (c.pages_kept > 0) {
      EXPECT_EQ(s.pages[0].emf, j.page1);
    }
    if (c.pages_kept > 1) {
      EXPECT_EQ(s.pages[1].emf, j.page2);
    }
    auto listing = metafile::list_spool(c.bytes);
    EXPECT_EQ(listing.error, s.error);
  }
  // The offsets in the messages are the record's own.
  SpoolFile s = read_spool(std::vector<std::uint8_t>(j.bytes.begin(), j.bytes.begin() + static_cast<std::ptrdiff_t>(j.page2_at + 50)));
  EXPECT_NE(s.error->find("at offset " + std::to_string(j.page2_at)), std::string::npos) << *s.error;
}

TEST(SpoolReader, EveryTruncationIsHandled) {
  Job j = build_job();
  std::size_t last_pages = 0;
  // Includes the full length, where all three pages must be present. A cut between two records can
  // leave a valid shorter file, so an error is not required at each length, but the page count may
  // never drop as bytes are added.
  for (std::size_t len = 0; len <= j.bytes.size(); ++len) {
    SCOPED_TRACE(len);
    SpoolFile s = read_spool(std::span(j.bytes).first(len));
    EXPECT_GE(s.pages.size(), last_pages);
    last_pages = s.pages.size();
    if (s.error) {
      EXPECT_NE(s.error->find("offset"), std::string::npos);
    }
    for (std::size_t i = 0; i < s.pages.size(); ++i)
      EXPECT_EQ(s.pages[i].emf.size(), 108u);
  }
  EXPECT_EQ(last_pages, 3u);
}

TEST(SpoolReader, UnpaddedLastRecordIsAccepted) {
  SplBuilder b(u"d", u"");
  b.add(kMetafileData, tiny_emf(1));
  const std::uint8_t odd[] = {1, 2, 3, 4, 5};
  b.add(0x14, odd);  // EMRI_PS_JOB_DATA
  // Five data bytes need three of padding. Cutting exactly those leaves the data complete, hence a
  // warning and not an error.
  b.bytes.resize(b.bytes.size() - 3);  // drop the padding
  SpoolFile s = read_spool(b.bytes);
  ASSERT_TRUE(s.ok()) << *s.error;
  ASSERT_EQ(s.records.size(), 2u);
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_NE(s.warnings[0].find("padding"), std::string::npos);
}

std::vector<std::uint8_t> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SpoolCorpus, MetafilesAreRejectedAsNotSpoolFiles) {
  QP_REQUIRE_CORPUS();
  auto files = qp::test::corpus_files("emf", {".emf"});
  auto wmfs = qp::test::corpus_files("wmf", {".wmf"});
  files.insert(files.end(), wmfs.begin(), wmfs.end());
  // The WMF corpus test expects exactly 33 WMF files, so a total above 33 shows that EMF files
  // were found as well.
  ASSERT_GT(files.size(), 33u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = load(path);
    EXPECT_NE(metafile::sniff_file_kind(bytes), metafile::FileKind::EmfSpool);
    SpoolFile s = read_spool(bytes);
    ASSERT_TRUE(s.error.has_value());
    EXPECT_TRUE(s.pages.empty());
    auto listing = metafile::list_spool(bytes);
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_NE(listing.error->find("EMF spool header at offset 0"), std::string::npos) << *listing.error;
  }
}

}  // namespace
}  // namespace qp::platform::spool

namespace qp::platform::spool {
namespace {

// Deterministic byte mutations of a good job: reading and listing never
// crash, and a failed read always says where.
TEST(SpoolReader, MutatedFilesNeverCrash) {
  Job j = build_job();
  std::uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 2000; ++round) {
    auto b = j.bytes;
    // Changes one to four bytes per round. The value comes from bits 16 to 23 because the low bits
    // of this kind of generator repeat after short periods.
    for (int k = 0; k < 1 + round % 4; ++k) b[next() % b.size()] = static_cast<std::uint8_t>(next() >> 16);
    SpoolFile s = read_spool(b);
    if (s.error) {
      EXPECT_NE(s.error->find("offset"), std::string::npos) << *s.error;
    }
    auto l = metafile::list_spool(b);
    EXPECT_EQ(l.error, s.error);
  }
}

}  // namespace
}  // namespace qp::platform::spool

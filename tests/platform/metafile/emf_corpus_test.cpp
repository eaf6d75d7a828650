// Every EMF of the shared corpus goes through the enumerator and the listing
// without a crash or hang; damaged ones end with an error naming the offset.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/listing.hpp"
#include "tests/support/corpus.hpp"

using namespace qp::platform;

namespace {
// A file that cannot be opened yields an empty vector, not an exception.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

TEST(EmfCorpus, EveryFileEnumeratesListsAndReencodes) {
  QP_REQUIRE_CORPUS();
  const auto files = qp::test::corpus_files("emf", {".emf"});
  ASSERT_FALSE(files.empty());
  std::size_t clean = 0, damaged = 0, not_emf = 0, records = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    const auto bytes = read_bytes(f);
    const auto r = emf::read_records(bytes);
    std::uint64_t prev_end = 0;
    for (const auto& e : r.records) {
      // Offsets must join without gaps or overlaps, starting at 0: each record begins where the
      // one before it ended.
      EXPECT_EQ(e.offset, prev_end);
      prev_end = e.offset + e.size;
      EXPECT_LE(prev_end, bytes.size());
      // The writer reproduces what the reader understood.
      EXPECT_TRUE(emf::decode_record(emf::encode_record(e.record)) == e.record)
          << emf::record_name(emf::record_type(e.record)) << " at " << e.offset;
    }
    records += r.records.size();
    const auto l = metafile::list_records(bytes);
    // Other kinds leave the loop here, before the record counts are compared. They have to produce
    // a listing error and are counted apart from damaged EMF files.
    if (metafile::sniff_file_kind(bytes) != metafile::FileKind::Emf) {
      ++not_emf;
      EXPECT_TRUE(l.error.has_value());
      continue;
    }
    EXPECT_EQ(l.records.size(), r.records.size());
    if (r.ok()) {
      ++clean;
      // Success implies an end record, so the list is not empty and back() is valid.
      EXPECT_TRUE(std::holds_alternative<emf::EofRecord>(r.records.back().record));
      EXPECT_FALSE(l.error.has_value());
    } else {
      ++damaged;
      EXPECT_EQ(r.error->message.rfind("offset ", 0), 0u) << r.error->message;
      // The listing must pass the reader's message on unchanged, offset prefix included.
      EXPECT_EQ(l.error, r.error->message);
      std::cout << "[ damaged  ] " << f.filename().string() << ": " << r.error->message << "\n";
    }
  }
  std::cout << "[ corpus   ] EMF files: " << files.size() << ", clean: " << clean
            << ", damaged: " << damaged << ", not EMF: " << not_emf << ", records read: " << records
            << "\n";
  RecordProperty("clean", static_cast<int>(clean));
  // The recorded property joins damaged and non-EMF files, while the printed summary shows them
  // separately.
  RecordProperty("damaged", static_cast<int>(damaged + not_emf));
  // Each file must land in exactly one of the three counters.
  EXPECT_EQ(clean + damaged + not_emf, files.size());
}

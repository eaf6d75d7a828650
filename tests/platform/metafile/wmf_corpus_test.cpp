// Every Windows metafile of the shared corpus goes through the reader and the
// listing; the corpus's enhanced metafiles must be turned away cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/metafile/file_kind.hpp"
#include "platform/metafile/wmf_listing.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "tests/support/corpus.hpp"

namespace qp::platform::wmf {
namespace {

// Runs real files from disk through the reader and the listing and checks that the two agree, with
// no fixed result per file. The first test accepts a damaged file as long as its error names an
// offset, and counts clean, damaged and placeable files for a printed summary. The second hands
// EMF files to the WMF listing and expects an error about the header. load gives both tests the
// raw bytes, opened in binary mode so that nothing is translated.
std::vector<std::uint8_t> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WmfCorpus, EveryFileReadsAndListsWithoutCrash) {
  QP_REQUIRE_CORPUS();
  auto files = qp::test::corpus_files("wmf", {".wmf"});
  ASSERT_EQ(files.size(), 33u);
  int clean = 0, damaged = 0, placeable = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = load(path);
    Metafile m = read_wmf(bytes);
    auto listing = metafile::list_wmf(bytes);
    // Compares the whole optional, so the listing must fail on the same files as the reader and
    // with the same text.
    EXPECT_EQ(listing.error, m.error);
    if (m.placeable) ++placeable;
    if (m.ok()) {
      ++clean;
      // Guards the call to back() below, which is undefined on an empty vector.
      ASSERT_FALSE(m.records.empty());
      EXPECT_EQ(m.records.back().function, 0);  // ends with META_EOF
      // header lines + one line per record
      EXPECT_EQ(listing.records.size(), m.records.size() + 1 + (m.placeable ? 1 : 0));
    } else {
      ++damaged;
      std::cout << "  damaged: " << path.filename().string() << ": " << *m.error << "\n";
      EXPECT_NE(m.error->find("offset"), std::string::npos) << *m.error;
    }
    for (const auto& w : m.warnings)
      std::cout << "  warning: " << path.filename().string() << ": " << w << "\n";
  }
  std::cout << "WMF corpus: " << files.size() << " files, " << clean << " clean, " << damaged
            << " damaged, " << placeable << " placeable\n";
}

TEST(WmfCorpus, EnhancedMetafilesAreRejectedWithAClearError) {
  QP_REQUIRE_CORPUS();
  auto files = qp::test::corpus_files("emf", {".emf"});
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = load(path);
    EXPECT_FALSE(metafile::is_wmf(metafile::sniff_file_kind(bytes)));
    auto listing = metafile::list_wmf(bytes);
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_NE(listing.error->find("WMF header at offset 0"), std::string::npos) << *listing.error;
  }
}

}  // namespace
}  // namespace qp::platform::wmf

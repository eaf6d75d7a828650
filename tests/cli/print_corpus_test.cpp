// Every metafile of the corpus up to 1 MiB through the page decomposer: pages come out
// without a crash, primitives stay inside sane bounds, and files with text
// give text runs.
#include <gtest/gtest.h>

#include <cmath>

#include "decomposer/page_decomposer.hpp"
#include "cli/print_input.hpp"
#include "tests/decomposer/recording_sink.hpp"
#include "tests/support/corpus.hpp"

namespace {

using namespace qp::cli::print;
using namespace qp::decomposer;

TEST(PrintCorpus, EveryMetafileDecomposes) {
  QP_REQUIRE_CORPUS();
  const auto files = qp::test::corpus_files("", {".emf", ".wmf", ".spl"});
  ASSERT_FALSE(files.empty());
  const PageSetup page{300, 2550, 3300};
  std::size_t pages = 0, unreadable = 0, with_text = 0;
  std::size_t tried = 0;
  for (const auto& f : files) {
    // The largest files mostly cost reading time, which the reader's own
    // corpus tests already spend.
    if (std::filesystem::file_size(f) > (1u << 20)) continue;
    ++tried;
    qp::test::RecordingSink sink;
    try {
      pages += for_each_page(f, [&](std::span<const std::uint8_t> emf) { play_emf_page(emf, page, sink); });
    } catch (const std::exception& e) {
      ++unreadable;  // damaged on purpose, or no metafile: a clear error, no crash
      EXPECT_NE(std::string(e.what()).find(f.filename().string()), std::string::npos) << e.what();
      continue;
    }
    if (!sink.of("text").empty()) ++with_text;
    for (const auto& c : sink.calls)
      for (double v : c.nums) ASSERT_TRUE(std::isfinite(v)) << f << " " << c.kind;
  }
  std::cout << tried << " files, " << pages << " pages, " << unreadable << " refused, " << with_text
            << " with text\n";
  EXPECT_GT(pages, tried / 2);
  EXPECT_GT(with_text, 0u);
}

}  // namespace

// `quillpress convert` over the corpus of real EMF files: every file that
// plays becomes a PDF that qpdf accepts without warnings and pdftoppm
// renders; damaged files fail cleanly; and the characters the text records
// draw come back out of pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/metafile/emf_reader.hpp"
#include "tests/cli/convert_support.hpp"
#include "tests/support/corpus_text.hpp"
#include "tests/support/cli_run.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;

using namespace qp::test::convert;
using namespace qp::test::corpus_text;

namespace {

constexpr int kTimeoutSeconds = 30;  // per conversion

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty vector,
// not an error.
std::vector<std::uint8_t> load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Character counts indexed by the result of classify, in the order of kClassNames; the report loop
// below relies on the same three slots.
struct Tally {
  long drawn[3] = {0, 0, 0}, found[3] = {0, 0, 0};
};

TEST(ConvertCorpus, EveryPlayableEmfConvertsAndRendersAndTextComesBack) {
  QP_REQUIRE_CORPUS();
  if (!fs::exists(qp::test::quillpress())) GTEST_SKIP() << "quillpress not built";
  for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "timeout"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " not installed";
  // Every second file keeps the test within a few minutes (it also runs
  // under the sanitizers); QUILLPRESS_CORPUS_FULL=1 takes them all.
  const auto all = qp::test::corpus_files("emf", {".emf"});
  ASSERT_FALSE(all.empty());
  const char* full = std::getenv("QUILLPRESS_CORPUS_FULL");
  // With 9 corpus files, step 2 takes indexes 0, 2, 4, 6 and 8.
  const std::size_t step = full && std::string(full) == "1" ? 1 : 2;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < all.size(); i += step) files.push_back(all[i]);
  qp::test::TempDir tmp;
  const auto start = std::chrono::steady_clock::now();
  int converted = 0, refused = 0, with_text = 0;
  long off_page = 0, not_drawn = 0;
  Tally tally;
  std::map<std::string, double> worst;  // file -> recall, for the files that lose text
  const std::string exe = q(qp::test::quillpress().string());
  const std::string pdf = q((tmp / "out.pdf").string());

  for (const auto& file : files) {
    // The conversions share one output path, so the previous PDF must go first; otherwise a
    // refused file would seem to have left output.
    fs::remove(tmp / "out.pdf");
    const std::string name = file.filename().string();
    auto run = sh("timeout " + std::to_string(kTimeoutSeconds) + " " + exe + " convert --embed none " +
                  q(file.string()) + " " + pdf);
    // 124 is the exit code timeout gives when it stops a command. Hangs and unexpected exit codes
    // abort the whole test, while the later quality checks only record a failure and go on.
    ASSERT_NE(run.code, 124) << name << ": timed out";
    ASSERT_TRUE(run.code == 0 || run.code == 1) << name << ": exit " << run.code << "\n" << run.out;
    if (run.code == 1) {
      // A clear message naming the file, and nothing written.
      EXPECT_NE(run.out.find(file.string()), std::string::npos) << run.out;
      EXPECT_FALSE(fs::exists(tmp / "out.pdf")) << name;
      ++refused;
      continue;
    }
    ++converted;
    auto check = sh("qpdf --check " + pdf);
    EXPECT_EQ(check.code, 0) << name << "\n" << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << name << "\n" << check.out;
    // Only the first page is rendered, at 20 dpi, which keeps this step cheap.
    auto render = sh("timeout " + std::to_string(kTimeoutSeconds) + " pdftoppm -r 20 -f 1 -l 1 -png " + pdf + " " +
                     q((tmp / "page").string()));
    EXPECT_EQ(render.code, 0) << name << "\n" << render.out;
    EXPECT_EQ(render.out.find("Error"), std::string::npos) << name << "\n" << render.out;

    // The two totals are declared outside the loop and add up over the files; characters counted
    // there are left out of the recall.
    const auto drawn = drawn_characters(load(file), off_page, not_drawn);
    if (drawn.empty()) continue;
    ++with_text;
    // Recall compares how often each character occurs, so the order and position of the extracted
    // text play no part.
    std::map<char32_t, long> found;
    for (char32_t c : decode_utf8(sh("pdftotext -q " + pdf + " -").out))
      if (!blank(c)) ++found[c];
    long file_drawn = 0, file_found = 0;
    for (const auto& [c, n] : drawn) {
      // The cap stops surplus characters from hiding losses: 3 drawn and 5 found count as 3, 3
      // drawn and 1 found as 1. Testing count first avoids inserting empty entries into found.
      const long got = std::min(n, found.count(c) ? found[c] : 0L);
      tally.drawn[classify(c)] += n;
      tally.found[classify(c)] += got;
      file_drawn += n;
      file_found += got;
    }
    if (file_found < file_drawn) worst[name] = double(file_found) / double(file_drawn);
  }

  long all_drawn = 0, all_found = 0;
  for (int k = 0; k < 3; ++k) {
    all_drawn += tally.drawn[k];
    all_found += tally.found[k];
    std::printf("text recall %-14s %ld of %ld (%.2f%%)\n", kClassNames[k], tally.found[k], tally.drawn[k],
                tally.drawn[k] ? 100.0 * tally.found[k] / tally.drawn[k] : 100.0);
  }
  // Weighs characters, not files, so a long text counts for more than a short one. With nothing
  // drawn the value is 1, which avoids dividing by zero.
  const double recall = all_drawn ? double(all_found) / double(all_drawn) : 1.0;
  std::printf("text recall overall %ld of %ld (%.2f%%) over %d files with text\n", all_found, all_drawn,
              100 * recall, with_text);
  std::printf("characters drawn outside the page (not counted): %ld\n", off_page);
  std::printf("characters of records with empty bounds, clipped away (not counted): %ld\n", not_drawn);
  // The map is ordered by file name; swapping into (recall, name) pairs makes the sort put the
  // heaviest losses first, and at most 15 are printed.
  std::vector<std::pair<double, std::string>> losers;
  for (const auto& [name, r] : worst) losers.emplace_back(r, name);
  std::sort(losers.begin(), losers.end());
  for (std::size_t i = 0; i < losers.size() && i < 15; ++i)
    std::printf("  lost text: %s %.1f%%\n", losers[i].second.c_str(), 100 * losers[i].first);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("corpus: %zu of %zu files, %d converted, %d refused, %lld s\n", files.size(), all.size(), converted, refused,
              static_cast<long long>(seconds));
  // 9,900 of 10,000 characters is just enough.
  EXPECT_GE(recall, 0.99);
  // Recall covers converted files only, so a program that refused nearly all of them could still
  // score well. This floor prevents that: of 9 files, at least 5 must convert.
  EXPECT_GT(converted, static_cast<int>(files.size()) / 2);
}

}  // namespace

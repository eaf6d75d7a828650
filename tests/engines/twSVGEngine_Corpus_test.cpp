// The SVG engine over the corpus of real EMF and WMF files: every file that
// plays becomes SVG pages that xmllint accepts and rsvg-convert renders, and
// the characters the text records draw come back out of the `text`
// elements (counted as the PDF corpus test counts them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/twMetafilePages.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "tests/engines/twSVGEngine_support.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/corpus_text.hpp"

namespace fs = std::filesystem;
using namespace qp;
using namespace qp::test::svg;
using namespace qp::test::corpus_text;

namespace {

// Measures how much of real metafiles survives conversion to SVG. Each chosen file is loaded,
// split into pages, played into an engine with its own temporary folder and closed; only then are
// the pages validated, rendered and searched for text. For EMF files the characters found are
// matched with those the records draw, and the counts go into totals per character class and a
// list of the files that lost some. Input that cannot be read is counted and passed over, and the
// verdict falls at the end on the overall share of text found.
std::vector<std::uint8_t> Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The character data of every `text` element, entities decoded.
std::string SVGText(const fs::path& svg) {
  // Error output is dropped so that the tool's messages, such as the one for a page without text,
  // are not counted as characters of the page.
  std::string raw = sh("xmllint --xpath \"//*[local-name()='text']//text()\" " + q(svg.string()) +
                       " 2>/dev/null").out;
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string out;
  // One pass from left to right, so decoded text is never decoded again: "&amp;lt;" gives "&lt;"
  // and not "<".
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool done = false;
    if (raw[i] == '&')
      for (const auto& [e, v] : kEntities)
        if (raw.compare(i, std::string_view(e).size(), e) == 0) {
          out += v;
          // Stops on the entity's last character; the loop's own step then moves past it.
          i += std::string_view(e).size() - 1;
          done = true;
          break;
        }
    if (!done) out += raw[i];
  }
  return out;
}

// Characters drawn and found again, indexed by the class that classify returns. A found count
// never exceeds its drawn count, because matches are capped before they are added.
struct Tally {
  long drawn[3] = {0, 0, 0}, found[3] = {0, 0, 0};
};

}  // namespace

TEST(SVGEngineCorpus, EveryPlayableFileGivesValidPagesAndItsText) {
  QP_REQUIRE_CORPUS();
  QP_REQUIRE_SVG_TOOLS();
  auto all = qp::test::corpus_files("emf", {".emf"});
  const auto wmf = qp::test::corpus_files("wmf", {".wmf"});
  all.insert(all.end(), wmf.begin(), wmf.end());
  ASSERT_FALSE(all.empty());
  // Every second file keeps the run short (it also runs under the
  // sanitizers); QUILLPRESS_CORPUS_FULL=1 takes them all.
  const char* full = std::getenv("QUILLPRESS_CORPUS_FULL");
  // Only the exact value "1" selects the full run; unset or anything else takes every second file.
  const std::size_t step = full && std::string(full) == "1" ? 1 : 2;
  int converted = 0, refused = 0, pages = 0, with_text = 0;
  long off_page = 0, not_drawn = 0;
  Tally tally;
  std::map<std::string, double> losers;
  for (std::size_t i = 0; i < all.size(); i += step) {
    const fs::path& file = all[i];
    const std::string name = file.filename().string();
    const auto bytes = Load(file);
    // The callback turns WMF data into EMF, so both kinds follow the same path from here on.
    TtwMetafilePages input = ReadMetafilePages(bytes, [](const std::vector<std::uint8_t>& w) {
      return platform::wmf::wmf_to_emf(w);
    });
    if (!input.ok()) {
      ++refused;
      continue;
    }
    // A new folder for each file, since the page names repeat; a page left from an earlier file
    // could otherwise hide a missing one.
    qp::test::TempDir tmp;
    auto engine = make_engine(tmp.path(), "page");
    engine->Preferences().ProcessAfterEachPage = true;
    for (const auto& page : input.Pages) {
      StartMetafilePage(*engine, page);
      std::string error;
      (void)PlayMetafilePage(*engine, page, error);  // damaged files keep what came before
    }
    engine->EndDoc();
    ASSERT_EQ(engine->Status(), stDocumentFinished) << name << ": " << engine->RenderErrorMessage();
    ++converted;
    std::string text;
    for (std::size_t n = 1; n <= input.Pages.size(); ++n) {
      const fs::path svg = tmp / ("page" + std::to_string(n) + ".svg");
      ASSERT_TRUE(fs::exists(svg)) << name << " page " << n;
      EXPECT_EQ(xml_problems(svg), "") << name << " page " << n;
      // The time limit turns a hanging renderer into a non-zero exit code, and the quarter zoom
      // keeps large pages cheap. Output with exit code 0 also counts as a failure, since warnings
      // are printed that way.
      auto r = sh("timeout 60 rsvg-convert -z 0.25 " + q(svg.string()) + " -o " + q((tmp / "p.png").string()));
      EXPECT_EQ(r.code, 0) << name << " page " << n << ": " << r.out;
      EXPECT_EQ(r.out, "") << name << " page " << n;
      text += SVGText(svg);
      ++pages;
    }
    // The drawn characters are counted from the file's own bytes as EMF records, so WMF files take
    // part only in the validity checks.
    if (file.extension() != ".emf") continue;
    const auto drawn = drawn_characters(bytes, off_page, not_drawn);
    if (drawn.empty()) continue;
    ++with_text;
    std::map<char32_t, long> found;
    for (const char32_t c : decode_utf8(text))
      if (!blank(c)) ++found[c];
    long file_drawn = 0, file_found = 0;
    for (const auto& [c, n] : drawn) {
      // Capped at the drawn count so that surplus copies cannot make up for losses: 5 drawn and 7
      // found count as 5, 5 drawn and 3 found as 3. Looking up with count first avoids adding
      // empty entries to the map.
      const long got = std::min(n, found.count(c) ? found[c] : 0L);
      tally.drawn[classify(c)] += n;
      tally.found[classify(c)] += got;
      file_drawn += n;
      file_found += got;
    }
    if (file_found < file_drawn) losers[name] = double(file_found) / double(file_drawn);
  }
  long all_drawn = 0, all_found = 0;
  for (int k = 0; k < 3; ++k) {
    all_drawn += tally.drawn[k];
    all_found += tally.found[k];
    std::printf("SVG text recall %-14s %ld of %ld (%.2f%%)\n", kClassNames[k], tally.found[k], tally.drawn[k],
                tally.drawn[k] ? 100.0 * tally.found[k] / tally.drawn[k] : 100.0);
  }
  // With no text at all the share is 1, which avoids a division by zero.
  const double recall = all_drawn ? double(all_found) / double(all_drawn) : 1.0;
  std::printf("SVG text recall overall %ld of %ld (%.2f%%) over %d files with text\n", all_found, all_drawn,
              100 * recall, with_text);
  // The share comes first in the pair, so sorting puts the files with the heaviest losses at the
  // front.
  std::vector<std::pair<double, std::string>> worst;
  for (const auto& [n, r] : losers) worst.emplace_back(r, n);
  std::sort(worst.begin(), worst.end());
  for (std::size_t k = 0; k < worst.size() && k < 10; ++k)
    std::printf("  lost text: %s %.1f%%\n", worst[k].second.c_str(), 100 * worst[k].first);
  std::printf("SVG corpus: %d files converted (%d pages), %d refused\n", converted, pages, refused);
  // The limit applies to all files together, so a single poor file shows in the printed list but
  // need not fail the test.
  EXPECT_GE(recall, 0.99);
  EXPECT_GT(converted, 0);
}

// Runs the built `quillpress inspect --items` on the shipped sample and on the
// corpus: every character of the text records shows in the items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/cli_run.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

using Run = qp::test::CliRun;
using qp::test::quillpress;

Run inspect(const qp::test::TempDir& tmp, const std::vector<std::string>& args) {
  return qp::test::run_quillpress(tmp, "inspect", args);
}

// The unescaped values of every text="…" field of the lines that start with one of the prefixes.
std::string texts(const std::string& listing, const std::vector<std::string>& prefixes) {
  // Works line by line and appends all values without a separator, so the result suits counting
  // characters but not finding where one field ends.
  std::string out;
  std::size_t line_start = 0;
  while (line_start < listing.size()) {
    std::size_t end = listing.find('\n', line_start);
    // A last line without a newline runs to the end of the listing; line_start then passes the
    // size and ends the loop.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(line_start, end - line_start);
    line_start = end + 1;
    bool wanted = false;
    // A prefix counts wherever it stands in the line, because record lines begin with an offset
    // column ahead of the record's name.
    for (const auto& p : prefixes) wanted = wanted || line.find(p) != std::string::npos;
    std::size_t at = line.find(" text=\"");
    if (!wanted || at == std::string::npos) continue;
    // The 7 skips the space, text= and the opening quote. The value ends at the first quote that
    // has no backslash before it.
    for (std::size_t i = at + 7; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
        if (line[i] == 'x' && i + 2 < line.size()) {
          // Adds one raw byte, so a character escaped byte by byte is whole again: \xC3\xA9 gives
          // the two bytes of one UTF-8 character. Skipping 2 leaves i on the last digit for the
          // loop to step over.
          out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          out += line[i];
        }
      } else {
        out += line[i];
      }
    }
  }
  return out;
}

// Characters (UTF-8 sequences) of a text, counted.
std::map<std::string, long> characters(const std::string& utf8) {
  std::map<std::string, long> m;
  for (std::size_t i = 0; i < utf8.size();) {
    // The lead byte tells the length of the sequence: 0xE2 is at least 0xE0 and below 0xF0, so
    // three bytes are taken as one key. Anything below 0xC0 counts as a single byte.
    std::size_t n = 1;
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    ++m[utf8.substr(i, n)];
    i += n;
  }
  return m;
}

}  // namespace

class InspectItemsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(quillpress())) GTEST_SKIP() << "quillpress not built at " << quillpress();
  }
  qp::test::TempDir tmp_;
};

TEST_F(InspectItemsCli, PrintsTheItemsOfTheSample) {
  auto r = inspect(tmp_, {"--items", (qp::test::samples_dir() / "hello.emf").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(r.out.rfind("page 1\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("TtwTextItem x=96 y="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("font=Arial/24"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("text=\"Hello, world\""), std::string::npos) << r.out;
  // The sample's rectangle record has the corners 96,160 and 496,360; the item gives width and
  // height instead, 496 - 96 = 400 and 360 - 160 = 200.
  EXPECT_NE(r.out.find("TtwShapeItem kind=rectangle x=96 y=160 w=400 h=200"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TtwEOFItem"), std::string::npos) << r.out;
}

TEST_F(InspectItemsCli, RefusesWhatIsNotAMetafile) {
  qp::test::write_file(tmp_ / "bad.emf", "not a metafile");
  auto r = inspect(tmp_, {"--items", (tmp_ / "bad.emf").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not an enhanced metafile"), std::string::npos) << r.err;
}

TEST_F(InspectItemsCli, ShowsEveryCharacterOfTheCorpusTextRecords) {
  QP_REQUIRE_CORPUS();
  int with_text = 0;
  for (const auto& file : qp::test::corpus_files("emf", {".emf"})) {
    auto listing = inspect(tmp_, {file.string()});
    std::string recorded = texts(listing.out, {" EMR_EXTTEXTOUTW ", " EMR_POLYTEXTOUTW "});
    if (recorded.empty()) continue;
    ++with_text;
    auto items = inspect(tmp_, {"--items", file.string()});
    auto have = characters(texts(items.out, {"TtwTextItem "}));
    long missing = 0;
    // Compares counts rather than strings, so the items may split or reorder the text. If a
    // character is recorded 3 times and shown once, 2 are missing; if it is shown 5 times, max
    // keeps the surplus from hiding another character's loss. have[c] gives 0 for a character that
    // never shows.
    for (const auto& [c, n] : characters(recorded)) missing += std::max(0L, n - have[c]);
    EXPECT_EQ(missing, 0) << file;
  }
  // Without this the test would pass when no file gave any recorded text, for instance if the
  // record names in the listing changed.
  EXPECT_GT(with_text, 0);
}

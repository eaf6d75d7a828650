// The text of the corpus's Windows metafiles as an independent reader
// (libwmf's wmf2svg, when installed) draws it, compared with the text items
// that the converted EMF gives in the metafile processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/svg_text.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::platform::wmf {
namespace {

// Measures the converted text against a second WMF implementation. For each usable corpus file,
// wmf2svg draws an SVG whose characters are the reference, and the same WMF is converted and
// played into a new engine to collect its text items. Files that the reader rejects, that use
// double-byte fonts, that wmf2svg fails on or that show no reference text are left out of the
// totals. The final recall is a share of characters, not of files.
std::vector<std::uint8_t> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WmfToEmfExternal, TextMatchesWhatWmf2SvgDraws) {
  QP_REQUIRE_CORPUS();
  if (std::system("command -v wmf2svg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "wmf2svg not installed (package libwmf-bin)";
  qp::test::TempDir dir;
  std::size_t reference = 0, matched = 0, files_with_text = 0;
  for (const auto& path : qp::test::corpus_files("wmf", {".wmf"})) {
    const auto bytes = load(path);
    const Metafile m = read_wmf(bytes);
    if (!m.ok()) continue;
    // Double-byte text is left aside: wmf2svg draws it byte by byte.
    const bool double_byte = std::any_of(m.records.begin(), m.records.end(), [](const Record& r) {
      const auto* f = std::get_if<CreateFont>(&r.body);
      // These are the Shift-JIS, Hangul, GB2312 and Big5 charsets. One such font excludes the
      // whole file, even if no text uses it.
      return f && (f->font.charset == 128 || f->font.charset == 129 || f->font.charset == 134 ||
                   f->font.charset == 136);
    });
    if (double_byte) continue;
    const std::string cmd = "wmf2svg -o '" + (dir / "t.svg").string() + "' '" + path.string() + "' >/dev/null 2>&1";
    // Each file writes to the same path, so a leftover SVG could otherwise pass for the output of
    // the current one. Removing a file that does not exist is no error.
    std::filesystem::remove(dir / "t.svg");
    if (std::system(cmd.c_str()) != 0) continue;
    const std::string expected = qp::test::svg_letters(qp::test::read_file(dir / "t.svg"));
    if (expected.empty()) continue;

    TtwCustomDocumentEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.BeginDoc();
    TtwMetafileProcessor processor(engine);
    ASSERT_TRUE(processor.Play(wmf_to_emf(bytes), 0, 0)) << processor.Error();
    std::string played;
    for (auto* list : {&engine.CurrentItems(), &engine.CurrentTextList()})
      for (const auto& item : *list)
        if (const auto* t = dynamic_cast<const TtwTextItem*>(item.get()))
          for (int i = 0; i < t->Lines.Count(); ++i)
            for (char16_t c : t->Lines.Get(i)) {
              if (c >= 0xF000 && c <= 0xF0FF) c = static_cast<char16_t>(c & 0xFF);  // symbol fonts
              if (qp::test::ascii_alnum(c)) played += static_cast<char>(c);
            }
    // Characters must match in order but gaps are allowed, so extra played characters cost nothing
    // and each missing one lowers the count.
    const std::size_t same = qp::test::common_subsequence(expected, played);
    if (same != expected.size())
      std::cout << "  " << path.filename().string() << ": " << same << " of " << expected.size()
                << " characters\n";
    ++files_with_text, reference += expected.size(), matched += same;
  }
  // Without any reference text the recall counts as 1, which avoids dividing by zero.
  const double recall = reference ? static_cast<double>(matched) / static_cast<double>(reference) : 1.0;
  std::cout << "WMF → EMF against wmf2svg: " << files_with_text << " files with text, " << matched << " of "
            << reference << " characters in order (" << recall * 100 << " %)\n";
  EXPECT_GE(recall, 0.95);
}

}  // namespace
}  // namespace qp::platform::wmf

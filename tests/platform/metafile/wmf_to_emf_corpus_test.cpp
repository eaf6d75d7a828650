// Every Windows metafile of the shared corpus converts to an EMF that our
// reader parses and the metafile processor plays, and the text the WMF draws
// reaches the processor's text items.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "engine/twCstDocEng.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "tests/support/corpus.hpp"

namespace qp::platform::wmf {
namespace {

std::vector<std::uint8_t> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The letters and digits of a text, for comparing WMF bytes with played
// text whatever the code page: ASCII letters and digits only, symbol-font
// characters (U+F0xx) by their low byte.
std::string letters(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0xF000 && c <= 0xF0FF) c = static_cast<char16_t>(c & 0xFF);
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
      out += static_cast<char>(c);
  }
  return out;
}
std::string letters(const std::string& ansi) {
  std::u16string wide(ansi.begin(), ansi.end());
  for (auto& c : wide) c = static_cast<char16_t>(static_cast<unsigned char>(c));
  return letters(wide);
}

TEST(WmfToEmfCorpus, EveryFileConvertsParsesAndPlays) {
  QP_REQUIRE_CORPUS();
  const auto files = qp::test::corpus_files("wmf", {".wmf"});
  ASSERT_FALSE(files.empty());
  std::size_t converted = 0, damaged = 0, strings = 0, found = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = load(path);
    const Metafile m = read_wmf(bytes);
    if (!m.ok()) {
      ++damaged;
      try {
        wmf_to_emf(bytes);
        ADD_FAILURE() << "a damaged file converted";
      } catch (const WmfError& e) {
        EXPECT_EQ(std::string(e.what()), *m.error);
        EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
        std::cout << "  damaged: " << path.filename().string() << ": " << e.what() << "\n";
      }
      continue;
    }
    std::vector<std::uint8_t> emf;
    ASSERT_NO_THROW(emf = wmf_to_emf(bytes));
    const emf::ReadResult read = emf::read_records(emf);
    ASSERT_TRUE(read.ok()) << read.error->message;
    ASSERT_TRUE(emf::read_header(emf).has_value());
    ++converted;

    TtwCustomDocumentEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.BeginDoc();
    TtwMetafileProcessor processor(engine);
    EXPECT_TRUE(processor.Play(emf, 0, 0)) << processor.Error();
    std::string played;
    for (auto* list : {&engine.CurrentItems(), &engine.CurrentTextList()})
      for (const auto& item : *list)
        if (const auto* t = dynamic_cast<const TtwTextItem*>(item.get()))
          for (int i = 0; i < t->Lines.Count(); ++i) played += letters(t->Lines.Get(i));

    std::size_t file_strings = 0, file_found = 0;
    for (const auto& rec : m.records) {
      std::string text;
      if (const auto* t = std::get_if<TextOut>(&rec.body)) text = letters(t->text);
      else if (const auto* x = std::get_if<ExtTextOut>(&rec.body)) text = letters(x->text);
      if (text.empty()) continue;
      ++file_strings;
      if (played.find(text) != std::string::npos) ++file_found;
    }
    if (file_found != file_strings)
      std::cout << "  " << path.filename().string() << ": " << file_found << " of " << file_strings
                << " strings found\n";
    strings += file_strings, found += file_found;
  }
  const double recall = strings ? static_cast<double>(found) / static_cast<double>(strings) : 1.0;
  std::cout << "WMF → EMF corpus: " << files.size() << " files, " << converted << " converted, " << damaged
            << " damaged; text recall " << found << " of " << strings << " strings (" << recall * 100
            << " %)\n";
  EXPECT_EQ(damaged, 1u);
  EXPECT_GE(recall, 0.95);
}

}  // namespace
}  // namespace qp::platform::wmf

// Every Windows metafile of the shared corpus converts to an EMF that our
// reader parses and the metafile processor plays, and the text the WMF draws
// reaches the processor's text items.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "tests/support/corpus.hpp"

namespace qp::platform::wmf {
namespace {

// Converts each corpus WMF, plays the EMF into a fresh document engine and compares the text
// reached by two routes. One route decodes the strings straight from the parsed WMF records,
// following font selection; the other reads the lines of the text items the processor made. Both
// sides pass through the same character filter, so differences in spacing or character form do not
// count. A file the reader rejects takes a separate branch, where the converter has to throw the
// reader's own message. String counts add up over the corpus, and recall is judged only after the
// last file.
std::vector<std::uint8_t> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The characters that identify a text whatever its form: ASCII letters and
// digits (full-width forms folded to them), symbol-font characters (U+F0xx)
// by their low byte, and every character beyond Latin-1.
std::u16string letters(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s) {
    // Folding comes before the filter below, so U+F041 turns into 'A' and is kept, while U+F0B7
    // turns into 0xB7 and is dropped.
    if (c >= 0xF000 && c <= 0xF0FF) c = static_cast<char16_t>(c & 0xFF);
    // The full-width block is a shifted copy of printable ASCII: U+FF21 minus 0xFEE0 is 0x41, 'A'.
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);
    // The ideographic space (U+3000) and the replacement character (U+FFFD) identify nothing.
    // Accented Latin-1 letters such as U+00E9 are dropped too, on both sides of the comparison.
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
        (c >= 0x100 && c != 0x3000 && c != 0xFFFD))
      out += c;
  }
  return out;
}

// The texts a metafile draws, decoded with the character set of the font
// selected at that point.
std::vector<std::u16string> drawn_texts(const Metafile& m) {
  std::map<std::uint16_t, std::uint8_t> charsets;  // by object slot
  std::uint8_t charset = 0;
  std::vector<std::u16string> out;
  for (const auto& rec : m.records) {
    // A slot can be reused by another kind of object, so a new pen or brush in it must erase the
    // font's charset; otherwise selecting that pen would change the decoding.
    if (const auto* f = std::get_if<CreateFont>(&rec.body); f && rec.object_index)
      charsets[*rec.object_index] = f->font.charset;
    else if (rec.object_index)
      charsets.erase(*rec.object_index);
    if (const auto* o = std::get_if<ObjectRecord>(&rec.body)) {
      // Slots without a font are not in the map, so selecting a pen leaves the current charset
      // alone. Deleting a font also leaves it as it is.
      if (o->function == Function::SelectObject && charsets.count(o->index)) charset = charsets[o->index];
      if (o->function == Function::DeleteObject) charsets.erase(o->index);
    }
    const std::string* ansi = nullptr;
    if (const auto* t = std::get_if<TextOut>(&rec.body)) ansi = &t->text;
    else if (const auto* x = std::get_if<ExtTextOut>(&rec.body)) ansi = &x->text;
    if (!ansi) continue;
    unsigned cp = codepage::charset_to_code_page(charset);
    // Text in a code page without support is decoded as Windows-1252, so its ASCII part can still
    // be compared.
    if (!codepage::is_supported_code_page(codepage::resolve_code_page(cp))) cp = 1252;
    out.push_back(letters(codepage::to_utf16(*ansi, cp)));
  }
  return out;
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
        // Reached only when the call above returns instead of throwing.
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

    // A new engine for each file keeps the text of earlier files out of this file's search.
    TtwCustomDocumentEngine engine;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.BeginDoc();
    TtwMetafileProcessor processor(engine);
    EXPECT_TRUE(processor.Play(emf, 0, 0)) << processor.Error();
    std::u16string played;
    // Text items may be in either list, so the joined text need not follow drawing order; that is
    // why each string is searched for on its own.
    for (auto* list : {&engine.CurrentItems(), &engine.CurrentTextList()})
      for (const auto& item : *list)
        if (const auto* t = dynamic_cast<const TtwTextItem*>(item.get()))
          for (int i = 0; i < t->Lines.Count(); ++i) played += letters(t->Lines.Get(i));

    std::size_t file_strings = 0, file_found = 0;
    for (const auto& text : drawn_texts(m)) {
      // An empty string would be found in any text and raise the recall for nothing.
      if (text.empty()) continue;
      ++file_strings;
      if (played.find(text) != std::u16string::npos) ++file_found;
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

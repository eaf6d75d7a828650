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
#include "tests/support/cli_run.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/tempdir.hpp"

namespace fs = std::filesystem;
namespace emf = qp::platform::emf;
using namespace qp::test::convert;

namespace {

constexpr int kTimeoutSeconds = 30;  // per conversion

std::vector<std::uint8_t> load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::u32string decode_utf16(const std::u16string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

bool blank(char32_t c) { return c <= 0x20 || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF; }

enum Class { kLatin, kOther, kSymbol };
const char* const kClassNames[] = {"Latin", "other scripts", "symbols"};

Class classify(char32_t c) {
  auto alnum_ascii = [](char32_t x) { return (x >= '0' && x <= '9') || (x >= 'A' && x <= 'Z') || (x >= 'a' && x <= 'z'); };
  if (c < 0x80) return alnum_ascii(c) ? kLatin : kSymbol;
  if (c < 0xC0) return kSymbol;
  if (c < 0x250) return (c == 0xD7 || c == 0xF7) ? kSymbol : kLatin;
  if ((c >= 0x2000 && c < 0x2C00) || (c >= 0xE000 && c < 0xF900) || (c >= 0xFFF0 && c <= 0xFFFF)) return kSymbol;
  return kOther;
}

// The characters the text records of an EMF draw on the page: wide records
// as UTF-16, ANSI records for their ASCII bytes only (their code page
// depends on the font). Glyph-index runs are left out. A record drawn again
// with the same text at the same point counts once (it shows once, and text
// extraction keeps one copy). Records with empty bounds (clipped away) or
// bounds outside the page (the frame, or the drawing's bounds when the frame
// misses them) are left out and counted in `off_page`.
std::map<char32_t, long> drawn_characters(const std::vector<std::uint8_t>& bytes, long& off_page,
                                          long& not_drawn) {
  std::map<char32_t, long> m;
  auto read = emf::read_records(bytes);
  auto header = emf::read_header(bytes);
  if (!header) return m;
  // The page in device pixels.
  double l = header->bounds.left, t = header->bounds.top, r = header->bounds.right, b = header->bounds.bottom;
  if (header->millimeters.x > 0 && header->millimeters.y > 0) {
    const double sx = header->device.x / (header->millimeters.x * 100.0);
    const double sy = header->device.y / (header->millimeters.y * 100.0);
    const double fl = header->frame.left * sx, ft = header->frame.top * sy;
    const double fr = header->frame.right * sx, fb = header->frame.bottom * sy;
    const double il = std::max(l, fl), it = std::max(t, ft), ir = std::min(r, fr), ib = std::min(b, fb);
    if (ir > il && ib > it && (ir - il) * (ib - it) >= 0.5 * (r - l) * (b - t)) {
      l = fl, t = ft, r = fr, b = fb;
    }
  }
  std::set<std::pair<std::string, std::u16string>> seen;
  // Fonts whose codes stand for pictures or other letters (the symbol
  // character set, Wingdings, Symbol…): text extraction rightly gives their
  // glyphs' meaning, not the codes, so their text is not counted.
  std::map<std::uint32_t, bool> symbol_font;
  bool symbol = false;
  for (const auto& e : read.records) {
    if (const auto* font = std::get_if<emf::CreateFontRecord>(&e.record)) {
      std::string face(font->font.face_name.begin(), font->font.face_name.end());
      for (auto& ch : face) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      symbol_font[font->handle] = font->font.char_set == 2 || face.find("wingding") != std::string::npos ||
                                  face.find("webding") != std::string::npos || face == "symbol" ||
                                  face.find("marlett") != std::string::npos;
      continue;
    }
    if (const auto* v = std::get_if<emf::ValueRecord>(&e.record); v && v->type == emf::EMR_SELECTOBJECT) {
      if (auto it = symbol_font.find(v->value); it != symbol_font.end()) symbol = it->second;
      continue;
    }
    const auto* rec = std::get_if<emf::TextOutRecord>(&e.record);
    if (!rec || (rec->run.options & emf::ETO_GLYPH_INDEX) || symbol) continue;
    const auto& bb = rec->bounds;
    // Empty bounds: the recorder drew nothing (the text was clipped away).
    const bool drawn = bb.right >= bb.left && bb.bottom >= bb.top;
    const bool inside = drawn && bb.left >= l - 2 && bb.top >= t - 2 && bb.right <= r + 2 && bb.bottom <= b + 2;
    std::u32string text;
    if (rec->type == emf::EMR_EXTTEXTOUTW) {
      text = decode_utf16(rec->run.text);
    } else {
      for (unsigned char c : rec->run.ansi)
        if (c < 0x80) text += c;
    }
    const std::string where = std::to_string(rec->run.reference.x) + "," + std::to_string(rec->run.reference.y);
    if (!seen.insert({where, std::u16string(rec->run.text.begin(), rec->run.text.end()) +
                                 std::u16string(rec->run.ansi.begin(), rec->run.ansi.end())})
             .second)
      continue;
    for (char32_t c : text) {
      if (blank(c)) continue;
      if (inside) ++m[c];
      else if (drawn) ++off_page;
      else ++not_drawn;
    }
  }
  return m;
}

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
    fs::remove(tmp / "out.pdf");
    const std::string name = file.filename().string();
    auto run = sh("timeout " + std::to_string(kTimeoutSeconds) + " " + exe + " convert --embed none " +
                  q(file.string()) + " " + pdf);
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
    auto render = sh("timeout " + std::to_string(kTimeoutSeconds) + " pdftoppm -r 20 -f 1 -l 1 -png " + pdf + " " +
                     q((tmp / "page").string()));
    EXPECT_EQ(render.code, 0) << name << "\n" << render.out;
    EXPECT_EQ(render.out.find("Error"), std::string::npos) << name << "\n" << render.out;

    const auto drawn = drawn_characters(load(file), off_page, not_drawn);
    if (drawn.empty()) continue;
    ++with_text;
    std::map<char32_t, long> found;
    for (char32_t c : decode_utf8(sh("pdftotext -q " + pdf + " -").out))
      if (!blank(c)) ++found[c];
    long file_drawn = 0, file_found = 0;
    for (const auto& [c, n] : drawn) {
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
  const double recall = all_drawn ? double(all_found) / double(all_drawn) : 1.0;
  std::printf("text recall overall %ld of %ld (%.2f%%) over %d files with text\n", all_found, all_drawn,
              100 * recall, with_text);
  std::printf("characters drawn outside the page (not counted): %ld\n", off_page);
  std::printf("characters of records with empty bounds, clipped away (not counted): %ld\n", not_drawn);
  std::vector<std::pair<double, std::string>> losers;
  for (const auto& [name, r] : worst) losers.emplace_back(r, name);
  std::sort(losers.begin(), losers.end());
  for (std::size_t i = 0; i < losers.size() && i < 15; ++i)
    std::printf("  lost text: %s %.1f%%\n", losers[i].second.c_str(), 100 * losers[i].first);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("corpus: %zu of %zu files, %d converted, %d refused, %lld s\n", files.size(), all.size(), converted, refused,
              static_cast<long long>(seconds));
  EXPECT_GE(recall, 0.99);
  EXPECT_GT(converted, static_cast<int>(files.size()) / 2);
}

}  // namespace

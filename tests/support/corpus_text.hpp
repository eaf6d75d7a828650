#pragma once
// The characters the text records of a corpus EMF draw, and the helpers that
// count them against a converter's text: used by the PDF and SVG corpus
// tests to measure text recall the same way.
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/metafile/emf_reader.hpp"

namespace qp::test::corpus_text {

namespace emf = qp::platform::emf;

inline std::u32string decode_utf8(const std::string& s) {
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

inline std::u32string decode_utf16(const std::u16string& s) {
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

inline bool blank(char32_t c) { return c <= 0x20 || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) || c == 0xFEFF; }

enum Class { kLatin, kOther, kSymbol };
inline const char* const kClassNames[] = {"Latin", "other scripts", "symbols"};

inline Class classify(char32_t c) {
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
inline std::map<char32_t, long> drawn_characters(const std::vector<std::uint8_t>& bytes, long& off_page,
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

}  // namespace qp::test::corpus_text

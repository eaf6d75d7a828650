/*
 * Cuts a UTF-16 text into consecutive runs that each carry one font. A whole-text coverage check
 * settles the simple case first; otherwise a loop picks a face for each character and either
 * extends the last run or opens the next. Runs stay in text order without gaps or overlaps, and
 * the last run is what each new decision looks back at.
 */
#include "platform/fonts/font_fallback.hpp"

#include <hb.h>

#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_charsets.hpp"
#include "platform/fonts/font_face.hpp"

namespace qp::platform::fonts {
namespace {

namespace cp = platform::codepage;

bool is_mark(char32_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

bool is_blank(char32_t c) { return c == 0x20 || c == 0xA0 || c == 0x3000; }

bool takes_no_room(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0xFEFF;
}

// The language the text or the character set names, for choosing among faces.
const char* language_of(const Font& font, std::u16string_view text) {
  if (const char* lang = fontconfig_language_of_charset(font.request().charset)) return lang;
  // Hangul is only noted while the scan goes on, because kana later in the text still decides for
  // Japanese.
  bool hangul = false;
  for (char16_t u : text) {
    if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF)) return "ja";
    hangul = hangul || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x1100 && u <= 0x11FF) ||
             (u >= 0x3130 && u <= 0x318F);
  }
  return hangul ? "ko" : nullptr;
}

}  // namespace

bool rides_along(char32_t c) {
  return takes_no_room(c) || is_blank(c) || is_mark(c);
}

bool covers_all(const Font& font, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const cp::Utf16Char ch = cp::utf16_char_at(text, i);
    i += ch.units;
    // Only characters that take no room are excused; a blank or mark without a glyph still makes
    // the answer false.
    if (takes_no_room(ch.code_point)) continue;
    if (font.glyph_index(ch.code_point) == 0) return false;
  }
  return true;
}

std::vector<FallbackRun> split_by_coverage(const std::shared_ptr<const Font>& requested,
                                           std::u16string_view text, FontCatalog& catalog) {
  std::vector<FallbackRun> runs;
  if (text.empty()) return runs;
  // Symbol fonts are never split: their text stays in one run reported as covered, even where
  // glyphs are missing.
  if (!requested || covers_all(*requested, text) ||
      requested->request().charset == kSymbolCharset ||
      requested->resolved().kind == MatchKind::SymbolFallback) {
    runs.push_back({0, text.size(), requested, false, true});
    return runs;
  }
  const char* language = language_of(*requested, text);
  for (std::size_t i = 0; i < text.size();) {
    const cp::Utf16Char ch = cp::utf16_char_at(text, i);
    const char32_t c = ch.code_point;
    FallbackRun* current = runs.empty() ? nullptr : &runs.back();
    std::shared_ptr<const Font> face;
    bool linked = false, covered = true;
    // An uncovered run takes in any blank or mark that follows, since its face is already known to
    // lack glyphs there.
    if (current && rides_along(c) &&
        (takes_no_room(c) || !current->covered || current->font->glyph_index(c) != 0)) {
      face = current->font;
      linked = current->linked;
      covered = current->covered;
    } else if (requested->glyph_index(c) != 0) {
      face = requested;
    } else if (current && current->linked && current->font->glyph_index(c) != 0) {
      face = current->font;
      linked = true;
    } else if (auto other = catalog.fallback_font(*requested, c, language)) {
      face = std::move(other);
      linked = true;
    } else {
      face = requested;
      covered = false;
    }
    // Uncovered characters also use the requested face, so comparing the face alone would merge
    // them with covered text.
    if (current && current->font == face && current->covered == covered) {
      current->end = i + ch.units;
    } else {
      // Blanks at the end of a linked run go on in the requested face when
      // its text resumes: they belong between the runs, not to the script.
      std::size_t begin = i;
      // With "A", blank, kana, blank, "B", the kana run first ends at 4; the blank at 3 is handed
      // back, giving runs 0..2, 2..3 and 3..5. The linked run always keeps at least one unit.
      if (current && current->linked && face == requested && covered)
        while (current->end > current->begin + 1 && is_blank(text[current->end - 1]) &&
               requested->glyph_index(text[current->end - 1]) != 0)
          begin = --current->end;
      runs.push_back({begin, i + ch.units, std::move(face), linked, covered});
    }
    i += ch.units;
  }
  return runs;
}

}  // namespace qp::platform::fonts

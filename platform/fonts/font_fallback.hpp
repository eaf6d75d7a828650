#pragma once
// Per-character font fallback ("font linking"), the one place every output
// format takes it from: a text run is split where the requested face has
// no glyph, and each piece gets the installed face that covers it
// (FontCatalog::fallback_font), as Windows' font linking and fallback
// would draw it.
//
// Rules of the split:
//  - A character the requested face has stays in the requested face, so
//    text that the face covers whole comes back as one run (no fontconfig
//    query, no face opened).
//  - A missing character goes to the face of the run before it when that
//    face has it, otherwise to the face the catalogue links in for it.
//  - Marks, joiners, variation selectors and blanks stay with the run
//    before them when its face has them (or they take no room), so a base
//    letter and its marks are never split and words of a script are not
//    cut at every space.
//  - Characters no installed face covers form runs of their own marked
//    `covered = false`; they are drawn in the requested face (its missing
//    glyph), and the caller keeps their text for extraction.
//  - Unpaired surrogates count as U+FFFD.
// The language that picks among faces (Japanese or Chinese forms of the
// same characters, for example) comes from the font's character set, or
// else from the text: kana make it Japanese, Hangul Korean.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qp::platform::fonts {

class Font;
class FontCatalog;

struct FallbackRun {
  std::size_t begin = 0;  // UTF-16 units of the text
  std::size_t end = 0;
  std::shared_ptr<const Font> font;  // the requested font or a linked face
  bool linked = false;               // font is a linked face
  bool covered = true;               // false: no installed face has these characters
};

// The split of `text` for `requested` (see above). Empty text gives no run.
std::vector<FallbackRun> split_by_coverage(const std::shared_ptr<const Font>& requested,
                                           std::u16string_view text, FontCatalog& catalog);

// True when the requested font has every character of text (the fast
// check done before any split).
bool covers_all(const Font& font, std::u16string_view text);

// True for characters that never need a face of their own: controls,
// blanks, joiners, variation selectors, combining marks.
bool rides_along(char32_t c);

}  // namespace qp::platform::fonts

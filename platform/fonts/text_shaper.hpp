#pragma once
// Shaping of Unicode text in scripts whose letters change with their
// neighbours (Arabic joining, Indic conjuncts and reordered vowel signs,
// Thai and Hebrew marks), as GDI's complex-script support does for
// ExtTextOutW: the run goes through HarfBuzz with the font's own layout
// tables, and comes back as glyphs in visual order (left to right) with
// their advances and offsets. Text in other scripts needs none of this and
// is drawn character by character as before. Right-to-left scripts
// (Hebrew, Arabic) always go through the shaper, which lays them out in
// visual order.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qp::platform::fonts {

class Font;

struct ShapedGlyph {
  std::uint16_t glyph = 0;
  std::size_t cluster = 0;  // UTF-16 offset of the first character it shows
  double advance = 0;       // 1/1000 em
  double x_offset = 0;      // 1/1000 em, from the pen position
  double y_offset = 0;      // 1/1000 em, upwards
};

// True when text has characters of a script that needs shaping.
bool needs_shaping(std::u16string_view text);

// The text cut where shaping starts or stops being needed: [begin, end)
// ranges of UTF-16 units, each with whether it needs shaping. Blanks,
// punctuation and marks stay with the range before them.
struct ScriptRange {
  std::size_t begin = 0, end = 0;
  bool complex = false;
};
std::vector<ScriptRange> script_ranges(std::u16string_view text);

// The glyphs of text in the font, in visual order; the direction and script
// are taken from the text. Empty when the font's data cannot be read (the
// caller then draws the characters as they are). `right_to_left`, when
// given, tells whether the run was laid out right to left.
std::vector<ShapedGlyph> shape_text(const Font& font, std::u16string_view text,
                                    bool* right_to_left = nullptr);

}  // namespace qp::platform::fonts

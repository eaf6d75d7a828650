#pragma once
// The fourteen standard Type 1 fonts every PDF viewer has: their names, the
// choice of one of them for a font that is not embedded, and their widths.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qp {

inline constexpr int kStandardFontCount = 14;

// Index 0 to 13: "Times-Roman", "Times-Bold", "Times-Italic",
// "Times-BoldItalic", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
// "Helvetica-BoldOblique", "Courier", "Courier-Bold", "Courier-Oblique",
// "Courier-BoldOblique", "Symbol", "ZapfDingbats".
std::string_view twStandardFontName(int index);

// The index of a standard name (exact, case-sensitive), or nullopt.
std::optional<int> twStandardFontIndex(std::string_view name);

// The standard font that stands in for a well-known face by its name: the
// Arial/Helvetica family (and its metric-compatible replacements Liberation
// Sans, Nimbus Sans) -> Helvetica variants; Times New Roman/Times (Liberation
// Serif, Nimbus Roman) -> Times variants; Courier New/Courier (Liberation
// Mono, Nimbus Mono PS) -> Courier variants; Symbol (Standard Symbols PS) ->
// Symbol; ZapfDingbats/Dingbats -> ZapfDingbats. Face names compare without
// case and blanks. nullopt for any other face.
std::optional<int> twStandardFontForFace(std::string_view face_name, bool bold, bool italic);

// What a font that is neither TrueType nor a device font maps to (the rule
// by name and text metrics):
//  - a standard name is used as it is;
//  - a face of the table above gives its standard font;
//  - the symbol character set gives ZapfDingbats;
//  - a character set other than ANSI and default, while the system code page
//    is not 1252, gives Symbol;
//  - otherwise by the family bits of pitch_and_family: swiss (bit 32) ->
//    Helvetica, roman (bit 16) -> Times, a fixed-pitch font -> Courier, each
//    in its bold/italic variant; for anything else the face name itself.
struct TtwStandardFontChoice {
  std::optional<int> index;  // the standard font; nullopt: use `name` as is
  std::string name;          // the base font name
};
TtwStandardFontChoice twMapToStandardFont(std::string_view face_name, std::uint8_t charset,
                                          std::uint8_t pitch_and_family, bool fixed_pitch,
                                          bool bold, bool italic, unsigned system_code_page);

// Widths of the codes 32..255 in 1/1000 em: for the Latin fonts in
// WinAnsiEncoding, for Symbol and ZapfDingbats in their built-in encoding.
// An index out of range gives Courier's.
using TtwStandardFontWidths = std::array<std::int32_t, 224>;
const TtwStandardFontWidths& twStandardFontWidths(int index);

// True for Symbol and ZapfDingbats, which keep their built-in encoding.
inline bool twIsSymbolicStandardFont(int index) { return index == 12 || index == 13; }

}  // namespace qp

#pragma once
// Font lookup: the Linux stand-in for GDI's font mapper (CreateFontIndirect
// followed by selecting the font into a device context).
//
// How a request is resolved (FontconfigCatalog):
//  1. The request is normalized (FontRequest::normalized): height 0 becomes
//     a 16-pixel cell, heights beyond +-32767 are clamped, weight 0 means
//     400 and weights are clamped to 1..1000, the face name is trimmed and
//     cut to LOGFONT's 31 units.
//  2. Named face. fontconfig is asked for the face name with the weight and
//     slant. The best font is taken when its family is the name itself
//     (MatchKind::Exact) or one of the aliases fontconfig binds strongly to
//     the name, which are its metric-compatible replacements: Arial ->
//     Liberation Sans, Times New Roman -> Liberation Serif, Courier New ->
//     Liberation Mono, Helvetica, Courier, ... (MatchKind::Alias). The style
//     file follows the weight and italic request (Liberation Sans Bold
//     Italic for a bold italic Arial).
//  3. Symbol. A request for the face "Symbol" or for SYMBOL_CHARSET wants a
//     symbol-encoded face (a (3,0) cmap). If the named face is not one, the
//     face "Symbol" (and its fontconfig aliases, e.g. Standard Symbols PS) is
//     tried. When no symbol-encoded face is installed:
//       - the face "Symbol" resolves to DejaVu Sans (MatchKind::SymbolFallback),
//         chosen because it carries the Greek letters and mathematical signs
//         of the Symbol character set at their Unicode code points, so a
//         caller that maps Symbol codes to Unicode can still draw them; its
//         character sets do not include SYMBOL_CHARSET and tmCharSet is
//         ANSI_CHARSET, which tells a PDF writer to fall back to the
//         standard Type 1 font "Symbol" rather than embed this face;
//       - any other named face keeps the face step 2 found.
//  4. Pitch and family fallback, when the face name is empty or not
//     installed (MatchKind::Fallback). The class is: FIXED_PITCH -> mono;
//     FF_MODERN without VARIABLE_PITCH -> mono; FF_ROMAN -> serif;
//     everything else (FF_SWISS, FF_SCRIPT, FF_DECORATIVE, FF_DONTCARE)
//     -> sans. Each class first tries the face Windows' mapper would pick
//     (mono: Courier New, serif: Times New Roman, sans: Arial, i.e. their
//     Liberation replacements), then fontconfig's generic family
//     (monospace, serif, sans-serif), then any scalable font. Without any
//     usable font FontError is thrown.
//  5. Character set. A request for a specific character set (not DEFAULT,
//     ANSI, SYMBOL or OEM) that the chosen face lacks looks for an installed
//     face of the same class whose fonts cover that language (fontconfig
//     language tag, e.g. "ja" for SHIFTJIS_CHARSET); if one has the
//     character set it is used (MatchKind::CharsetFallback), otherwise the
//     face stays and tmCharSet reports what the face has.
//  6. Bold and italic asked for but not present in the chosen file are
//     simulated: tmWeight 700 and one extra pixel per advance for bold
//     (GDI's emboldening), tmItalic 255 for italic.
// ResolvedFace::is_substitute is set whenever the family used differs from
// the face name asked for (always for an empty face name).
//
// Resolved fonts are cached by normalized request, opened faces by file and
// member index; both behind one mutex, so a catalogue may be shared by
// threads. Fonts are immutable and outlive the catalogue safely.
// fontconfig's answers are also kept between processes (match_cache.hpp):
// fontconfig is loaded only by a process that asks something new.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_request.hpp"

namespace qp::platform::fonts {

class FontCatalog {
 public:
  virtual ~FontCatalog() = default;

  // The font for a LOGFONT-like request. Throws FontError only when no
  // usable font is installed at all.
  virtual std::shared_ptr<const Font> create_font(const FontRequest& request) = 0;

  // Character sets available under a face name (what EnumFontFamiliesEx
  // lists for it): those of the face the name resolves to by name or alias;
  // empty when the name is not installed.
  virtual std::vector<std::uint8_t> face_charsets(std::string_view face_name) = 0;

  // Font linking: the face that draws `c` when `requested` has no glyph for
  // it, at the requested size, weight, slant and pitch class; `language` (a
  // fontconfig tag, or nullptr) prefers faces made for that language.
  // nullptr when no installed face covers it. Decisions are cached: the
  // faces found so far are asked first, characters no face covers are
  // remembered, and fontconfig is asked only for what is new. The default
  // (catalogues without coverage knowledge) finds none.
  virtual std::shared_ptr<const Font> fallback_font(const Font& requested, char32_t c,
                                                    const char* language);

  // The process-wide catalogue (fontconfig and FreeType initialised once).
  static FontCatalog& system();
};

// A new fontconfig + FreeType catalogue. Throws FontError when fontconfig
// or FreeType cannot start.
std::unique_ptr<FontCatalog> make_fontconfig_catalog();

}  // namespace qp::platform::fonts

#pragma once
// A resolved font at one size: what GDI gives for a font selected into a
// device context (TEXTMETRIC, OUTLINETEXTMETRIC, text extents, character
// widths, glyph indices, font data). Immutable and safe to use from several
// threads; obtained from a FontCatalog.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font_request.hpp"
#include "platform/fonts/text_metrics.hpp"

namespace qp::platform::fonts {

class SfntFace;

// How the face was found for a request.
enum class MatchKind {
  Exact,           // the requested family is installed under that name
  Alias,           // a metric-compatible replacement (Arial -> Liberation Sans)
  Fallback,        // the family is not installed: chosen by pitch and family
  SymbolFallback,  // a symbol face was asked for and none is installed
  CharsetFallback, // the named face lacks the character set; another has it
};

// The face that is really used.
struct ResolvedFace {
  std::string family;           // e.g. "Liberation Sans"
  std::string style;            // e.g. "Bold Italic"
  std::filesystem::path file;
  int face_index = 0;           // member of a collection (0 for single fonts)
  bool is_substitute = false;   // family differs from the requested face name
  MatchKind kind = MatchKind::Exact;
  bool simulated_bold = false;  // bold asked for, face is not bold
  bool simulated_italic = false;
};

// GetFontData's failure value.
inline constexpr std::uint32_t kGdiError = 0xFFFFFFFFU;
// GetGlyphIndices flag: missing characters give 0xFFFF instead of 0.
inline constexpr std::uint32_t kGgiMarkNonexistingGlyphs = 0x0001;

class Font {
 public:
  // `request` must be normalized(); used by the catalogue.
  Font(FontRequest request, ResolvedFace resolved, std::shared_ptr<const SfntFace> face);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontRequest& request() const { return request_; }
  const ResolvedFace& resolved() const { return resolved_; }
  const TextMetric& text_metrics() const { return outline_.otmTextMetrics; }
  const OutlineTextMetric& outline_metrics() const { return outline_; }
  // Em size in pixels (vertical); the value GDI scales design units with.
  double em_pixels() const;

  // GetTextExtentPoint32W: sum of rounded advance widths; height tmHeight.
  // A surrogate pair counts as one character; characters without a glyph
  // take the missing glyph's width. Kerning is not applied.
  TextExtent text_extent(std::u16string_view text) const;
  // GetCharWidth32 over first..last (inclusive). Throws FontError when
  // first > last or last > U+10FFFF.
  std::vector<std::int32_t> char_widths(char32_t first, char32_t last) const;
  std::vector<std::int32_t> char_widths(std::span<const char32_t> characters) const;
  // Advance of one glyph in pixels (rounded as the widths above).
  std::int32_t glyph_advance(std::uint16_t glyph) const;

  // Glyph index of a character, 0 when the face has none.
  std::uint16_t glyph_index(char32_t c) const;
  // GetGlyphIndicesW: one index per UTF-16 unit; missing characters (and
  // surrogates) give 0, or 0xFFFF with kGgiMarkNonexistingGlyphs.
  std::vector<std::uint16_t> glyph_indices(std::u16string_view text, std::uint32_t flags = 0) const;

  // Character sets the face supports, ANSI first (GDI's enumeration order).
  const std::vector<std::uint8_t>& charsets() const;
  bool supports_charset(std::uint8_t charset) const;

  // GetFontData with a size query: table 0 is the whole font, kCollectionTag
  // the whole collection file (only for collection members), any other tag
  // one table exactly as stored. nullopt where GDI returns GDI_ERROR.
  // For a collection member table 0 gives a standalone font made of the
  // member's tables (GDI hands out the member's directory with offsets into
  // the collection, which no reader can use on its own).
  std::optional<std::vector<std::uint8_t>> font_data(std::uint32_t tag) const;
  // GetFontData(dc, tag, offset, buffer, size): with an empty buffer the
  // number of bytes from offset to the end; otherwise copies up to
  // buffer.size() bytes and returns the count. kGdiError for a missing
  // table or an offset beyond its end.
  std::uint32_t get_font_data(std::uint32_t tag, std::uint32_t offset,
                              std::span<std::uint8_t> buffer) const;
  bool is_collection_member() const;

 private:
  std::int32_t scale_x(std::int64_t units) const;
  std::int32_t scale_y(std::int64_t units) const;
  std::int32_t char_width(char32_t c) const;
  void compute_metrics();

  FontRequest request_;
  ResolvedFace resolved_;
  std::shared_ptr<const SfntFace> face_;
  // Pixels per design unit as exact fractions: y = y_num / y_den.
  std::int64_t y_num_ = 1, y_den_ = 1, x_num_ = 1, x_den_ = 1;
  std::int32_t bold_extra_ = 0;  // simulated bold widens each advance by 1 px
  OutlineTextMetric outline_;
};

}  // namespace qp::platform::fonts

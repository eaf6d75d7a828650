/*
 * Turns the design-unit values of an sfnt face into the pixel metrics GDI reports for one request.
 * The constructor derives a vertical and a horizontal scale as fractions and fills the whole
 * metric record once; the other methods are const and read that state or ask the face for glyphs,
 * character sets and raw bytes. Text extents and character widths both go through glyph_advance,
 * so they agree with each other.
 */
#include "platform/fonts/font_face.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_error.hpp"
#include "platform/fonts/font_tag.hpp"
#include "platform/fonts/sfnt_face.hpp"

namespace qp::platform::fonts {
namespace {

// units * num / den rounded half away from zero, clamped to 32 bits.
std::int32_t scale_round(std::int64_t units, std::int64_t num, std::int64_t den) {
  // Doubling keeps the half in integers, and the bias follows the sign because C++ division
  // truncates toward zero. For 5 * 1 / 2, p is 10 and (10 + 2) / 4 gives 3; for -5 it gives -3.
  // den must be positive.
  const std::int64_t p = units * num * 2;
  const std::int64_t q = (p >= 0 ? p + den : p - den) / (2 * den);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      q, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The fourth PANOSE number is the proportion of a Latin text face, where 9 means monospaced.
bool is_fixed_pitch(const SfntValues& v) { return v.fixed_pitch || v.panose[3] == 9; }

// GDI family bits from the OS/2 family class, else the PANOSE numbers.
std::uint8_t family_bits(const SfntValues& v) {
  if (is_fixed_pitch(v)) return kFamilyModern;
  // The high byte is the class and the low byte the subclass: 0x0805 gives 8, sans serif. Classes
  // not listed fall through to PANOSE.
  switch (v.family_class >> 8) {
    case 1: case 2: case 3: case 4: case 5: case 7: return kFamilyRoman;
    case 8: return kFamilySwiss;
    case 9: case 12: return kFamilyDecorative;
    case 10: return kFamilyScript;
    default: break;
  }
  switch (v.panose[0]) {
    case 2:
      // For Latin text faces the second PANOSE number is the serif style: 11 to 15 are sans, 2 to
      // 10 have serifs, and 0 or 1 decide nothing.
      if (v.panose[1] >= 11 && v.panose[1] <= 15) return kFamilySwiss;
      if (v.panose[1] >= 2 && v.panose[1] <= 10) return kFamilyRoman;
      return kFamilyDontCare;
    case 3: return kFamilyScript;
    case 4: case 5: return kFamilyDecorative;
    default: return kFamilyDontCare;
  }
}

}  // namespace

Font::Font(FontRequest request, ResolvedFace resolved, std::shared_ptr<const SfntFace> face)
    : request_(std::move(request)), resolved_(std::move(resolved)), face_(std::move(face)) {
  // Must precede compute_metrics, which dereferences the face.
  if (!face_) throw FontError("font created without a face", ErrorKind::internal);
  compute_metrics();
}

Font::~Font() = default;

// The em size before rounding. A height of -16 gives exactly 16; a height of +16 with 2048 units
// per em and a cell of 2288 units gives about 14.3.
double Font::em_pixels() const {
  return static_cast<double>(face_->values().units_per_em) * static_cast<double>(y_num_) /
         static_cast<double>(y_den_);
}

std::int32_t Font::scale_x(std::int64_t units) const { return scale_round(units, x_num_, x_den_); }
std::int32_t Font::scale_y(std::int64_t units) const { return scale_round(units, y_num_, y_den_); }

// The scale fractions and bold_extra_ have to be set first, because scale_x, scale_y and the width
// fields below read them.
void Font::compute_metrics() {
  const SfntValues& v = face_->values();
  const std::int64_t cell_units = std::int64_t{v.win_ascent} + v.win_descent;
  // Negative height: em height in pixels. Positive: the cell (ascent +
  // descent from usWinAscent/usWinDescent) is that many pixels.
  if (request_.height < 0) {
    // Widened before negation, so the smallest 32-bit value cannot overflow.
    y_num_ = -std::int64_t{request_.height};
    y_den_ = v.units_per_em;
  } else {
    y_num_ = request_.height;
    y_den_ = cell_units;
  }
  x_num_ = y_num_;
  x_den_ = y_den_;
  // A requested width sets the horizontal scale by itself: width 10 with an average of 1000 units
  // makes 1/100 pixel per unit. Otherwise x keeps the vertical scale and the face its proportions.
  if (request_.width > 0 && v.avg_char_width > 0) {
    x_num_ = request_.width;
    x_den_ = v.avg_char_width;
  }
  bold_extra_ = resolved_.simulated_bold ? 1 : 0;

  TextMetric& tm = outline_.otmTextMetrics;
  tm.tmAscent = scale_y(v.win_ascent);
  tm.tmDescent = scale_y(v.win_descent);
  // Summed from the rounded parts so that ascent plus descent always equals the height. The sum
  // can miss the requested height by a pixel: ascent and descent of 3 units each at height 5 both
  // round from 2.5 to 3, giving 6.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = tm.tmHeight - scale_y(v.units_per_em);
  // The part of the hhea line spacing that the win cell does not already contain. hhea_descender
  // is normally negative, so subtracting it adds depth: gap 67, cell 2300, ascender 1854 and
  // descender -434 give 67 - (2300 - 2288) = 55.
  const std::int64_t extra = std::int64_t{v.hhea_line_gap} -
                             (cell_units - (std::int64_t{v.hhea_ascender} - v.hhea_descender));
  tm.tmExternalLeading = std::max(0, scale_y(extra));
  std::int64_t avg_units = v.avg_char_width;
  // Without a usable average in the font, the advance of the letter x stands in.
  if (avg_units <= 0) avg_units = face_->advance(face_->glyph_index(U'x'));
  tm.tmAveCharWidth = scale_x(avg_units) + bold_extra_;
  tm.tmMaxCharWidth = scale_x(v.advance_width_max) + bold_extra_;
  tm.tmWeight = resolved_.simulated_bold ? kWeightBold : v.weight_class;
  tm.tmOverhang = 0;
  tm.tmFirstChar = v.first_char;
  tm.tmLastChar = v.last_char;
  tm.tmDefaultChar = v.default_char != 0 ? v.default_char : 0x1F;
  tm.tmBreakChar = v.break_char != 0 ? v.break_char : 0x20;
  if (face_->is_symbol_encoded()) {
    // Symbol faces list their codes at U+F0xx; GDI reports the byte codes.
    if (tm.tmFirstChar >= 0xF000) tm.tmFirstChar = static_cast<std::uint16_t>(tm.tmFirstChar - 0xF000);
    // The upper bound matters here: 0xF0FF becomes 0xFF, while a last code above that range is no
    // byte code and stays as it is.
    if (tm.tmLastChar >= 0xF000 && tm.tmLastChar <= 0xF0FF)
      tm.tmLastChar = static_cast<std::uint16_t>(tm.tmLastChar - 0xF000);
  }
  tm.tmItalic = (request_.italic || face_->is_italic()) ? 255 : 0;
  tm.tmUnderlined = request_.underline ? 255 : 0;
  tm.tmStruckOut = request_.strikeout ? 255 : 0;
  std::uint8_t pitch = kTmpfVector;
  if (!is_fixed_pitch(v)) pitch |= kTmpfFixedPitch;  // GDI: set = variable pitch
  if (face_->has_truetype_outlines()) pitch |= kTmpfTrueType;
  tm.tmPitchAndFamily = static_cast<std::uint8_t>(pitch | family_bits(v));
  // Order of preference: symbol encoding, the requested set, ANSI, then the face's first set. The
  // empty test in the ANSI branch keeps front() from being called on an empty list.
  if (face_->is_symbol_encoded()) {
    tm.tmCharSet = kSymbolCharset;
  } else if (supports_charset(request_.charset)) {
    tm.tmCharSet = request_.charset;
  } else if (supports_charset(kAnsiCharset) || charsets().empty()) {
    tm.tmCharSet = kAnsiCharset;
  } else {
    tm.tmCharSet = charsets().front();
  }

  OutlineTextMetric& o = outline_;
  o.otmPanoseNumber = v.panose;
  o.otmfsSelection = v.fs_selection;
  // The fsSelection bits are added for styles the request or the simulation supplies, so the
  // record describes the text as drawn and not just the file.
  if (request_.underline) o.otmfsSelection |= 0x02;
  if (request_.strikeout) o.otmfsSelection |= 0x10;
  if (resolved_.simulated_italic) o.otmfsSelection |= 0x01;
  if (resolved_.simulated_bold) o.otmfsSelection |= 0x20;
  o.otmfsType = v.fs_type;
  o.otmsCharSlopeRise = v.caret_slope_rise;
  o.otmsCharSlopeRun = v.caret_slope_run;
  o.otmItalicAngle = v.italic_angle_tenths;
  o.otmEMSquare = v.units_per_em;
  o.otmAscent = scale_y(v.typo_ascender);
  o.otmDescent = scale_y(v.typo_descender);
  // Clamped before the cast, as -1 would turn into 4294967295.
  o.otmLineGap = static_cast<std::uint32_t>(std::max(0, scale_y(v.typo_line_gap)));
  o.otmsCapEmHeight = static_cast<std::uint32_t>(std::max(0, scale_y(v.cap_height)));
  o.otmsXHeight = static_cast<std::uint32_t>(std::max(0, scale_y(v.x_height)));
  // Order is left, top, right, bottom; font units grow upward, so y_max is the top.
  o.otmrcFontBox = {scale_x(v.x_min), scale_y(v.y_max), scale_x(v.x_max), scale_y(v.y_min)};
  o.otmMacAscent = scale_y(v.hhea_ascender);
  o.otmMacDescent = scale_y(v.hhea_descender);
  o.otmMacLineGap = static_cast<std::uint32_t>(std::max(0, scale_y(v.hhea_line_gap)));
  o.otmusMinimumPPEM = v.lowest_rec_ppem;
  o.otmptSubscriptSize = {scale_x(v.subscript_x_size), scale_y(v.subscript_y_size)};
  o.otmptSubscriptOffset = {scale_x(v.subscript_x_offset), scale_y(v.subscript_y_offset)};
  o.otmptSuperscriptSize = {scale_x(v.superscript_x_size), scale_y(v.superscript_y_size)};
  o.otmptSuperscriptOffset = {scale_x(v.superscript_x_offset), scale_y(v.superscript_y_offset)};
  o.otmsStrikeoutSize = static_cast<std::uint32_t>(std::max(0, scale_y(v.strikeout_size)));
  o.otmsStrikeoutPosition = scale_y(v.strikeout_position);
  o.otmsUnderscoreSize = scale_y(v.underline_thickness);
  o.otmsUnderscorePosition = scale_y(v.underline_position);
  const SfntNames& names = face_->names();
  o.otmpFamilyName = names.family;
  // The fields do not pair up by name: otmpFaceName takes the full name and otmpFullName the
  // unique one.
  o.otmpFaceName = names.full;
  o.otmpStyleName = names.style;
  o.otmpFullName = names.unique;
}

// Each glyph is rounded on its own, so ten glyphs of 5.4 pixels measure 50, not 54. The bold pixel
// is added to glyphs with zero advance too.
std::int32_t Font::glyph_advance(std::uint16_t glyph) const {
  return scale_x(face_->advance(glyph)) + bold_extra_;
}

std::int32_t Font::char_width(char32_t c) const { return glyph_advance(face_->glyph_index(c)); }

TextExtent Font::text_extent(std::u16string_view text) const {
  std::int64_t total = 0;
  // An unpaired surrogate measures as the missing glyph, as it maps to none.
  for (std::size_t i = 0; i < text.size();) {
    const codepage::Utf16Char ch = codepage::utf16_char_at(text, i, true);
    total += char_width(ch.code_point);
    // Advances by two units for a surrogate pair, which is thus measured once.
    i += ch.units;
  }
  // The 64-bit sum is capped so that very long text does not wrap to a negative width.
  total = std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max());
  return {static_cast<std::int32_t>(total), text_metrics().tmHeight};
}

// Both ends are included, so first == last gives one width.
std::vector<std::int32_t> Font::char_widths(char32_t first, char32_t last) const {
  if (first > last) throw FontError("character range is reversed", ErrorKind::internal);
  // Also bounds the allocation below to 0x110000 entries.
  if (last > 0x10FFFF) throw FontError("character range goes beyond U+10FFFF", ErrorKind::internal);
  std::vector<std::int32_t> widths;
  widths.reserve(last - first + 1);
  for (char32_t c = first;; ++c) {
    widths.push_back(char_width(c));
    if (c == last) break;
  }
  return widths;
}

std::vector<std::int32_t> Font::char_widths(std::span<const char32_t> characters) const {
  std::vector<std::int32_t> widths;
  widths.reserve(characters.size());
  for (char32_t c : characters) widths.push_back(char_width(c));
  return widths;
}

std::uint16_t Font::glyph_index(char32_t c) const { return face_->glyph_index(c); }

// Returns one entry per UTF-16 unit, not per character, so the result is as long as the text and a
// surrogate pair yields two missing entries. Glyph 0 means missing and becomes 0xFFFF when the
// flag asks for it.
std::vector<std::uint16_t> Font::glyph_indices(std::u16string_view text, std::uint32_t flags) const {
  const std::uint16_t missing = (flags & kGgiMarkNonexistingGlyphs) != 0 ? 0xFFFF : 0;
  std::vector<std::uint16_t> result;
  result.reserve(text.size());
  for (char16_t unit : text) {
    const std::uint16_t g = (unit >= 0xD800 && unit <= 0xDFFF) ? 0 : face_->glyph_index(unit);
    result.push_back(g == 0 ? missing : g);
  }
  return result;
}

const std::vector<std::uint8_t>& Font::charsets() const { return face_->charsets(); }

bool Font::supports_charset(std::uint8_t charset) const {
  const auto& list = charsets();
  return std::find(list.begin(), list.end(), charset) != list.end();
}

bool Font::is_collection_member() const { return face_->is_collection(); }

// Tag 0 selects the font itself, taken out of its collection if it is in one; the collection tag
// selects the whole file and gives nullopt for a plain font.
std::optional<std::vector<std::uint8_t>> Font::font_data(std::uint32_t tag) const {
  if (tag == 0) return face_->member_font();
  if (tag == kCollectionTag) {
    if (!face_->is_collection()) return std::nullopt;
    return face_->whole_file();
  }
  return face_->table(tag);
}

std::uint32_t Font::get_font_data(std::uint32_t tag, std::uint32_t offset,
                                  std::span<std::uint8_t> buffer) const {
  const auto data = font_data(tag);
  // Data of kGdiError bytes or more is refused because its size could be mistaken for the error
  // value. An offset equal to the size is valid and leaves 0 bytes.
  if (!data || data->size() >= kGdiError || offset > data->size()) return kGdiError;
  const std::size_t available = data->size() - offset;
  // An empty buffer asks for the remaining size. Otherwise the copy may be short: 100 bytes at
  // offset 90 with a 16-byte buffer copies and returns 10.
  if (buffer.empty()) return static_cast<std::uint32_t>(available);
  const std::size_t count = std::min(available, buffer.size());
  if (count != 0) std::memcpy(buffer.data(), data->data() + offset, count);
  return static_cast<std::uint32_t>(count);
}

}  // namespace qp::platform::fonts

/*
 * Opens one face of a TrueType or OpenType file through FreeType and gathers its metrics, names,
 * advance widths and charsets while constructing. The order there matters: the character map is
 * chosen first, and read_tables runs before read_charsets, which needs both the code page bits and
 * glyph lookups. Later calls answer from these stored values or go back to FreeType for glyphs and
 * raw tables, holding mutex_. member_font combines table_tags and table to build a standalone font
 * from a collection member.
 */
#include "platform/fonts/sfnt_face.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <span>

#include "platform/fonts/font_charsets.hpp"
#include "platform/fonts/font_error.hpp"
#include "platform/fonts/font_request.hpp"
#include "platform/fonts/font_tag.hpp"
#include "platform/fonts/freetype_handles.hpp"
#include "platform/fonts/utf16_text.hpp"

#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

namespace qp::platform::fonts {
namespace {

// The bytes of the whole file when FreeType holds them in memory (it maps
// font files), else empty.
std::span<const std::uint8_t> mapped_file(FT_Face face) {
  // The span borrows FreeType's memory and must not outlive the face. A stream read through
  // callbacks has no base pointer and gives an empty span.
  const FT_Stream stream = face->stream;
  if (stream == nullptr || stream->base == nullptr || stream->size == 0) return {};
  return {stream->base, stream->size};
}

bool file_starts_with_collection_tag(FT_Face face, const std::filesystem::path& file) {
  if (const auto bytes = mapped_file(face); bytes.size() >= 4)
    return bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f';
  // Reached when the file is not in memory. A file that cannot be read, or is shorter than four
  // bytes, counts as no collection.
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  return in.read(head, 4) && head[0] == 't' && head[1] == 't' && head[2] == 'c' && head[3] == 'f';
}

// Name-table string as UTF-8: Windows names are UTF-16BE, Macintosh Roman
// names are taken as Latin-1 (exact for ASCII, which is what names hold).
std::string decode_name(const FT_SfntName& name) {
  std::string out;
  if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
    std::u16string units;
    // Two bytes make one unit, high byte first: 00 41 is "A". An odd last byte is dropped.
    for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
      units += static_cast<char16_t>((name.string[i] << 8) | name.string[i + 1]);
    return utf16_to_utf8(units);
  }
  for (FT_UInt i = 0; i < name.string_len; ++i) append_utf8(out, name.string[i]);
  return out;
}

// Ranks how well a name record suits: US English Windows names first, then other Windows ones,
// Apple Unicode and English Macintosh Roman. The rest score 0, which still beats having no name at
// all.
int name_score(const FT_SfntName& name) {
  if (name.platform_id == TT_PLATFORM_MICROSOFT &&
      (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4 ||
       name.encoding_id == TT_MS_ID_SYMBOL_CS))
    return name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
  if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) return 2;
  if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN &&
      name.language_id == TT_MAC_LANGID_ENGLISH)
    return 1;
  return 0;
}

// Writes big-endian into space that must already exist; bits above the low 16 are dropped.
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Sums big-endian 32-bit words modulo 2^32, treating missing bytes at the end as zero: 00 00 00 01
// 02 gives 1 + 0x02000000 = 0x02000001. Padding a table with zeros to a multiple of four therefore
// leaves its checksum unchanged.
std::uint32_t checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < size ? data[i + k] : 0U);
    sum += word;
  }
  return sum;
}

}  // namespace

// Members are initialised in the order the class declares them, so file_ has to stand before
// face_, which opens the font from it.
SfntFace::SfntFace(std::shared_ptr<FreeTypeLibrary> library, std::filesystem::path file,
                   long index)
    : file_(std::move(file)),
      index_(index),
      face_(std::make_unique<FreeTypeFace>(std::move(library), file_, index)) {
  const FT_Face face = face_->get();
  if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face))
    throw FontError("not a scalable TrueType/OpenType font: " + file_.string(), ErrorKind::unsupported);
  is_collection_ = file_starts_with_collection_tag(face, file_);
  // The symbol map is chosen only when there is no Unicode one, so symbol_encoded_ implies that
  // characters may need the shift made in glyph_index.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) symbol_encoded_ = true;
  }
  FT_ULong length = 0;
  // With a null buffer and length 0 FreeType only reports the table's size, so success means the
  // table exists.
  has_glyf_ = FT_Load_Sfnt_Table(face, font_tag("glyf"), 0, nullptr, &length) == 0;
  read_tables();
  read_names();
  // At least one entry is kept even for a face claiming no glyphs, so advance always has a glyph 0
  // to fall back on.
  const auto count = static_cast<FT_UInt>(std::max<FT_Long>(face->num_glyphs, 1));
  std::vector<FT_Fixed> advances(count, 0);
  // Unscaled advances are in font units. A failure may leave the array partly filled, so all
  // widths are then set to zero.
  if (FT_Get_Advances(face, 0, count, FT_LOAD_NO_SCALE, advances.data()) != 0)
    std::fill(advances.begin(), advances.end(), 0);
  advances_.reserve(count);
  for (FT_Fixed a : advances)
    advances_.push_back(static_cast<std::uint16_t>(std::clamp<FT_Fixed>(a, 0, 0xFFFF)));
  // Has to come last: probing calls glyph_index, which depends on the character map chosen above,
  // and the code page bits come from read_tables.
  read_charsets();
}

SfntFace::~SfntFace() = default;

void SfntFace::read_tables() {
  const FT_Face face = face_->get();
  SfntValues& v = values_;
  if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) {
    v.units_per_em = head->Units_Per_EM;
    v.x_min = head->xMin;
    v.y_min = head->yMin;
    v.x_max = head->xMax;
    v.y_max = head->yMax;
    v.lowest_rec_ppem = head->Lowest_Rec_PPEM;
  }
  // The fallbacks below derive sizes from the em, so it must not stay zero.
  if (v.units_per_em == 0) v.units_per_em = 2048;
  if (const auto* hhea =
          static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    v.hhea_ascender = hhea->Ascender;
    v.hhea_descender = hhea->Descender;
    v.hhea_line_gap = hhea->Line_Gap;
    v.advance_width_max = hhea->advance_Width_Max;
    v.caret_slope_rise = hhea->caret_Slope_Rise;
    v.caret_slope_run = hhea->caret_Slope_Run;
  }
  if (const auto* post =
          static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
    // The angle is 16.16 fixed point: -12 degrees is stored as -786432, and times 10 over 65536
    // that gives -120 tenths.
    v.italic_angle_tenths =
        static_cast<std::int32_t>(std::lround(static_cast<double>(post->italicAngle) * 10.0 / 65536.0));
    v.fixed_pitch = post->isFixedPitch != 0;
    v.underline_position = post->underlinePosition;
    v.underline_thickness = post->underlineThickness;
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone does not
  // prove there is one.
  if (os2 != nullptr && os2->version != 0xFFFF) {
    v.has_os2 = true;
    v.os2_version = os2->version;
    v.win_ascent = os2->usWinAscent;
    v.win_descent = os2->usWinDescent;
    v.typo_ascender = os2->sTypoAscender;
    v.typo_descender = os2->sTypoDescender;
    v.typo_line_gap = os2->sTypoLineGap;
    v.avg_char_width = os2->xAvgCharWidth;
    v.weight_class = os2->usWeightClass;
    v.fs_type = os2->fsType;
    v.fs_selection = os2->fsSelection;
    v.first_char = os2->usFirstCharIndex;
    v.last_char = os2->usLastCharIndex;
    v.family_class = os2->sFamilyClass;
    std::copy(std::begin(os2->panose), std::end(os2->panose), v.panose.begin());
    v.subscript_x_size = os2->ySubscriptXSize;
    v.subscript_y_size = os2->ySubscriptYSize;
    v.subscript_x_offset = os2->ySubscriptXOffset;
    v.subscript_y_offset = os2->ySubscriptYOffset;
    v.superscript_x_size = os2->ySuperscriptXSize;
    v.superscript_y_size = os2->ySuperscriptYSize;
    v.superscript_x_offset = os2->ySuperscriptXOffset;
    v.superscript_y_offset = os2->ySuperscriptYOffset;
    v.strikeout_size = os2->yStrikeoutSize;
    v.strikeout_position = os2->yStrikeoutPosition;
    // The code page bits exist from version 1 and the heights and default characters from version
    // 2; for older tables the fields keep their initial values.
    if (os2->version >= 1) {
      v.code_page_range1 = static_cast<std::uint32_t>(os2->ulCodePageRange1);
      v.code_page_range2 = static_cast<std::uint32_t>(os2->ulCodePageRange2);
    }
    if (os2->version >= 2) {
      v.x_height = os2->sxHeight;
      v.cap_height = os2->sCapHeight;
      v.default_char = os2->usDefaultChar;
      v.break_char = os2->usBreakChar;
    }
  }
  // Fonts without usable Windows metrics: take the Macintosh (hhea) ones,
  // and as a last resort 80 % / 20 % of the em.
  if (v.win_ascent + v.win_descent <= 0) {
    // The hhea descender is negative below the baseline while win_descent counts downwards as
    // positive, so -400 becomes 400. A value with the wrong sign becomes 0.
    v.win_ascent = std::max(0, v.hhea_ascender);
    v.win_descent = std::max(0, -v.hhea_descender);
  }
  if (v.win_ascent + v.win_descent <= 0) {
    // The descent is the remainder, so the two add up to the em exactly despite integer division:
    // 2048 gives 1638 and 410.
    v.win_ascent = v.units_per_em * 4 / 5;
    v.win_descent = v.units_per_em - v.win_ascent;
  }
  if (!v.has_os2) {
    v.typo_ascender = v.hhea_ascender;
    v.typo_descender = v.hhea_descender;
    v.typo_line_gap = v.hhea_line_gap;
    v.weight_class = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    // May copy a zero thickness; the check after this block then replaces it with a twentieth of
    // the em, 102 for 2048 units.
    v.strikeout_size = v.underline_thickness;
    v.strikeout_position = v.units_per_em / 4;
  }
  if (v.strikeout_size <= 0) v.strikeout_size = std::max(1, v.units_per_em / 20);
  if (v.underline_thickness <= 0) v.underline_thickness = std::max(1, v.units_per_em / 20);
}

void SfntFace::read_names() {
  const FT_Face face = face_->get();
  // Indexed by name id, 1 to 4; entry 0 has no slot and the id check in the loop keeps it from
  // being used. Starting at -1 lets even a name scoring 0 be taken.
  std::array<int, 5> best{-1, -1, -1, -1, -1};
  std::array<std::string*, 5> slot{nullptr, &names_.family, &names_.style, &names_.unique,
                                   &names_.full};
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name{};
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id < 1 || name.name_id > 4) continue;
    const int score = name_score(name);
    // Only a strictly better score replaces a name, so the first of several equal ones stays.
    if (score <= best[name.name_id]) continue;
    best[name.name_id] = score;
    *slot[name.name_id] = decode_name(name);
  }
  // FreeType's own names fill the gaps before the full name is put together, since that is made
  // from family and style.
  if (names_.family.empty() && face->family_name != nullptr) names_.family = face->family_name;
  if (names_.style.empty() && face->style_name != nullptr) names_.style = face->style_name;
  if (names_.full.empty()) names_.full = names_.family + " " + names_.style;
}

void SfntFace::read_charsets() {
  if (symbol_encoded_) {
    charsets_ = {kSymbolCharset};
    return;
  }
  if (values_.code_page_range1 != 0 || values_.code_page_range2 != 0) {
    charsets_ = charsets_from_code_page_ranges(values_.code_page_range1, values_.code_page_range2);
    // A Unicode-encoded face reached by code points is not a symbol font,
    // whatever its bits say.
    std::erase(charsets_, kSymbolCharset);
  }
  // Also reached when the symbol charset was the only one the bits named and has just been erased.
  // The probe goes through glyph_index, which locks mutex_, so this method must not run with the
  // lock held.
  if (charsets_.empty())
    charsets_ = charsets_by_probing([this](char32_t c) { return glyph_index(c) != 0; });
}

// Any one sign is enough: bit 0 of fsSelection, a slant in the post table or FreeType's style
// flag.
bool SfntFace::is_italic() const {
  return (values_.fs_selection & 1U) != 0 || values_.italic_angle_tenths != 0 ||
         (face_->get()->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

// Returns 0, the missing glyph, when there is no character map, no match, or an index that does
// not fit 16 bits.
std::uint16_t SfntFace::glyph_index(char32_t c) const {
  std::lock_guard lock(mutex_);
  const FT_Face face = face_->get();
  if (face->charmap == nullptr) return 0;
  FT_UInt glyph = FT_Get_Char_Index(face, c);
  // Symbol fonts usually place their glyphs at 0xF000 plus the byte code, so "A", 0x41, is tried
  // again as 0xF041.
  if (glyph == 0 && symbol_encoded_ && c >= 0x20 && c <= 0xFF)
    glyph = FT_Get_Char_Index(face, 0xF000 + c);
  return glyph > 0xFFFF ? 0 : static_cast<std::uint16_t>(glyph);
}

std::int32_t SfntFace::advance(std::uint32_t glyph) const {
  // A glyph out of range gets the width of glyph 0.
  if (glyph >= advances_.size()) glyph = 0;
  return advances_.empty() ? 0 : advances_[glyph];
}

std::optional<std::vector<std::uint8_t>> SfntFace::table(std::uint32_t tag) const {
  // FreeType takes tag 0 to mean the whole file, which is not a table.
  if (tag == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  FT_ULong length = 0;
  // The first call only asks for the length, the second fills the buffer. A table of length zero
  // gives an empty vector, distinct from nullopt for a missing one.
  if (FT_Load_Sfnt_Table(face_->get(), tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::vector<std::uint8_t> data(length);
  if (length != 0 && FT_Load_Sfnt_Table(face_->get(), tag, 0, data.data(), &length) != 0)
    return std::nullopt;
  return data;
}

std::optional<std::vector<std::uint8_t>> SfntFace::whole_file() const {
  // FreeType has the file mapped already: no second open and read.
  if (const auto bytes = mapped_file(face_->get()); !bytes.empty())
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  // Otherwise one read of the known size: font files run to megabytes, and
  // copying them character by character cost more than the rest of a small
  // job.
  std::ifstream in(file_, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which must not reach the conversion to an unsigned size.
  if (size < 0) return std::nullopt;
  in.seekg(0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (size != 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;
  return data;
}

std::vector<std::uint32_t> SfntFace::table_tags() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> tags;
  FT_ULong count = 0;
  // A null tag pointer makes FreeType report the number of tables.
  if (FT_Sfnt_Table_Info(face_->get(), 0, nullptr, &count) != 0) return tags;
  for (FT_UInt i = 0; i < count && i < 0xFFFF; ++i) {
    FT_ULong tag = 0, length = 0;
    if (FT_Sfnt_Table_Info(face_->get(), i, &tag, &length) == 0)
      tags.push_back(static_cast<std::uint32_t>(tag));
  }
  // Sorted because member_font searches the list and writes its directory in this order. Repeated
  // tags are dropped, since table looks up by tag and would return the same data twice.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

// Takes no lock itself, as table_tags and table each take mutex_. A single table that cannot be
// read fails the whole result instead of producing an incomplete font.
std::optional<std::vector<std::uint8_t>> SfntFace::member_font() const {
  if (!is_collection_) return whole_file();
  const std::vector<std::uint32_t> tags = table_tags();
  if (tags.empty()) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> tables;
  for (std::uint32_t tag : tags) {
    auto data = table(tag);
    if (!data) return std::nullopt;
    tables.push_back(std::move(*data));
  }
  const std::size_t n = tags.size();
  // Space for the 12-byte header and 16 bytes per directory entry comes first, so out.size() is
  // the offset of the next table throughout the loop below.
  std::vector<std::uint8_t> out(12 + 16 * n, 0);
  const bool cff = std::binary_search(tags.begin(), tags.end(), font_tag("CFF ")) ||
                   std::binary_search(tags.begin(), tags.end(), font_tag("CFF2"));
  put_u32(out, 0, cff ? font_tag("OTTO") : 0x00010000U);
  std::uint32_t power = 1, log2 = 0;
  // Finds the largest power of two not above n for the header's search fields: ten tables give
  // power 8 and log2 3, hence 128, 3 and 160 - 128 = 32.
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  put_u16(out, 4, static_cast<std::uint32_t>(n));
  put_u16(out, 6, power * 16);
  put_u16(out, 8, log2);
  put_u16(out, 10, static_cast<std::uint32_t>(n * 16 - power * 16));
  std::size_t head_offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    auto& data = tables[i];
    if (tags[i] == font_tag("head") && data.size() >= 12) {
      // These four bytes must be zero while both the table's and the file's checksums are
      // computed, and the old value belonged to the collection.
      for (std::size_t k = 8; k < 12; ++k) data[k] = 0;  // checkSumAdjustment, set below
      head_offset = out.size();
    }
    const std::size_t entry = 12 + 16 * i;
    put_u32(out, entry, tags[i]);
    put_u32(out, entry + 4, checksum(data.data(), data.size()));
    put_u32(out, entry + 8, static_cast<std::uint32_t>(out.size()));
    // The entry records the true length, while the data is then padded to a multiple of four: 54
    // bytes take up 56.
    put_u32(out, entry + 12, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  }
  // Runs once every other byte is final, as it covers the whole output. Zero safely means "no head
  // table" here, because table data starts after the directory. With the difference stored, the
  // finished file's checksum comes to 0xB1B0AFBA.
  if (head_offset != 0) put_u32(out, head_offset + 8, 0xB1B0AFBAU - checksum(out.data(), out.size()));
  return out;
}

}  // namespace qp::platform::fonts

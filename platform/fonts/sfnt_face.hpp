#pragma once
// One opened face of a TrueType/OpenType file (a member of a collection is
// its own face). Holds the values of the OS/2, hhea, head and post tables in
// design units, the names, the advance widths of every glyph and the
// character sets. Immutable after opening except the FreeType face, which
// is only touched under the face's own mutex: safe to share across threads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qp::platform::fonts {

class FreeTypeLibrary;
class FreeTypeFace;

// Table values in font design units, as stored.
struct SfntValues {
  std::uint16_t units_per_em = 2048;
  std::int32_t win_ascent = 0, win_descent = 0;  // OS/2 usWin*, descent positive
  std::int32_t typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
  std::int32_t hhea_ascender = 0, hhea_descender = 0, hhea_line_gap = 0;
  std::int32_t advance_width_max = 0;
  std::int32_t caret_slope_rise = 1, caret_slope_run = 0;
  std::int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::uint16_t lowest_rec_ppem = 0;
  std::int32_t avg_char_width = 0;
  std::uint16_t weight_class = 400;
  std::uint16_t fs_type = 0, fs_selection = 0;
  std::uint16_t first_char = 0x20, last_char = 0xFFFF, default_char = 0, break_char = 0x20;
  std::int32_t cap_height = 0, x_height = 0;
  std::int32_t subscript_x_size = 0, subscript_y_size = 0, subscript_x_offset = 0,
               subscript_y_offset = 0;
  std::int32_t superscript_x_size = 0, superscript_y_size = 0, superscript_x_offset = 0,
               superscript_y_offset = 0;
  std::int32_t strikeout_size = 0, strikeout_position = 0;
  std::int32_t underline_position = 0, underline_thickness = 0;
  std::int32_t italic_angle_tenths = 0;  // post italicAngle in tenths of a degree
  bool fixed_pitch = false;              // post isFixedPitch
  std::int16_t family_class = 0;         // OS/2 sFamilyClass
  std::array<std::uint8_t, 10> panose{};
  std::uint16_t os2_version = 0;
  bool has_os2 = false;
  std::uint32_t code_page_range1 = 0, code_page_range2 = 0;
};

struct SfntNames {
  std::string family;  // ID 1 (UTF-8)
  std::string style;   // ID 2
  std::string unique;  // ID 3
  std::string full;    // ID 4
};

class SfntFace {
 public:
  // Opens and reads the face; throws FontError for files FreeType cannot
  // open or that are not scalable sfnt fonts.
  SfntFace(std::shared_ptr<FreeTypeLibrary> library, std::filesystem::path file, long index);
  ~SfntFace();
  SfntFace(const SfntFace&) = delete;
  SfntFace& operator=(const SfntFace&) = delete;

  const std::filesystem::path& file() const { return file_; }
  long index() const { return index_; }
  const SfntValues& values() const { return values_; }
  const SfntNames& names() const { return names_; }
  bool is_collection() const { return is_collection_; }
  bool is_symbol_encoded() const { return symbol_encoded_; }  // (3,0) cmap, no Unicode one
  bool has_truetype_outlines() const { return has_glyf_; }
  bool is_italic() const;
  const std::vector<std::uint8_t>& charsets() const { return charsets_; }
  std::uint32_t glyph_count() const { return static_cast<std::uint32_t>(advances_.size()); }

  // Glyph of a character, 0 when missing. In a symbol-encoded face a code
  // 0x20..0xFF is also tried at 0xF000 + code, as GDI does.
  std::uint16_t glyph_index(char32_t c) const;
  // Advance width in design units; glyphs out of range give glyph 0's.
  std::int32_t advance(std::uint32_t glyph) const;

  // One table exactly as stored, or nullopt when the face has none.
  std::optional<std::vector<std::uint8_t>> table(std::uint32_t tag) const;
  // The whole file (the whole collection for a collection member).
  std::optional<std::vector<std::uint8_t>> whole_file() const;
  // A standalone sfnt made of this face's tables (a new table directory
  // with offsets from its own start). For a single-font file this is the
  // file itself.
  std::optional<std::vector<std::uint8_t>> member_font() const;

 private:
  void read_tables();
  void read_names();
  void read_charsets();
  std::vector<std::uint32_t> table_tags() const;

  std::filesystem::path file_;
  long index_;
  std::unique_ptr<FreeTypeFace> face_;
  mutable std::mutex mutex_;
  SfntValues values_;
  SfntNames names_;
  std::vector<std::uint16_t> advances_;
  std::vector<std::uint8_t> charsets_;
  bool is_collection_ = false;
  bool symbol_encoded_ = false;
  bool has_glyf_ = false;
};

}  // namespace qp::platform::fonts

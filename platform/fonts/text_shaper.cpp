/*
 * Finds which parts of a text need shaping and turns a run into positioned glyphs with HarfBuzz.
 * script_ranges and needs_shaping rest on the same test of a single UTF-16 unit, so they agree on
 * what counts as complex. shape_text takes a face from a process-wide cache, lets HarfBuzz guess
 * the run's direction and script, shapes it and scales the result to 1/1000 em. The cached faces
 * are the state shared between calls, while the HarfBuzz font and buffer are made anew for each
 * call.
 */
#include "platform/fonts/text_shaper.hpp"

#include <hb.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/fonts/font_face.hpp"

namespace qp::platform::fonts {
namespace {

struct HbFaceDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct HbBufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
struct HbBlobDeleter {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
using HbFacePtr = std::unique_ptr<hb_face_t, HbFaceDeleter>;

// HarfBuzz faces by file and member, opened once per process.
class FaceCache {
 public:
  // The returned pointer is borrowed: the cache keeps the face until the process ends. The lock is
  // held while the file is opened, so two threads asking for one face cannot both load it.
  hb_face_t* get(const ResolvedFace& resolved) {
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(resolved.file.string(), resolved.face_index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second.get();
    HbFacePtr face;
    std::unique_ptr<hb_blob_t, HbBlobDeleter> blob(
        hb_blob_create_from_file_or_fail(resolved.file.c_str()));
    if (blob) {
      // The face takes its own reference to the blob, so the blob's owner may let go at the end of
      // this function.
      face.reset(hb_face_create(blob.get(), static_cast<unsigned>(resolved.face_index)));
      if (face && hb_face_get_glyph_count(face.get()) == 0) face.reset();  // not a usable font
    }
    // A failure is stored too, as a null face, so a file that could not be opened is not tried
    // again.
    return faces_.emplace(key, std::move(face)).first->second.get();
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, int>, HbFacePtr> faces_;
};

FaceCache& face_cache() {
  static FaceCache cache;
  return cache;
}

// Looks at one UTF-16 unit, so surrogates never match and characters beyond U+FFFF count as not
// complex. U+FEFF, the byte order mark, is kept out of the Arabic forms block it ends.
bool complex_unit(char16_t u) {
  return (u >= 0x0591 && u <= 0x05FF) ||  // Hebrew: right to left, points and accents
         (u >= 0x0600 && u <= 0x08FF) ||  // Arabic, Syriac, Thaana, NKo, Arabic supplements
         (u >= 0x0900 && u <= 0x0DFF) ||  // the Indic scripts and Sinhala
         (u >= 0x0E00 && u <= 0x0FFF) ||  // Thai, Lao, Tibetan
         (u >= 0x1000 && u <= 0x109F) ||  // Myanmar
         (u >= 0x1780 && u <= 0x17FF) ||  // Khmer
         (u >= 0xA8E0 && u <= 0xA8FF) ||  // Devanagari extended
         (u >= 0xFB1D && u <= 0xFB4F) ||  // Hebrew presentation forms
         (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF && u != 0xFEFF);
}

}  // namespace

bool needs_shaping(std::u16string_view text) {
  for (char16_t u : text)
    if (complex_unit(u)) return true;
  return false;
}

// The ranges follow each other without gaps and cover the whole text. "ab", a blank, two Hebrew
// letters, a blank and "c" give [0,3), [3,5) and [5,7): the second blank first extends the Hebrew
// range and is handed over when "c" arrives.
std::vector<ScriptRange> script_ranges(std::u16string_view text) {
  std::vector<ScriptRange> out;
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  std::size_t strong_end = 0;  // end of the last letter of the current range
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = U+1F600. An unpaired surrogate is
      // looked up as it stands.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      n = 2;
    }
    const hb_script_t script = hb_unicode_script(funcs, c);
    const bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_UNKNOWN;
    const bool attached = script == HB_SCRIPT_INHERITED;  // marks stay with their letter
    const bool complex = complex_unit(text[i]);
    if (!out.empty() && (neutral || attached || out.back().complex == complex)) {
      out.back().end = i + n;
      // Marks move this end as letters do, so a later cut cannot part a mark from its letter.
      if (!neutral) strong_end = i + n;
    } else {
      // Blanks and punctuation after a shaped range belong to the text that
      // follows, so a right-to-left word does not carry its trailing space
      // to its left end.
      std::size_t begin = i;
      if (!out.empty() && out.back().complex && strong_end > out.back().begin) {
        begin = strong_end;
        out.back().end = strong_end;
      }
      out.push_back({begin, i + n, complex});
      strong_end = i + n;
    }
    i += n;
  }
  return out;
}

std::vector<ShapedGlyph> shape_text(const Font& font, std::u16string_view text,
                                    bool* right_to_left) {
  std::vector<ShapedGlyph> out;
  if (text.empty() || text.size() > 0x7FFFFFFF) return out;
  hb_face_t* face = face_cache().get(font.resolved());
  if (face == nullptr) return out;
  std::unique_ptr<hb_font_t, HbFontDeleter> hb_font(hb_font_create(face));
  std::unique_ptr<hb_buffer_t, HbBufferDeleter> buffer(hb_buffer_create());
  if (!hb_font || !hb_buffer_allocation_successful(buffer.get())) return out;
  const unsigned upem = hb_face_get_upem(face);
  if (upem == 0) return out;
  // With the scale equal to the em, positions come back in design units. At 2048 units per em an
  // advance of 1024 then becomes 1024 * 1000 / 2048 = 500.
  hb_font_set_scale(hb_font.get(), static_cast<int>(upem), static_cast<int>(upem));
  hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.data()),
                      static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  // Works from the buffer's content, so it has to follow the adding of the text and come before
  // the direction is read.
  hb_buffer_guess_segment_properties(buffer.get());
  if (right_to_left) *right_to_left = hb_buffer_get_direction(buffer.get()) == HB_DIRECTION_RTL;
  // Shaping rewrites the buffer in place: from here on the codepoint field holds a glyph number
  // and no longer a character.
  hb_shape(hb_font.get(), buffer.get(), nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
  if (info == nullptr || pos == nullptr) return out;
  const double scale = 1000.0 / upem;
  out.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    ShapedGlyph g;
    // A glyph number that does not fit 16 bits becomes glyph 0, the missing glyph, but keeps its
    // advance and offsets.
    g.glyph = info[i].codepoint > 0xFFFF ? 0 : static_cast<std::uint16_t>(info[i].codepoint);
    g.cluster = info[i].cluster;
    g.advance = pos[i].x_advance * scale;
    g.x_offset = pos[i].x_offset * scale;
    g.y_offset = pos[i].y_offset * scale;
    out.push_back(g);
  }
  return out;
}

}  // namespace qp::platform::fonts

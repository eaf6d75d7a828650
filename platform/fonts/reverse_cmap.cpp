/*
 * Builds, for each glyph of a font, the lowest character that leads to it. The constructor scans
 * the cmap directory for usable subtables, then read_format12 and read_format4 walk their codes
 * and pass each pair to add, which filters and keeps the minimum. Both share the step budget in
 * steps_, so a costly first subtable leaves less for the next. ReverseCmapCache keeps one finished
 * table per file and face.
 */
#include "platform/fonts/reverse_cmap.hpp"

#include <algorithm>

#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_tag.hpp"

namespace qp::platform::fonts {

namespace {

// Written with a subtraction so that a huge offset or length cannot wrap around and pass. be16 and
// be32 do no checks and rely on it.
bool has(std::span<const std::uint8_t> t, std::size_t at, std::size_t n) {
  return at <= t.size() && n <= t.size() - at;
}
std::uint16_t be16(std::span<const std::uint8_t> t, std::size_t at) {
  return static_cast<std::uint16_t>((t[at] << 8) | t[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> t, std::size_t at) {
  return (static_cast<std::uint32_t>(be16(t, at)) << 16) | be16(t, at + 2);
}

// Codes looked at over all subtables: far more than any real font maps
// (Unicode has 1.1 million code points), few enough to bound the time a
// table of overlapping segments or groups can take.
constexpr std::size_t kMaxSteps = std::size_t{1} << 22;

}  // namespace

ReverseCmap::ReverseCmap(std::span<const std::uint8_t> t) {
  if (!has(t, 0, 4)) return;
  const std::uint16_t n = be16(t, 2);
  // Offset 0 stands for "not found", which works because the table's own header lies there.
  std::size_t format12 = 0, format4 = 0, symbol4 = 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t rec = 4 + 8u * i;
    if (!has(t, rec, 8)) break;
    const std::uint16_t platform = be16(t, rec), encoding = be16(t, rec + 2);
    const std::size_t at = be32(t, rec + 4);
    if (!has(t, at, 2)) continue;
    const std::uint16_t format = be16(t, at);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (unicode && format == 12 && !format12) format12 = at;
    if (unicode && format == 4 && !format4) format4 = at;
    if (platform == 3 && encoding == 0 && format == 4 && !symbol4) symbol4 = at;
  }
  if (format12) read_format12(t, format12);
  if (format4) read_format4(t, format4);
  // The symbol subtable is tried only once the Unicode ones have yielded nothing, so it must come
  // last.
  if (empty() && symbol4) read_format4(t, symbol4);
}

bool ReverseCmap::spend() { return ++steps_ <= kMaxSteps; }

void ReverseCmap::add(std::uint16_t glyph, char32_t c) {
  // Character 0 is refused because 0 marks an empty slot in chars_.
  if (glyph == 0 || c == 0 || c == 0xFFFF || !codepage::is_scalar_value(c)) return;
  if (glyph >= chars_.size()) chars_.resize(std::size_t{glyph} + 1, 0);
  char32_t& slot = chars_[glyph];
  if (slot == 0) ++count_;
  if (slot == 0 || c < slot) slot = c;
}

void ReverseCmap::read_format4(std::span<const std::uint8_t> t, std::size_t at) {
  if (!has(t, at, 14)) return;
  const std::size_t seg_x2 = be16(t, at + 6);
  if (seg_x2 == 0 || seg_x2 % 2 != 0) return;
  const std::size_t seg = seg_x2 / 2;
  // The end of the data bounds the glyph-id array rather than the
  // subtable's length, which some fonts understate.
  const std::size_t ends = at + 14, starts = ends + seg_x2 + 2, deltas = starts + seg_x2,
                    ranges = deltas + seg_x2;
  if (!has(t, ranges, seg_x2)) return;
  for (std::size_t s = 0; s < seg; ++s) {
    const std::uint32_t end = be16(t, ends + 2 * s), start = be16(t, starts + 2 * s);
    const std::uint16_t delta = be16(t, deltas + 2 * s);
    const std::size_t range_at = ranges + 2 * s;
    const std::uint16_t range = be16(t, range_at);
    for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
      if (!spend()) return;
      std::uint16_t g = 0;
      if (range == 0) {
        // The sum wraps at 16 bits: code 65 with delta 65507 gives 65572, hence glyph 36.
        g = static_cast<std::uint16_t>(c + delta);
      } else {
        // The entry lies range bytes after this segment's idRangeOffset.
        const std::size_t entry = range_at + range + 2 * (c - start);
        if (!has(t, entry, 2)) break;  // the rest of the segment is damaged
        g = be16(t, entry);
        if (g == 0) continue;
        g = static_cast<std::uint16_t>(g + delta);
      }
      add(g, c);
    }
  }
}

void ReverseCmap::read_format12(std::span<const std::uint8_t> t, std::size_t at) {
  if (!has(t, at, 16)) return;
  const std::uint32_t groups = be32(t, at + 12);
  for (std::uint32_t i = 0; i < groups; ++i) {
    const std::size_t g = at + 16 + 12u * i;
    if (!has(t, g, 12)) return;
    // Clamping the end also stops c from wrapping and looping forever when a group ends at
    // 0xFFFFFFFF.
    const std::uint32_t start = be32(t, g), end = std::min<std::uint32_t>(be32(t, g + 4), 0x10FFFF);
    const std::uint32_t first_glyph = be32(t, g + 8);
    for (std::uint32_t c = start; c <= end; ++c) {
      // Summed in 64 bits so that a large first glyph exceeds 0xFFFF and ends the group, rather
      // than wrapping to a small index.
      const std::uint64_t glyph = std::uint64_t{first_glyph} + (c - start);
      if (glyph > 0xFFFF) break;
      if (!spend()) return;
      add(static_cast<std::uint16_t>(glyph), c);
    }
  }
}

std::shared_ptr<const ReverseCmap> ReverseCmapCache::of(const Font& font) {
  const ResolvedFace& face = font.resolved();
  auto key = std::make_pair(face.file, face.face_index);
  auto it = tables_.find(key);
  if (it == tables_.end()) {
    // A font without the table is cached as an empty entry, so it is not asked again.
    const auto data = font.font_data(font_tag("cmap"));
    auto table = std::make_shared<const ReverseCmap>(data ? std::span<const std::uint8_t>(*data)
                                                         : std::span<const std::uint8_t>());
    it = tables_.emplace(std::move(key), std::move(table)).first;
  }
  return it->second;
}

}  // namespace qp::platform::fonts

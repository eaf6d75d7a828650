/*
 * Inverts a font's cmap table into a map from glyph index to character. The constructor walks the
 * table's directory, picks subtables by platform, encoding and format, and hands them to the
 * format readers, which send each pair through add. All work happens at construction; afterwards
 * character is a plain lookup. Offsets come from the font data, so has must approve a range before
 * be16 or be32 reads it.
 */
#include "engine/twMfpCmap.hpp"

#include <algorithm>

namespace qp::mfp {
namespace {

// Subtracts instead of adding off + n, which could wrap round for a huge offset. With 10 bytes,
// off 8 and n 4 the test is 4 <= 2 and fails.
bool has(std::span<const std::uint8_t> t, std::size_t off, std::size_t n) {
  return off <= t.size() && n <= t.size() - off;
}
std::uint16_t be16(std::span<const std::uint8_t> t, std::size_t off) {
  return static_cast<std::uint16_t>((t[off] << 8) | t[off + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> t, std::size_t off) {
  return (static_cast<std::uint32_t>(be16(t, off)) << 16) | be16(t, off + 2);
}

constexpr std::size_t kMaxEntries = 1u << 20;

}  // namespace

MfpReverseCmap::MfpReverseCmap(std::span<const std::uint8_t> t) {
  if (!has(t, 0, 4)) return;
  std::uint16_t n = be16(t, 2);
  std::size_t best12 = 0, best4 = 0, symbol4 = 0;
  for (std::uint16_t i = 0; i < n; ++i) {
    std::size_t rec = 4 + 8u * i;
    if (!has(t, rec, 8)) break;
    std::uint16_t platform = be16(t, rec), encoding = be16(t, rec + 2);
    std::size_t off = be32(t, rec + 4);
    // A bad offset loses only this subtable, whereas a cut-off directory above ends the search.
    if (!has(t, off, 2)) continue;
    std::uint16_t format = be16(t, off);
    bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (unicode && format == 12 && !best12) best12 = off;
    if (unicode && format == 4 && !best4) best4 = off;
    if (platform == 3 && encoding == 0 && format == 4 && !symbol4) symbol4 = off;
  }
  if (best12) read_format12(t, best12);
  // Both subtables may fill the same map; add keeps the lowest character, so their order does not
  // matter.
  if (best4) read_format4(t, best4);
  if (map_.empty() && symbol4) read_format4(t, symbol4);
}

void MfpReverseCmap::add(std::uint16_t glyph, char32_t c) {
  // Glyph 0 stands for a missing character, so it is never mapped back.
  if (glyph == 0 || map_.size() >= kMaxEntries) return;
  auto [it, inserted] = map_.emplace(glyph, c);
  if (!inserted && c < it->second) it->second = c;
}

void MfpReverseCmap::read_format4(std::span<const std::uint8_t> t, std::size_t off) {
  if (!has(t, off, 14)) return;
  std::size_t seg = be16(t, off + 6) / 2;
  // The extra 2 skips the padding word after the end codes. For off 0 and two segments the arrays
  // start at 14, 20, 24 and 28.
  std::size_t ends = off + 14, starts = ends + 2 * seg + 2, deltas = starts + 2 * seg,
              ranges = deltas + 2 * seg;
  if (!has(t, ranges, 2 * seg)) return;
  for (std::size_t s = 0; s < seg; ++s) {
    std::uint32_t end = be16(t, ends + 2 * s), start = be16(t, starts + 2 * s);
    std::uint16_t delta = be16(t, deltas + 2 * s);
    std::size_t range_at = ranges + 2 * s;
    std::uint16_t range = be16(t, range_at);
    // c is 32 bits wide, so an end of 0xFFFF cannot wrap it into an endless loop.
    for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
      std::uint16_t g = 0;
      if (range == 0) {
        // The sum is taken modulo 65536: 0x41 with delta 0xFFC4 gives glyph 5.
        g = static_cast<std::uint16_t>(c + delta);
      } else {
        // The range offset counts from its own place in the table: range_at 28, range 4 and the
        // second character give 34.
        std::size_t at = range_at + range + 2 * (c - start);
        if (!has(t, at, 2)) break;
        g = be16(t, at);
        if (g) g = static_cast<std::uint16_t>(g + delta);
      }
      add(g, c);
    }
  }
}

void MfpReverseCmap::read_format12(std::span<const std::uint8_t> t, std::size_t off) {
  if (!has(t, off, 16)) return;
  std::uint32_t groups = be32(t, off + 12);
  for (std::uint32_t i = 0; i < groups; ++i) {
    std::size_t g = off + 16 + 12u * i;
    if (!has(t, g, 12) || map_.size() >= kMaxEntries) return;
    std::uint32_t start = be32(t, g), end = std::min<std::uint32_t>(be32(t, g + 4), 0x10FFFF);
    std::uint32_t glyph = be32(t, g + 8);
    // Stops where glyph numbers leave 16 bits: a group starting at glyph 0xFFFE yields two
    // characters at most.
    for (std::uint32_t c = start; c <= end && glyph + (c - start) <= 0xFFFF; ++c) {
      add(static_cast<std::uint16_t>(glyph + (c - start)), c);
      if (map_.size() >= kMaxEntries) return;
    }
  }
}

char32_t MfpReverseCmap::character(std::uint16_t glyph) const {
  auto it = map_.find(glyph);
  return it == map_.end() ? 0 : it->second;
}

}  // namespace qp::mfp

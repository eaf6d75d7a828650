#include "pdf/twPDFSubsetTag.hpp"

namespace qp {

namespace {

// 64-bit FNV-1a.
constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kPrime = 1099511628211ULL;

void Mix(std::uint64_t& h, std::uint8_t byte) {
  h ^= byte;
  h *= kPrime;
}

}  // namespace

std::string twSubsetTag(std::string_view font_name, const std::set<std::uint16_t>& glyphs) {
  std::uint64_t h = kOffsetBasis;
  for (char c : font_name) Mix(h, static_cast<std::uint8_t>(c));
  Mix(h, 0);  // separates the name from the glyph list
  for (std::uint16_t g : glyphs) {
    Mix(h, static_cast<std::uint8_t>(g >> 8));
    Mix(h, static_cast<std::uint8_t>(g & 0xFF));
  }
  // Fold the high half in so every bit counts, then take base-26 digits.
  h ^= h >> 32;
  std::string tag(6, 'A');
  for (char& c : tag) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

}  // namespace qp

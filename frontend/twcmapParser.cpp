#include "frontend/twcmapParser.hpp"

#include <optional>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"

namespace qp::frontend {

namespace {

// Bounds-checked big-endian reads over one byte span.
class BigEndianView {
 public:
  explicit BigEndianView(std::span<const std::uint8_t> data) : data_(data) {}
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (at > data_.size() || data_.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    auto hi = u16(at), lo = u16(at + 2);
    if (!hi || !lo) return std::nullopt;
    return static_cast<std::uint32_t>(*hi) << 16 | *lo;
  }
  std::size_t size() const { return data_.size(); }
  std::span<const std::uint8_t> sub(std::size_t at, std::size_t length) const {
    if (at > data_.size() || data_.size() - at < length) return {};
    return data_.subspan(at, length);
  }

 private:
  std::span<const std::uint8_t> data_;
};

constexpr std::uint32_t kCmapTag = 0x636D6170;  // "cmap"

// Inverts one format 4 subtable starting at `at`; false when it is damaged.
bool invert_format4(const BigEndianView& v, std::size_t at, TtwGlyphMap& out) {
  auto format = v.u16(at), length = v.u16(at + 2), seg_x2 = v.u16(at + 6);
  if (!format || !length || !seg_x2 || *format != 4) return false;
  const std::size_t seg_count = *seg_x2 / 2;
  if (seg_count == 0 || *seg_x2 % 2 != 0) return false;
  // The subtable's own length bounds every array; some fonts understate the
  // length of the last (glyph id) array, so the end of the data bounds it too.
  const std::size_t ends = at + 14;
  const std::size_t starts = ends + 2 * seg_count + 2;
  const std::size_t deltas = starts + 2 * seg_count;
  const std::size_t ranges = deltas + 2 * seg_count;
  const std::size_t arrays_end = ranges + 2 * seg_count;
  if (arrays_end > v.size()) return false;
  for (std::size_t i = 0; i < seg_count; ++i) {
    const std::uint16_t end = *v.u16(ends + 2 * i);
    const std::uint16_t start = *v.u16(starts + 2 * i);
    const std::uint16_t delta = *v.u16(deltas + 2 * i);
    const std::uint16_t range = *v.u16(ranges + 2 * i);
    if (end < start) continue;
    for (std::uint32_t c = start; c <= end && c < 0xFFFF; ++c) {
      std::uint16_t glyph = 0;
      if (range == 0) {
        glyph = static_cast<std::uint16_t>((c + delta) & 0xFFFF);
      } else {
        // The entry lies range bytes after this segment's idRangeOffset slot.
        const std::size_t entry = ranges + 2 * i + range + 2 * (c - start);
        auto id = v.u16(entry);
        if (!id) break;  // beyond the data: the rest of the segment is damaged
        if (*id == 0) continue;
        glyph = static_cast<std::uint16_t>((*id + delta) & 0xFFFF);
      }
      if (glyph == 0) continue;
      // Codes rise within a segment and segments are sorted, but keep the
      // lowest code explicitly: the first writer wins.
      auto [it, inserted] = out.try_emplace(glyph, static_cast<char16_t>(c));
      if (!inserted && static_cast<char16_t>(c) < it->second) it->second = static_cast<char16_t>(c);
    }
  }
  return true;
}

}  // namespace

TtwGlyphMap TtwcmapParser::InvertCmap(std::span<const std::uint8_t> cmap) {
  TtwGlyphMap out;
  BigEndianView v(cmap);
  auto count = v.u16(2);
  if (!count) return out;
  for (std::size_t r = 0; r < *count; ++r) {
    const std::size_t rec = 4 + 8 * r;
    auto platform = v.u16(rec), encoding = v.u16(rec + 2);
    auto offset = v.u32(rec + 4);
    if (!platform || !encoding || !offset) return out;
    if (*platform != 3 || (*encoding != 1 && *encoding != 0)) continue;
    if (!invert_format4(v, *offset, out)) out.clear();
    return out;  // the first Windows Unicode or symbol record decides
  }
  return out;
}

TtwGlyphMap TtwcmapParser::InvertFontFile(std::span<const std::uint8_t> font) {
  BigEndianView v(font);
  auto tables = v.u16(4);
  if (!tables) return {};
  for (std::size_t t = 0; t < *tables; ++t) {
    const std::size_t entry = 12 + 16 * t;
    auto tag = v.u32(entry), offset = v.u32(entry + 8), length = v.u32(entry + 12);
    if (!tag || !offset || !length) return {};
    if (*tag != kCmapTag) continue;
    auto table = v.sub(*offset, *length);
    if (table.empty()) return {};
    return InvertCmap(table);
  }
  return {};
}

TtwcmapParser::TtwcmapParser(std::filesystem::path folder, platform::fonts::FontCatalog* catalog)
    : FFolder(std::move(folder)), FCatalog(catalog) {}

TtwcmapParser::~TtwcmapParser() = default;

void TtwcmapParser::SelectFont(const platform::fonts::FontRequest& font) {
  platform::fonts::FontCatalog& catalog = FCatalog ? *FCatalog : platform::fonts::FontCatalog::system();
  try {
    FFont = catalog.create_font(font.normalized());
  } catch (const std::exception&) {
    FFont.reset();  // no font installed at all: nothing maps
  }
}

void TtwcmapParser::SelectFont(std::shared_ptr<const platform::fonts::Font> font) {
  FFont = std::move(font);
}

void TtwcmapParser::BuildMap() {
  if (!FFont) return;
  const auto& resolved = FFont->resolved();
  Key key{resolved.file.string(), resolved.face_index};
  if (FCache.count(key) != 0) return;
  TtwGlyphMap map;
  // Table 0 is the whole font; for a member of a collection it is the
  // member's own tables under a directory of their own.
  if (auto data = FFont->font_data(0)) map = InvertFontFile(*data);
  FCache.emplace(std::move(key), std::move(map));
}

const TtwGlyphMap& TtwcmapParser::CurrentMap() {
  if (!FFont) return FEmpty;
  BuildMap();
  const auto& resolved = FFont->resolved();
  auto it = FCache.find(Key{resolved.file.string(), resolved.face_index});
  return it == FCache.end() ? FEmpty : it->second;
}

std::u16string TtwcmapParser::Convert(std::u16string_view glyphs) {
  const TtwGlyphMap& map = CurrentMap();
  std::u16string out;
  out.reserve(glyphs.size());
  for (char16_t g : glyphs) {
    auto it = map.find(g);
    if (it == map.end()) return {};
    out.push_back(it->second);
  }
  return out;
}

std::vector<TtwGlyphRunPiece> TtwcmapParser::ConvertRuns(std::u16string_view glyphs) {
  const TtwGlyphMap& map = CurrentMap();
  std::vector<TtwGlyphRunPiece> pieces;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    auto it = map.find(glyphs[i]);
    const bool unmapped = it == map.end();
    if (pieces.empty() || pieces.back().IsGlyphs != unmapped) {
      pieces.push_back(TtwGlyphRunPiece{unmapped, i, {}});
    }
    pieces.back().Text.push_back(unmapped ? glyphs[i] : it->second);
  }
  return pieces;
}

}  // namespace qp::frontend

// Glyph indices back to characters: synthetic tables, damage, installed fonts.
#include "platform/fonts/reverse_cmap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_tag.hpp"

namespace qp::platform::fonts {
namespace {

// Builds "cmap" tables of format 4 subtables made of segments (start, end,
// delta, idRangeOffset 0, the closing 0xFFFF segment added) and format 12
// subtables made of groups (start, end, first glyph).
struct Seg {
  // Both ends are included; code c gives glyph (c + delta) mod 65536.
  std::uint16_t start, end, delta;
};
// Code c gives glyph + (c - start), so {0x1D400, 0x1D402, 7} covers glyphs 7, 8 and 9.
struct Group {
  std::uint32_t start, end, glyph;
};
struct Subtable {
  std::uint16_t platform, encoding;
  std::vector<std::uint8_t> bytes;
};

// High byte first, as in font files. The casts drop bits above the low 16, so callers pass values
// that fit.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

Subtable format4(std::vector<Seg> segs, std::uint16_t platform = 3, std::uint16_t encoding = 1) {
  // For the closing segment 0xFFFF + 1 wraps to glyph 0, so it maps nothing. It is part of n: one
  // given segment makes n = 2.
  segs.push_back({0xFFFF, 0xFFFF, 1});
  const std::size_t n = segs.size();
  std::vector<std::uint8_t> b;
  // Format, length, language, twice the segment count, then three search fields left at 0. The
  // length is 14 header bytes, 2 of padding and four 2-byte arrays: 16 + 8 * 2 = 32 for one given
  // segment.
  for (std::uint32_t v : {4u, static_cast<std::uint32_t>(16 + 8 * n), 0u, static_cast<std::uint32_t>(2 * n), 0u, 0u, 0u})
    put16(b, v);
  for (const auto& s : segs) put16(b, s.end);
  put16(b, 0);
  for (const auto& s : segs) put16(b, s.start);
  for (const auto& s : segs) put16(b, s.delta);
  for (std::size_t i = 0; i < n; ++i) put16(b, 0);
  return {platform, encoding, b};
}

Subtable format12(const std::vector<Group>& groups, std::uint16_t platform = 3, std::uint16_t encoding = 10) {
  std::vector<std::uint8_t> b;
  put16(b, 12);
  put16(b, 0);
  // 16 header bytes and 12 per group, so two groups give 40.
  put32(b, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  put32(b, 0);
  put32(b, static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) {
    put32(b, g.start);
    put32(b, g.end);
    put32(b, g.glyph);
  }
  return {platform, encoding, b};
}

std::vector<std::uint8_t> make_cmap(const std::vector<Subtable>& subtables) {
  std::vector<std::uint8_t> b;
  put16(b, 0);
  put16(b, static_cast<std::uint32_t>(subtables.size()));
  // Offsets count from the start of the table, past 4 header bytes and 8 per record. A lone
  // subtable thus starts at byte 12, which the damage tests below rely on.
  std::size_t at = 4 + 8 * subtables.size();
  for (const auto& s : subtables) {
    put16(b, s.platform);
    put16(b, s.encoding);
    put32(b, static_cast<std::uint32_t>(at));
    at += s.bytes.size();
  }
  for (const auto& s : subtables) b.insert(b.end(), s.bytes.begin(), s.bytes.end());
  return b;
}

// The subtraction may go below zero and wrap: glyph 3 for code 0x20 is 3 - 32 = -29, stored as
// 0xFFE3, and 0x20 + 0xFFE3 = 0x10003 wraps back to 3.
std::uint16_t delta_to(std::uint16_t glyph, std::uint16_t code) {
  return static_cast<std::uint16_t>(glyph - code);
}

TEST(ReverseCmap, LowestCodeWinsWhenCodesShareAGlyph) {
  // ';' (0x3B) and the Greek question mark (0x37E) both give glyph 30,
  // as do the space and the no-break space (glyph 3).
  const ReverseCmap map(make_cmap({format4({{0x20, 0x20, delta_to(3, 0x20)},
                                            {0x3B, 0x3B, delta_to(30, 0x3B)},
                                            {0xA0, 0xA0, delta_to(3, 0xA0)},
                                            {0x37E, 0x37E, delta_to(30, 0x37E)}})}));
  // The size counts glyphs, not codes: four codes leave two entries. A glyph without a character
  // answers 0.
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.character(30), U';');
  EXPECT_EQ(map.character(3), U' ');
  EXPECT_EQ(map.character(4), 0u);
}

TEST(ReverseCmap, Format12ReachesBeyondTheBasicPlaneAndJoinsFormat4) {
  // Glyph 7 is reached from 'A' (format 4) and U+1D400 (format 12): 'A' wins.
  // Glyphs 8 and 9 only from format 12.
  const ReverseCmap map(make_cmap({format4({{0x41, 0x41, delta_to(7, 0x41)}}, 3, 1),
                                   format12({{0x41, 0x41, 7}, {0x1D400, 0x1D402, 7}})}));
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.character(7), U'A');
  EXPECT_EQ(map.character(8), U'\U0001D401');
  EXPECT_EQ(map.character(9), U'\U0001D402');
}

// 0xF020 to 0xF0FF are 0xE0 codes, hence glyphs 3 to 3 + 0xDF. In the second table the symbol
// record comes first, so the encoding decides and not the order; size 1 shows that none of its
// other glyphs are added either.
TEST(ReverseCmap, SymbolEncodingCountsOnlyWithoutAUnicodeTable) {
  const auto symbol = format4({{0xF020, 0xF0FF, delta_to(3, 0xF020)}}, 3, 0);
  const ReverseCmap alone(make_cmap({symbol}));
  EXPECT_EQ(alone.size(), 0xE0u);
  EXPECT_EQ(alone.character(3), char32_t{0xF020});
  EXPECT_EQ(alone.character(3 + 0xDF), char32_t{0xF0FF});
  const ReverseCmap with_unicode(make_cmap({symbol, format4({{0x41, 0x41, delta_to(3, 0x41)}})}));
  EXPECT_EQ(with_unicode.size(), 1u);
  EXPECT_EQ(with_unicode.character(3), U'A');
}

TEST(ReverseCmap, UnicodePlatformCountsAndOthersDoNot) {
  EXPECT_EQ(ReverseCmap(make_cmap({format4({{0x41, 0x41, 5}}, 0, 3)})).character(0x46), U'A');
  EXPECT_TRUE(ReverseCmap(make_cmap({format4({{0x41, 0x41, 5}}, 1, 0)})).empty());
}

// Glyph 5 is reached from 0xD800 alone and so must stay unmapped. Glyph 6 is reached from 0xD801
// and 'C', and keeps 'C'.
TEST(ReverseCmap, SurrogatesAndGlyphZeroAreNeverMapped) {
  const ReverseCmap map(make_cmap({format4({{0xD800, 0xD801, delta_to(5, 0xD800)},
                                            {0x42, 0x42, delta_to(0, 0x42)},
                                            {0x43, 0x43, delta_to(6, 0x43)}})}));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.character(5), 0u);
  EXPECT_EQ(map.character(6), U'C');
}

TEST(ReverseCmap, DamagedTablesGiveNoMapping) {
  // 44 bytes: header at 0, record at 4, subtable at 12. So b[5] belongs to the platform, b[10] to
  // the offset, b[13] to the format, and b[18] and b[19] hold twice the segment count. A cut at 30
  // ends just after the two end codes.
  const auto good = make_cmap({format4({{0x41, 0x5A, 10}})});
  // Without this check the empty results below could come from a bad starting table instead of the
  // damage.
  ASSERT_FALSE(ReverseCmap(good).empty());
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut in the record list", [](auto& b) { b.resize(7); }},
      {"cut in the subtable", [](auto& b) { b.resize(30); }},
      {"offset past the end", [](auto& b) { b[10] = 0x7F; }},
      {"not format 4", [](auto& b) { b[13] = 6; }},
      {"odd segment count", [](auto& b) { b[19] = 3; }},
      {"no segments", [](auto& b) { b[19] = 0; }},
      {"huge segment count", [](auto& b) { b[18] = 0xFF; b[19] = 0xFE; }},
      {"no Unicode or symbol record", [](auto& b) { b[5] = 1; }},
  };
  for (const auto& c : cases) {
    auto b = good;
    c.damage(b);
    EXPECT_TRUE(ReverseCmap(b).empty()) << c.name;
  }
}

TEST(ReverseCmap, RangeOffsetsOutsideTheDataStopTheSegment) {
  auto b = make_cmap({format4({{0x41, 0x5A, 0}})});
  // idRangeOffset of the first segment (after end, pad, start, delta arrays).
  const std::size_t seg_count = 2, ranges = 12 + 14 + 2 * seg_count + 2 + 4 * seg_count;
  // ranges is 12 + 14 + 4 + 2 + 8 = 40. A nonzero range offset counts from its own field, so
  // 0x7FFE leads to byte 40 + 32766 = 32806 of a 44-byte table. Left at 0, the segment would map
  // 'A' to glyph 0x41.
  b[ranges] = 0x7F;
  b[ranges + 1] = 0xFE;
  EXPECT_TRUE(ReverseCmap(b).empty());
}

TEST(ReverseCmap, GroupsOutsideTheDataEndTheSubtable) {
  auto b = make_cmap({format12({{0x10000, 0x10001, 4}, {0x10010, 0x10010, 9}})});
  b.resize(b.size() - 1);  // the second group is cut
  const ReverseCmap map(b);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.character(5), U'\U00010001');
  EXPECT_EQ(map.character(9), 0u);
}

// 4000 groups of 0x110000 codes are about 4.5 billion steps if all are walked. Each glyph is its
// code + 1, so glyph 0x42 comes from 0x41. Code 0 would give glyph 1 but is not in the expected
// size, since 0 is the answer for no character.
TEST(ReverseCmap, HugeOverlappingGroupsAreBounded) {
  // Groups over all of Unicode, again and again: the reading stops early.
  const ReverseCmap map(make_cmap({format12(std::vector<Group>(4000, Group{0, 0x10FFFF, 1}))}));
  EXPECT_EQ(map.character(0x42), U'A');
  // Codes 1 to 0xFFFE reach glyphs 2 to 0xFFFF; the surrogates map nothing.
  EXPECT_EQ(map.size(), 0xFFFEu - 0x800u);
}

std::shared_ptr<const Font> font_of(const std::string& face) {
  FontRequest r;
  r.face_name = face;
  r.height = -32;
  return FontCatalog::system().create_font(r.normalized());
}

TEST(ReverseCmap, MutatedTablesNeverCrash) {
  for (const char* face : {"Liberation Sans", "DejaVu Sans"}) {
    auto data = font_of(face)->font_data(font_tag("cmap"));
    ASSERT_TRUE(data) << face;
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
      // Each round damages a fresh copy, so damage does not pile up, and the fixed seed makes a
      // failing round repeatable. Nothing is checked about the result; the test passes if the
      // constructor returns.
      std::vector<std::uint8_t> b = *data;
      for (int k = 0; k < 64; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
      if (round % 4 == 0) b.resize(rng() % b.size());
      (void)ReverseCmap(b);
    }
  }
}

// A character comes back only if it is the lowest code of its glyph, so the text must not hold a
// higher twin, such as a no-break space that shares the glyph of the space.
TEST(ReverseCmap, InstalledFontsGiveTheirCharactersBack) {
  // U+10300 is in DejaVu Sans's format 12 subtable only.
  const std::u32string text = U"a;b\u00B7c d-e Hello, World! 0123\U00010300";
  for (const char* face : {"Liberation Sans", "DejaVu Sans"}) {
    SCOPED_TRACE(face);
    auto font = font_of(face);
    ASSERT_EQ(font->resolved().family, face);
    ReverseCmapCache cache;
    const auto map = cache.of(*font);
    for (char32_t c : text) {
      const std::uint16_t g = font->glyph_index(c);
      if (g == 0) {
        EXPECT_EQ(c, U'\U00010300');  // only DejaVu Sans has it
        continue;
      }
      EXPECT_EQ(map->character(g), c) << std::hex << static_cast<std::uint32_t>(c);
    }
  }
}

TEST(ReverseCmapCache, OneTablePerFontFile) {
  auto regular = font_of("Liberation Sans");
  FontRequest bold_request;
  bold_request.face_name = "Liberation Sans";
  bold_request.height = -20;
  bold_request.weight = 700;
  auto bold = FontCatalog::system().create_font(bold_request.normalized());
  auto small = FontCatalog::system().create_font([] {
    FontRequest r;
    r.face_name = "Liberation Sans";
    r.height = -8;
    return r.normalized();
  }());
  // The counts below mean something only if bold really comes from another file.
  ASSERT_NE(regular->resolved().file, bold->resolved().file);
  ReverseCmapCache cache;
  const auto first = cache.of(*regular);
  // These compare the handles, so the cache must return the same table object and not an equal
  // copy.
  EXPECT_EQ(cache.of(*small), first);  // another size of the same file
  EXPECT_NE(cache.of(*bold), first);
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace qp::platform::fonts

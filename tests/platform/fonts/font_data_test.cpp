/*
 * Checks raw table access, glyph mapping and charset reporting of the font service against the
 * file that the catalogue chose. A face name goes through font_named to the system catalogue, and
 * SfntReader then opens the file named in the resolved face, so the expected values come from a
 * separate reading of the same bytes. This keeps the comparisons true for whatever file a name
 * resolves to. Only the tests that name particular characters or charsets as present or absent
 * depend on which font is installed.
 */
#include <gtest/gtest.h>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_tag.hpp"
#include "tests/platform/fonts/sfnt_reader.hpp"

namespace qp::platform::fonts {
namespace {

using qp::test::fonts::SfntReader;

// The negative height asks for an em of 20 pixels, as in GDI. The size has no bearing on table
// bytes, glyph numbers or charsets.
std::shared_ptr<const Font> font_named(const char* face) {
  FontRequest r;
  r.face_name = face;
  r.height = -20;
  return FontCatalog::system().create_font(r);
}

TEST(FontData, TablesAreTheStoredBytes) {
  for (const char* face : {"Arial", "Courier New", "DejaVu Sans"}) {
    const auto font = font_named(face);
    const SfntReader t(font->resolved().file);
    for (const char* tag : {"cmap", "head", "OS/2", "hmtx", "glyf", "name", "post"}) {
      const auto data = font->font_data(font_tag_value(tag));
      ASSERT_TRUE(data.has_value()) << face << " " << tag;
      EXPECT_EQ(*data, t.table(tag)) << face << " " << tag;
    }
    // Tag 0 asks for the whole file instead of one table. The comparison covers all bytes of the
    // file, and the last check confirms that the face does not sit in a collection.
    const auto whole = font->font_data(0);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, t.bytes());
    EXPECT_FALSE(font->is_collection_member());
  }
}

TEST(FontData, MissingTableAndCollectionTagFailLikeGdi) {
  const auto font = font_named("Arial");
  EXPECT_FALSE(font->font_data(font_tag("ZZZZ")).has_value());
  // Arial resolves to a stand-alone file, so asking for the collection fails like asking for an
  // absent table.
  EXPECT_FALSE(font->font_data(kCollectionTag).has_value());
  std::uint8_t buffer[4] = {};
  // An empty buffer normally means a size query. For an absent table it gives the error value too,
  // not a size of 0.
  EXPECT_EQ(font->get_font_data(font_tag("ZZZZ"), 0, {}), kGdiError);
  EXPECT_EQ(font->get_font_data(font_tag("ZZZZ"), 0, buffer), kGdiError);
}

TEST(FontData, GetFontDataSizeQueryOffsetsAndShortBuffers) {
  const auto font = font_named("Arial");
  const SfntReader t(font->resolved().file);
  const auto cmap = t.table("cmap");
  const std::uint32_t tag = font_tag("cmap");
  EXPECT_EQ(font->get_font_data(tag, 0, {}), cmap.size());
  // With an offset, the size query gives what is left after it, not the table's full size.
  EXPECT_EQ(font->get_font_data(tag, 10, {}), cmap.size() - 10);
  std::vector<std::uint8_t> part(8);
  // A short buffer limits the copy: 8 bytes from offset 4 are bytes 4 to 11 of the table.
  EXPECT_EQ(font->get_font_data(tag, 4, part), 8U);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), cmap.begin() + 4));
  // The buffer is 100 bytes too long and filled with 0xAA, so the first byte behind the table
  // shows whether the copy went past the table's end.
  std::vector<std::uint8_t> big(cmap.size() + 100, 0xAA);
  EXPECT_EQ(font->get_font_data(tag, 0, big), cmap.size());
  EXPECT_EQ(big[cmap.size()], 0xAA);
  // An offset equal to the size is still valid and leaves 0 bytes. One byte further is an error.
  EXPECT_EQ(font->get_font_data(tag, static_cast<std::uint32_t>(cmap.size()), {}), 0U);
  EXPECT_EQ(font->get_font_data(tag, static_cast<std::uint32_t>(cmap.size() + 1), part), kGdiError);
  EXPECT_EQ(font->get_font_data(0, 0, {}), t.bytes().size());
}

TEST(FontGlyphs, IndicesMatchTheCmapTable) {
  const auto font = font_named("Arial");
  const SfntReader t(font->resolved().file);
  for (char32_t c : {U'A', U'z', U' ', U'\u00e9', U'\u20ac', U'\u0416', U'\u03a9'}) {
    EXPECT_EQ(font->glyph_index(c), t.glyph_of(c)) << static_cast<std::uint32_t>(c);
    // Needed beside the comparison above, which would also pass if both sides found no glyph and
    // gave 0.
    EXPECT_NE(font->glyph_index(c), 0);
  }
  EXPECT_EQ(font->glyph_index(U'\u4E2D'), 0);
  EXPECT_EQ(font->glyph_index(char32_t{0x10FFFF}), 0);

  // Five UTF-16 units: two letters, a Han character and a surrogate pair. The result has one entry
  // per unit, so the pair takes two entries, both missing.
  const std::u16string text = u"Aa\u4E2D\xD83D\xDE00";
  const auto plain = font->glyph_indices(text);
  const auto marked = font->glyph_indices(text, kGgiMarkNonexistingGlyphs);
  ASSERT_EQ(plain.size(), 5U);
  EXPECT_EQ(plain[0], t.glyph_of(U'A'));
  EXPECT_EQ(plain[1], t.glyph_of(U'a'));
  EXPECT_EQ((std::vector<std::uint16_t>{plain[2], plain[3], plain[4]}), (std::vector<std::uint16_t>{0, 0, 0}));
  // The flag changes only the entries without a glyph, from 0 to 0xFFFF. Found glyphs keep their
  // numbers.
  EXPECT_EQ(marked[0], plain[0]);
  EXPECT_EQ((std::vector<std::uint16_t>{marked[2], marked[3], marked[4]}),
            (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
}

struct CharsetBit {
  int bit;
  std::uint8_t charset;
};

TEST(FontCharsets, FollowTheCodePageRangeBits) {
  const CharsetBit bits[] = {{0, kAnsiCharset},    {1, kEastEuropeCharset}, {2, kRussianCharset},
                             {3, kGreekCharset},   {4, kTurkishCharset},    {5, kHebrewCharset},
                             {6, kArabicCharset},  {7, kBalticCharset},     {8, kVietnameseCharset},
                             {16, kThaiCharset},   {17, kShiftJisCharset},  {18, kGb2312Charset},
                             {19, kHangulCharset}, {20, kChineseBig5Charset}};
  for (const char* face : {"Arial", "Times New Roman", "DejaVu Sans", "DejaVu Serif"}) {
    const auto font = font_named(face);
    const SfntReader t(font->resolved().file);
    // Offset 78 of OS/2 holds the first code page range word. If its bit 2 is set, for example,
    // the face must support kRussianCharset, and if it is clear, it must not.
    const std::uint32_t range1 = t.u32("OS/2", 78);
    for (const CharsetBit& b : bits)
      EXPECT_EQ(font->supports_charset(b.charset), ((range1 >> b.bit) & 1U) != 0)
          << face << " bit " << b.bit;
    EXPECT_EQ(font->charsets().front(), kAnsiCharset);
  }
  const auto sans = font_named("Arial");
  for (std::uint8_t c : {kAnsiCharset, kEastEuropeCharset, kRussianCharset, kGreekCharset,
                         kTurkishCharset, kBalticCharset})
    EXPECT_TRUE(sans->supports_charset(c)) << int{c};
  EXPECT_FALSE(sans->supports_charset(kShiftJisCharset));
  EXPECT_FALSE(sans->supports_charset(kSymbolCharset));
}

TEST(FontCharsets, RequestedCharsetIsReportedWhenSupported) {
  FontRequest r;
  r.face_name = "Arial";
  for (std::uint8_t c : {kRussianCharset, kGreekCharset, kEastEuropeCharset}) {
    // Only the charset changes between rounds, so a catalogue that ignored it when looking up an
    // earlier font would report the wrong one here.
    r.charset = c;
    EXPECT_EQ(FontCatalog::system().create_font(r)->text_metrics().tmCharSet, c);
  }
  r.charset = kDefaultCharset;
  EXPECT_EQ(FontCatalog::system().create_font(r)->text_metrics().tmCharSet, kAnsiCharset);
  // No Japanese face installed: the face stays and reports what it has.
  r.charset = kShiftJisCharset;
  const auto font = FontCatalog::system().create_font(r);
  if (!font->supports_charset(kShiftJisCharset)) {
    EXPECT_EQ(font->text_metrics().tmCharSet, kAnsiCharset);
  }
}

}  // namespace
}  // namespace qp::platform::fonts

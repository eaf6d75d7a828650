// The subsetter's output read back with FreeType: the used glyphs (and the
// components of composite glyphs) keep their outlines and advances, the
// others are empty, and the checksums are those the TrueType format asks.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/twExtMemStream.hpp"
#include "pdf/twPDFFontProgram.hpp"
#include "pdf/twPDFTrueTypeSubset.hpp"
#include "platform/fonts/font_tag.hpp"
#include "tests/support/tempdir.hpp"

namespace qp {
namespace {

using platform::fonts::font_tag;

// Closing an FT_Library also destroys the faces still open in it, so this object must outlive each
// FtFace made from it. The tests declare it first and rely on locals being destroyed in reverse
// order.
struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() { FT_Init_FreeType(&lib); }
  ~FtLibrary() { FT_Done_FreeType(lib); }
};

struct FtFace {
  FT_Face face = nullptr;
  // FreeType reads from the caller's buffer for as long as the face is open and makes no copy, so
  // `data` must stay alive and unresized until the destructor has run. The error code is not
  // looked at: when the data cannot be opened, `face` stays null, which is what the tests assert
  // on.
  FtFace(FT_Library lib, const std::vector<std::uint8_t>& data) {
    FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face);
  }
  ~FtFace() {
    if (face) FT_Done_Face(face);
  }
};

struct GlyphShape {
  long advance = 0;
  int points = 0;
  bool composite = false;
};

// Two loads are needed. With FT_LOAD_NO_RECURSE a composite glyph is reported as such, while the
// plain load resolves its components into one outline, whose points are then counted. Both work in
// font units, so values from two faces compare exactly. A glyph that does not load gives an
// all-zero shape.
GlyphShape Shape(FT_Face face, unsigned glyph) {
  GlyphShape s;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0) return s;
  s.advance = face->glyph->metrics.horiAdvance;
  s.composite = face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) s.points = face->glyph->outline.n_points;
  return s;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
  const std::string s = test::read_file(p);
  return {s.begin(), s.end()};
}

// A new sfnt from the tables of `font` minus those in `drop`.
std::vector<std::uint8_t> WithoutTables(const TtwFontProgram& font, std::set<std::string> drop) {
  // The map sorts by numeric tag, which gives the ascending directory order an sfnt needs. The
  // bytes are copied, so the result does not depend on `font`.
  std::map<std::uint32_t, std::vector<std::uint8_t>> tables;
  for (const auto& [tag, e] : font.Tables()) {
    if (drop.count(platform::fonts::font_tag_text(tag))) continue;
    const auto b = font.Data().subspan(e.offset, e.length);
    tables[tag] = {b.begin(), b.end()};
  }
  TtwExtMemStream out;
  out.WriteUInt32BE(0x00010000U);
  out.WriteUInt16BE(static_cast<std::uint16_t>(tables.size()));
  out.WriteUInt16BE(0);
  out.WriteUInt16BE(0);
  out.WriteUInt16BE(0);
  // Table data starts after the 12-byte header and 16 bytes for each directory entry: with 6
  // tables the first one lies at 12 + 96 = 108.
  std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const auto& [tag, b] : tables) {
    out.WriteUInt32BE(tag);
    out.WriteUInt32BE(twFontChecksum(b));
    out.WriteUInt32BE(offset);
    out.WriteUInt32BE(static_cast<std::uint32_t>(b.size()));
    // Rounds up to the next multiple of four, as PadTo4 does when the data is written below, so a
    // 54-byte table moves the next offset by 56. The directory itself records the unpadded 54.
    offset += (static_cast<std::uint32_t>(b.size()) + 3U) & ~3U;
  }
  for (const auto& [tag, b] : tables) {
    out.WriteBytes(b);
    out.PadTo4();
  }
  return {out.Bytes().begin(), out.Bytes().end()};
}

const char* const kFaces[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

class SubsetFaces : public testing::TestWithParam<const char*> {};

TEST_P(SubsetFaces, UsedGlyphsKeepOutlinesAndAdvancesOthersAreEmpty) {
  if (!std::filesystem::exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  FtLibrary ft;
  const auto source_bytes = ReadBytes(GetParam());
  FtFace source(ft.lib, source_bytes);
  ASSERT_NE(source.face, nullptr);
  const TtwFontProgram program(source_bytes);

  std::set<std::uint16_t> used;
  // FT_Get_Char_Index gives 0 for a character the face lacks. Those are left out, so `used` never
  // holds glyph 0, which the size check further down relies on.
  for (char32_t c : std::u32string(U"Hello Ééàçñ ÅÖ Ωπ"))
    if (auto g = FT_Get_Char_Index(source.face, c)) used.insert(static_cast<std::uint16_t>(g));
  const TtwTrueTypeSubset subset = twSubsetTrueType(program, used);
  EXPECT_LT(subset.Data.size(), source_bytes.size());

  FtFace loaded(ft.lib, subset.Data);
  ASSERT_NE(loaded.face, nullptr) << "FreeType does not load the subset";
  // Glyphs keep their numbers in the subset, and the unused ones stay as empty entries. That is
  // why one index can be looked up in both faces below.
  EXPECT_EQ(loaded.face->num_glyphs, source.face->num_glyphs);

  bool any_composite = false;
  // Walks the set the subsetter reports rather than `used`, so the components it added are
  // compared too.
  for (std::uint16_t g : subset.Glyphs) {
    const GlyphShape a = Shape(source.face, g), b = Shape(loaded.face, g);
    EXPECT_EQ(b.advance, a.advance) << "glyph " << g;
    EXPECT_EQ(b.points, a.points) << "glyph " << g;
    any_composite = any_composite || a.composite;
  }
  for (std::uint16_t g : used) EXPECT_TRUE(subset.Glyphs.count(g)) << "glyph " << g;
  // Every face here builds accented letters from components, which came along.
  EXPECT_TRUE(any_composite);
  // The 1 stands for glyph 0, which the subsetter adds by itself. Whatever goes beyond that must
  // be components.
  EXPECT_GT(subset.Glyphs.size(), used.size() + 1);

  for (char32_t c : std::u32string(U"ZQXkw")) {
    const auto g = FT_Get_Char_Index(source.face, c);
    // A letter outside the text may still be kept, for instance as a component, and then it is
    // rightly not empty.
    if (subset.Glyphs.count(static_cast<std::uint16_t>(g))) continue;
    EXPECT_EQ(Shape(loaded.face, g).points, 0) << "unused glyph " << g << " kept";
    EXPECT_EQ(Shape(loaded.face, g).advance, Shape(source.face, g).advance);
  }

  // Checksums: every table's, and the whole font's through checkSumAdjustment.
  const TtwFontProgram reread(subset.Data);
  for (const auto& [tag, e] : reread.Tables()) {
    std::vector<std::uint8_t> table(subset.Data.begin() + e.offset, subset.Data.begin() + e.offset + e.length);
    // Bytes 8 to 11 of head hold checkSumAdjustment, which depends on the sum of the finished
    // file. The directory checksum of head is therefore taken with these four bytes as zero.
    if (tag == font_tag("head")) std::fill(table.begin() + 8, table.begin() + 12, 0);
    EXPECT_EQ(twFontChecksum(table), e.checksum) << platform::fonts::font_tag_text(tag);
    EXPECT_EQ(e.offset % 4, 0U);
  }
  EXPECT_EQ(twFontChecksum(subset.Data), 0xB1B0AFBAU);
  // loca has one entry more than there are glyphs.
  const std::size_t entry = reread.LongLoca() ? 4 : 2;
  // The extra entry marks where the last glyph ends. With 100 glyphs the table takes 202 bytes in
  // the short form and 404 in the long one.
  EXPECT_EQ(reread.Table("loca").size(), entry * (std::size_t{reread.GlyphCount()} + 1));
}

// Each path becomes a test of its own, so a face that is not installed skips only its own run.
INSTANTIATE_TEST_SUITE_P(Installed, SubsetFaces, testing::ValuesIn(kFaces));

// Not every font has all ten tables the subset keeps: a font without the
// optional ones (cmap, cvt , fpgm, prep) is subset with those it has.
TEST(SubsetTables, OptionalTablesMayBeMissing) {
  const auto path = std::filesystem::path(kFaces[0]);
  if (!std::filesystem::exists(path)) GTEST_SKIP();
  const TtwFontProgram full(ReadBytes(path));
  const TtwFontProgram bare(WithoutTables(full, {"cvt ", "fpgm", "prep", "cmap"}));
  // Without cmap no character can be looked up, so the glyphs are given directly by index.
  const TtwTrueTypeSubset subset = twSubsetTrueType(bare, {36, 37});
  FtLibrary ft;
  FtFace loaded(ft.lib, subset.Data);
  ASSERT_NE(loaded.face, nullptr);
  const TtwFontProgram reread(subset.Data);
  EXPECT_FALSE(reread.HasTable("fpgm"));
  EXPECT_FALSE(reread.HasTable("cmap"));
  EXPECT_TRUE(reread.HasTable("glyf"));
  EXPECT_EQ(twFontChecksum(subset.Data), 0xB1B0AFBAU);
}

TEST(SubsetTables, GlyphsBeyondTheGlyphCountAreIgnored) {
  const auto path = std::filesystem::path(kFaces[0]);
  if (!std::filesystem::exists(path)) GTEST_SKIP();
  const TtwFontProgram font(ReadBytes(path));
  // Valid indexes end at GlyphCount() - 1, so the count itself is the first one out of range, and
  // 0xFFFF is the largest a 16-bit index can hold. Only glyph 0 is left in the result.
  const auto subset = twSubsetTrueType(font, {static_cast<std::uint16_t>(font.GlyphCount()), 0xFFFF});
  EXPECT_EQ(subset.Glyphs, std::set<std::uint16_t>{0});
}

struct BadFont {
  const char* what;
  std::vector<std::uint8_t> bytes;
};

std::vector<BadFont> BadFonts() {
  // Each case fails at a different point. The PDF header is padded to 12 bytes, so its length
  // alone does not rule it out. The count 0x03E8 announces 1000 directory entries, 16000 bytes,
  // where the data ends right after the header.
  std::vector<BadFont> cases = {
      {"empty", {}},
      {"too short", {0, 1, 0, 0, 0}},
      {"not an sfnt", {'%', 'P', 'D', 'F', '-', '1', '.', '4', 0, 0, 0, 0}},
      {"table count beyond the data", {0, 1, 0, 0, 0x03, 0xE8, 0, 0, 0, 0, 0, 0}},
  };
  // A directory entry pointing beyond the end.
  std::vector<std::uint8_t> far = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 'h', 'e', 'a', 'd',
                                   0, 0, 0, 0, 0x7F, 0, 0, 0, 0, 0, 0, 54};
  cases.push_back({"table beyond the end", far});
  const auto path = std::filesystem::path(kFaces[0]);
  if (std::filesystem::exists(path)) {
    auto truncated = ReadBytes(path);
    // The directory sits at the front and survives the cut, but it still lists tables from the
    // lost half.
    truncated.resize(truncated.size() / 2);
    cases.push_back({"truncated font", truncated});
  }
  return cases;
}

TEST(SubsetBadInput, DamagedFontsRaiseAClearError) {
  for (const BadFont& c : BadFonts()) {
    SCOPED_TRACE(c.what);
    // Either the constructor or the subsetter may be the one to notice the damage, so both are
    // inside the try. An exception of another type is not caught here and fails the test.
    try {
      const TtwFontProgram font(c.bytes);
      (void)twSubsetTrueType(font, {1, 2, 3});
      ADD_FAILURE() << "accepted";
    } catch (const EPDFFontError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

TEST(SubsetBadInput, CFFOutlinesCannotBeSubset) {
  const std::filesystem::path otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (!std::filesystem::exists(otf)) GTEST_SKIP();
  const TtwFontProgram font(ReadBytes(otf));
  EXPECT_TRUE(font.HasCFFOutlines());
  EXPECT_FALSE(font.HasTrueTypeOutlines());
  // The font parses without error, and only the request for a subset is refused.
  EXPECT_THROW(twSubsetTrueType(font, {1}), EPDFFontError);
}

}  // namespace
}  // namespace qp

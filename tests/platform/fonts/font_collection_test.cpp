// Collections (.ttc) are handled by member index; none is installed, so the
// test builds one from two installed fonts.
#include <gtest/gtest.h>

#include <thread>

#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_error.hpp"
#include "platform/fonts/font_tag.hpp"
#include "platform/fonts/freetype_handles.hpp"
#include "platform/fonts/sfnt_face.hpp"
#include "tests/platform/fonts/sfnt_reader.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::platform::fonts {
namespace {

using qp::test::fonts::SfntReader;

// Writes v over four existing bytes, highest byte first as font files require. The string must
// already reach at + 4, since nothing is grown here.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A collection of the given single fonts: header, then per member its
// directory followed by its tables, offsets from the collection's start.
std::string make_collection(const std::vector<const SfntReader*>& fonts) {
  // The header takes 12 bytes plus a 4-byte offset per member. With two fonts the first directory
  // therefore starts at 20.
  std::string out(12 + 4 * fonts.size(), '\0');
  out.replace(0, 4, "ttcf");
  put32(out, 4, 0x00010000);
  put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t k = 0; k < fonts.size(); ++k) {
    const auto& b = fonts[k]->bytes();
    // The font's table count is a big-endian 16-bit number at bytes 4 and 5.
    const std::size_t n = (b[4] << 8) | b[5];
    const std::size_t dir = out.size();
    put32(out, 12 + 4 * k, static_cast<std::uint32_t>(dir));
    // The directory is copied with its old offsets, which the loop below then replaces one by one.
    // It is a multiple of four bytes long, so the tables after it start aligned.
    out.append(reinterpret_cast<const char*>(b.data()), 12 + 16 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = 12 + 16 * i;
      // Each 16-byte entry holds its table's offset at byte 8 and its length at byte 12. The first
      // byte is widened before the shift by 24, which could overflow a signed int.
      const std::uint32_t off = (std::uint32_t{b[e + 8]} << 24) | (b[e + 9] << 16) | (b[e + 10] << 8) | b[e + 11];
      const std::uint32_t len = (std::uint32_t{b[e + 12]} << 24) | (b[e + 13] << 16) | (b[e + 14] << 8) | b[e + 15];
      // This must come before the append, while the size of out is still the place where the table
      // will start.
      put32(out, dir + e + 8, static_cast<std::uint32_t>(out.size()));
      out.append(reinterpret_cast<const char*>(b.data()) + off, len);
      // Pads with zeros to the next multiple of four, so a size of 21 becomes 24. The length in
      // the directory entry stays unpadded.
      out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
    }
  }
  return out;
}

// Returns the file the system catalog picks for a face name. That may be a substitute: the test
// below expects "Arial" to lead to Liberation Sans.
std::filesystem::path installed(const char* face) {
  FontRequest r;
  r.face_name = face;
  return FontCatalog::system().create_font(r)->resolved().file;
}

TEST(FontCollection, MemberTablesWholeCollectionAndStandaloneMember) {
  const SfntReader sans(installed("Arial"));
  const SfntReader mono(installed("Courier New"));
  qp::test::TempDir dir;
  const auto ttc = dir / "pair.ttc";
  const std::string bytes = make_collection({&sans, &mono});
  qp::test::write_file(ttc, bytes);

  auto library = std::make_shared<FreeTypeLibrary>();
  for (long index : {0L, 1L}) {
    const SfntReader& member = index == 0 ? sans : mono;
    auto face = std::make_shared<const SfntFace>(library, ttc, index);
    ASSERT_TRUE(face->is_collection());
    ResolvedFace resolved;
    resolved.file = ttc;
    resolved.face_index = static_cast<int>(index);
    FontRequest r;
    // A negative height sets the em size, here 100, so the expected ascent is the member's own
    // value scaled by 100 over its units per em.
    r.height = -100;
    const Font font(r.normalized(), resolved, face);
    EXPECT_TRUE(font.is_collection_member());
    EXPECT_EQ(font.outline_metrics().otmpFamilyName, index == 0 ? "Liberation Sans" : "Liberation Mono");
    EXPECT_EQ(font.text_metrics().tmAscent,
              qp::test::fonts::scaled(member.u16("OS/2", 74), 100, member.units_per_em()));
    EXPECT_EQ(*font.font_data(font_tag("cmap")), member.table("cmap"));
    // The collection tag asks for the whole file, whichever member the font is, so both passes
    // expect the same bytes.
    const auto whole = font.font_data(kCollectionTag);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(std::string(whole->begin(), whole->end()), bytes);

    // Table 0: a font of its own, readable from offset 0 by a plain reader.
    const auto standalone = font.font_data(0);
    ASSERT_TRUE(standalone.has_value());
    const auto out = dir / ("member" + std::to_string(index) + ".ttf");
    qp::test::write_file(out, std::string(standalone->begin(), standalone->end()));
    const SfntReader alone(out);
    for (const char* tag : {"cmap", "glyf", "loca", "hmtx", "OS/2", "name", "post", "maxp"})
      EXPECT_EQ(alone.table(tag), member.table(tag)) << tag;
    // Everything except the checksum adjustment in 'head' is unchanged.
    auto head_a = alone.table("head"), head_b = member.table("head");
    // The sizes must match before the comparison. The adjustment depends on the whole file, and
    // table offsets differ in the standalone font, so bytes 8 to 11 are blanked on both sides.
    ASSERT_EQ(head_a.size(), head_b.size());
    std::fill(head_a.begin() + 8, head_a.begin() + 12, 0);
    std::fill(head_b.begin() + 8, head_b.begin() + 12, 0);
    EXPECT_EQ(head_a, head_b);
    // Whole-font checksum is the magic number once adjusted.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < standalone->size(); i += 4) {
      std::uint32_t w = 0;
      // Bytes past the end count as zero, which completes a last word of fewer than four bytes.
      // The sum is meant to wrap at 32 bits.
      for (std::size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < standalone->size() ? (*standalone)[i + k] : 0U);
      sum += w;
    }
    EXPECT_EQ(sum, 0xB1B0AFBAU);
  }
  // Member numbers start at 0, so with two members 2 is the first index out of range.
  EXPECT_THROW(SfntFace(library, ttc, 2), FontError);
}

TEST(FontCollection, DamagedFilesAreRejectedWithFontError) {
  qp::test::TempDir dir;
  auto library = std::make_shared<FreeTypeLibrary>();
  const SfntReader sans(installed("Arial"));
  const std::string good(sans.bytes().begin(), sans.bytes().end());
  // The inputs are an empty file, a collection header that claims five members and then ends, a
  // font cut off after 200 bytes, and a block of 0xFF. The explicit length of 12 keeps the NUL
  // bytes in the header.
  for (const std::string& bytes : {std::string(), std::string("ttcf\0\1\0\0\0\0\0\5", 12),
                                   good.substr(0, 200), std::string(1000, '\xff')}) {
    const auto p = dir / "bad.ttf";
    qp::test::write_file(p, bytes);
    EXPECT_THROW(SfntFace(library, p, 0), FontError);
  }
  EXPECT_THROW(SfntFace(library, dir / "missing.ttf", 0), FontError);
}

TEST(FontCatalogThreads, ConcurrentLookupsAndMeasurementsAgree) {
  auto catalog = make_fontconfig_catalog();
  // Each thread stores into its own element, and the vector is not resized while they run, so no
  // lock is needed.
  std::vector<std::int32_t> results(8, -1);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    // t is captured by value because the loop changes it while the threads run; the catalog and
    // results are shared by reference.
    threads.emplace_back([&, t] {
      std::int32_t total = 0;
      for (int i = 0; i < 50; ++i) {
        FontRequest r;
        r.face_name = (i % 2) ? "Arial" : "Times New Roman";
        // Two faces and five heights, -10 to -14, make ten different requests, each repeated five
        // times in the 50 rounds.
        r.height = -10 - (i % 5);
        total += catalog->create_font(r)->text_extent(u"The quick brown fox").cx;
      }
      results[t] = total;
    });
  }
  for (auto& th : threads) th.join();
  // All threads add up the same requests, so a differing total means that a lookup or measurement
  // was disturbed by another thread.
  for (std::int32_t v : results) EXPECT_EQ(v, results[0]);
  EXPECT_GT(results[0], 0);
}

}  // namespace
}  // namespace qp::platform::fonts

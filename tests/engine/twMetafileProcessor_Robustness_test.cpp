// The metafile processor on bad input: records whose values do not fit are
// skipped and the play goes on; mutated metafiles never crash; every corpus
// metafile plays and keeps the characters of its text records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <typeinfo>

#include "platform/metafile/emf_reader.hpp"
#include "tests/engine/mfp_play.hpp"
#include "tests/support/corpus.hpp"
#include "tests/support/dib_builder.hpp"

namespace qp {
namespace {

namespace emf = platform::emf;
using test::MfpPlay;
using test::metafile;

// Plays broken, mutated and corpus metafiles through the processor and checks the items that come
// out. Each test gets its bytes from a record list, from MetafileCanvas or from a corpus file,
// hands them to MfpPlay, then reads the player's items and error. Bad values inside well-framed
// records must cost no more than those records, while broken framing must end the play with an
// error. The corpus test holds the play against separate reads of the same bytes. The DIB helper
// here states a picture size and a byte count independently, so a header can promise more than the
// data holds.
emf::Dib claimed(std::int32_t w, std::int32_t h, std::uint16_t bits, std::size_t data) {
  emf::Dib d;
  d.info = test::dib_header(w, h, bits);
  d.bits.assign(data, 0x55);
  return d;
}

// The records of one case run ahead of a fixed tail of sound records that the test appends; the
// name only labels failures.
struct BadCase {
  const char* name;
  std::vector<emf::Record> records;
};

// Each case is its own metafile: bad records, then two resets and a plain rectangle. If the
// rectangle comes out last and at its own coordinates, the bad records neither stopped the play
// nor left a mapping behind.
TEST(MetafileProcessorBadInput, RecordsThatDoNotFitAreSkippedAndThePlayGoesOn) {
  emf::StretchDibitsRecord short_bits;
  short_bits.cx_dest = short_bits.cy_dest = short_bits.cx_src = short_bits.cy_src = 100;
  // A row of 100 pixels at 24 bits takes 300 bytes, so the header asks for 30000 bytes and gets 4.
  short_bits.dib = claimed(100, 100, 24, 4);
  emf::StretchDibitsRecord huge = short_bits;
  // INT32_MIN has no positive counterpart in 32 bits, so turning this height into a row count must
  // not rely on plain negation.
  huge.dib = claimed(INT32_MAX, INT32_MIN, 8, 16);
  emf::StretchDibitsRecord negative = short_bits;
  // Two rows of 6 bytes, each padded to 8, make 16. The bits are complete here, so only the
  // extents set below are bad.
  negative.dib = claimed(2, 2, 24, 16);
  negative.cx_src = -5;
  negative.cy_dest = INT32_MIN;
  emf::SetDibitsRecord scans;
  scans.cx_src = scans.cy_src = 2;
  // In 32 bits the start line plus the count wraps to 0x7FFFFFFE, so a check on the sum alone
  // could be misled; the picture has two rows.
  scans.scans = 0xFFFFFFFF;
  scans.start_scan = 0x7FFFFFFF;
  scans.dib = claimed(2, 2, 24, 16);
  emf::BltRecord wide;
  wide.cx_dest = INT32_MAX;
  wide.cy_dest = INT32_MAX;
  // PATCOPY paints with the brush and needs no source, so the oversized destination is the only
  // thing to cope with.
  wide.rop = 0x00F00021;
  emf::TextRun dx;
  dx.text = u"abc";
  // Three characters share one advance; a loop over the text that indexed this list unchecked
  // would run past its end.
  dx.dx = {1};
  emf::ExtSelectClipRgnRecord mode{99, emf::Region{{0, 0, 5, 5}, {{0, 0, 5, 5}}}};
  emf::TransformRecord nan{emf::EMR_MODIFYWORLDTRANSFORM, {NAN, 0, 0, INFINITY, 0, 0}, 4};
  emf::LogFontW tall;
  tall.height = INT32_MIN;
  emf::RegionRecord fill{emf::EMR_FILLRGN, {}, 77, {}, {{}, {{0, 0, 5, 5}}}};
  emf::PolyDrawRecord draw{emf::EMR_POLYDRAW, {}, {{0, 0}, {5, 5}}, {}};
  // Map mode 8 is anisotropic, one of the modes in which window and viewport extents count, so a
  // zero extent or zero denominator really reaches the scale computation. Object numbers with the
  // top bit set name stock objects, which makes 0x800000FF an unknown stock object rather than a
  // large table index. Restore number 0x80000000 is INT32_MIN when read as signed.
  const BadCase cases[] = {
      {"zero window extent", {emf::ValueRecord{emf::EMR_SETMAPMODE, 8}, emf::PointRecord{emf::EMR_SETWINDOWEXTEX, {0, 0}}}},
      {"zero denominator", {emf::ValueRecord{emf::EMR_SETMAPMODE, 8}, emf::ScaleExtRecord{emf::EMR_SCALEVIEWPORTEXTEX, 1, 0, 1, 0}}},
      {"object indices out of range",
       {emf::ValueRecord{emf::EMR_SELECTOBJECT, 0}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 0x7FFFFFFF},
        emf::ValueRecord{emf::EMR_DELETEOBJECT, 0xFFFFFFFF}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 0x800000FF},
        emf::CreatePenRecord{0x7FFFFFFF, {}}}},
      {"restore of states never saved", {emf::ValueRecord{emf::EMR_RESTOREDC, 0x80000000}, emf::ValueRecord{emf::EMR_RESTOREDC, 3}}},
      {"bits shorter than the header says", {short_bits}},
      {"a picture beyond every limit", {huge}},
      {"negative extents", {negative}},
      {"scan lines beyond the picture", {scans}},
      {"a pattern blit beyond the page", {wide}},
      {"fewer advances than characters", {emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, dx}}},
      {"unknown clip mode", {mode}},
      {"transform of NaN and infinity", {nan}},
      {"font height beyond range", {emf::CreateFontRecord{1, tall, {}}, emf::ValueRecord{emf::EMR_SELECTOBJECT, 1},
                                    emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, dx}}},
      {"region fill with a brush that does not exist", {fill}},
      {"poly-draw without point types", {draw}},
  };
  for (const auto& c : cases) {
    auto records = c.records;
    // Map mode 1 is MM_TEXT. Together with the identity transform that follows, it undoes what a
    // case may have set; otherwise the rectangle could land away from (5, 5) although the play was
    // right.
    records.push_back(emf::ValueRecord{emf::EMR_SETMAPMODE, 1});
    records.push_back(emf::TransformRecord{emf::EMR_MODIFYWORLDTRANSFORM, {}, 1});
    records.push_back(emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 5, 5}});
    MfpPlay p;
    EXPECT_TRUE(p.play(metafile(records))) << c.name;
    auto shapes = p.all<TtwShapeItem>();
    // Guards the call to back() below; a failure here leaves the whole test, so later cases are
    // not run.
    ASSERT_FALSE(shapes.empty()) << c.name;
    // The last shape is the one to check, because a bad record such as the pattern blit may have
    // produced a shape of its own.
    EXPECT_EQ(shapes.back()->Points[1], (TtwPoint{5, 5})) << c.name;
    // Several cases produce no text; where there is some, a NaN or infinite position must not
    // reach the items.
    for (auto* t : p.all<TtwTextItem>()) {
      EXPECT_TRUE(std::isfinite(t->X) && std::isfinite(t->Y)) << c.name;
    }
  }
}

// Unlike a bad value, a record cut short leaves no known place to go on from, so the play reports
// failure but keeps what it had already made.
TEST(MetafileProcessorBadInput, DamageEndsThePlayAndKeepsTheItemsBeforeIt) {
  emf::MetafileCanvas canvas;
  canvas.rectangle({0, 0, 5, 5});
  canvas.rectangle({0, 0, 6, 6});
  auto bytes = canvas.finish();
  auto header = emf::read_header(bytes);
  ASSERT_TRUE(header);
  // Cut the file in the middle of the second rectangle.
  bytes.resize(bytes.size() - 20 - 12);
  // The 20 bytes removed are the closing end-of-file record, and the other 12 are half of the
  // 24-byte second rectangle. The first rectangle is still whole, hence exactly one shape below.
  MfpPlay p;
  EXPECT_FALSE(p.play(bytes));
  EXPECT_FALSE(p.error.empty());
  EXPECT_EQ(p.all<TtwShapeItem>().size(), 1u);
  // Three bytes cannot hold a header. A fresh player keeps the items and error of the first play
  // out of this check.
  MfpPlay q;
  EXPECT_FALSE(q.play(std::vector<std::uint8_t>{1, 2, 3}));
}

// Metafiles with a little of everything, for the mutations.
std::vector<std::vector<std::uint8_t>> seeds() {
  std::vector<std::vector<std::uint8_t>> out;
  // The first seed goes through the canvas and mixes mapping, objects, clipping, text, a path and
  // pictures, so that random edits land in many kinds of record.
  emf::MetafileCanvas a;
  a.set_map_mode(emf::MM_ANISOTROPIC);
  a.set_window_ext({100, 100});
  a.set_viewport_ext({200, 300});
  a.select_object(a.create_pen({emf::PS_DASH, 3, 0xFF}));
  a.select_object(a.create_brush({emf::BS_HATCHED, 0xFF00, emf::HS_CROSS}));
  emf::LogFontW f;
  f.height = -20;
  f.face_name = u"Arial";
  a.select_object(a.create_font(f));
  a.save_dc();
  a.intersect_clip_rect({0, 0, 50, 50});
  a.ext_text_out({5, 5}, emf::ETO_CLIPPED | emf::ETO_OPAQUE, emf::RectL{0, 0, 40, 20}, u"Mutate", {5, 5, 5, 5, 5, 5});
  a.restore_dc(-1);
  a.poly_polygon({{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}, {30, 30}}});
  a.begin_path();
  a.poly_bezier({{0, 0}, {1, 2}, {3, 4}, {5, 6}});
  a.end_path();
  a.fill_path();
  a.select_clip_region({{0, 0, 10, 10}, {0, 10, 30, 20}}, emf::RGN_COPY);
  std::vector<std::uint8_t> dib_bits(16, 0x77);
  emf::Dib d;
  d.info = test::dib_header(2, 2, 24);
  d.bits = dib_bits;
  // The two raster operations are SRCAND and SRCPAINT, the usual pair for a masked picture, drawn
  // to the same place one after the other.
  a.stretch_dibits({0, 0, 4, 4}, {0, 0, 2, 2}, d, 0x008800C6);
  a.stretch_dibits({0, 0, 4, 4}, {0, 0, 2, 2}, d, 0x00EE0086);
  out.push_back(a.finish());
  emf::SetDibitsRecord band;
  band.cx_src = band.cy_src = 2;
  band.scans = 2;
  band.dib = d;
  emf::TextRun run;
  run.text = u"xyz";
  // With ETO_PDY each character takes an x and a y advance, so three characters need the six
  // values below.
  run.options = emf::ETO_GLYPH_INDEX | emf::ETO_PDY;
  run.dx = {1, 2, 3, 4, 5, 6};
  out.push_back(metafile({band, band, emf::TextOutRecord{emf::EMR_EXTTEXTOUTW, {}, 1, 0, 0, run},
                          emf::RegionRecord{emf::EMR_FRAMERGN, {}, emf::BLACK_BRUSH, {2, 2}, {{}, {{0, 0, 9, 9}}}},
                          emf::AngleArcRecord{{5, 5}, 3, 10, 300}}));
  return out;
}

// Success means getting to the end: what each play returns is ignored, since a mutated file may
// rightly fail.
TEST(MetafileProcessorBadInput, MutatedMetafilesNeverCrash) {
  auto corpus = seeds();
  // Without a corpus directory the test still runs, on the built seeds alone.
  if (test::corpus_dir()) {
    auto files = test::corpus_files("emf", {".emf"});
    // Sorting by size makes the loop below take the four smallest files.
    std::sort(files.begin(), files.end(), [](const auto& x, const auto& y) {
      return std::filesystem::file_size(x) < std::filesystem::file_size(y);
    });
    for (std::size_t i = 0; i < files.size() && i < 4; ++i) {
      std::ifstream in(files[i], std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // The fixed seed gives the same sequence of edits on every run over the same corpus, so a crash
  // can be repeated.
  std::mt19937 rng(20261214);
  // Mostly values at the edges of integer ranges: 0x7FFFFFFF and 0x80000000 lie on either side of
  // the signed limit, 0xFFFF and 0x10000 on either side of the 16-bit one.
  const std::uint32_t interesting[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFF, 0x10000, 40, 24};
  // One player serves all iterations, so anything a damaged play leaves in it is also put to the
  // test by the next.
  MfpPlay p;
  std::size_t played = 0;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    auto bytes = corpus[static_cast<std::size_t>(iteration) % corpus.size()];
    int edits = 1 + static_cast<int>(rng() % 4);
    // The size condition keeps the divisor, size minus 112, above zero.
    for (int e = 0; e < edits && bytes.size() > 120; ++e) {
      // Mutations after the fixed part of the header, so most files are still read.
      std::size_t at = 108 + rng() % (bytes.size() - 112);
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: {
          std::uint32_t v = interesting[rng() % std::size(interesting)];
          // Rounding down to a multiple of 4 hits whole record fields. The offset is at most size
          // minus 5, so the four bytes stay inside: with 200 bytes the highest offset is 195,
          // which rounds to 192 and writes 192 to 195.
          std::memcpy(bytes.data() + (at & ~std::size_t{3}), &v, 4);
          break;
        }
        default: bytes[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
      }
    }
    // About one file in 16 also loses its tail, always less than half: 400 bytes lose 0 to 199.
    if (rng() % 16 == 0) bytes.resize(bytes.size() - rng() % (bytes.size() / 2));
    p.play(bytes);
    ++played;
    // Items would otherwise pile up over 3000 plays, as the player is shared.
    p.items().clear();
    p.engine.CurrentTextList().clear();
  }
  EXPECT_EQ(played, 3000u);
}

// dynamic_cast also matches derived classes, so the order of the tests decides the name if one
// item class derives from another; a class derived from a listed one must be tested before it.
std::string class_name(const TtwDocumentItem& item) {
  if (dynamic_cast<const TtwTextItem*>(&item)) return "TtwTextItem";
  if (dynamic_cast<const TtwImageItem*>(&item)) return "TtwImageItem";
  if (dynamic_cast<const TtwShapeItem*>(&item)) return "TtwShapeItem";
  if (dynamic_cast<const TtwPolyShapeItem*>(&item)) return "TtwPolyShapeItem";
  if (dynamic_cast<const TtwPolyPolygonItem*>(&item)) return "TtwPolyPolygonItem";
  if (dynamic_cast<const TtwPolyDrawItem*>(&item)) return "TtwPolyDrawItem";
  if (dynamic_cast<const TtwClipItem*>(&item)) return "TtwClipItem";
  if (dynamic_cast<const TtwPathItem*>(&item)) return "TtwPathItem";
  if (dynamic_cast<const TtwEOFItem*>(&item)) return "TtwEOFItem";
  return "other";
}

// The characters of the text records that carry characters (glyph-index runs aside).
std::u16string record_text(const std::vector<emf::RecordEntry>& records) {
  std::u16string out;
  auto add_run = [&](const emf::TextRun& run) {
    // These codes are glyph numbers of a font, not characters, and could not be compared with the
    // text of the items.
    if (run.options & emf::ETO_GLYPH_INDEX) return;
    for (char16_t u : run.text)
      if (u) out.push_back(u);
  };
  for (const auto& e : records) {
    if (auto* t = std::get_if<emf::TextOutRecord>(&e.record)) {
      // Only the wide form counts; the bytes of the ANSI form depend on the font's character set,
      // which this function does not track.
      if (t->type == emf::EMR_EXTTEXTOUTW) add_run(t->run);
    } else if (auto* pt = std::get_if<emf::PolyTextOutRecord>(&e.record)) {
      if (pt->type == emf::EMR_POLYTEXTOUTW)
        for (const auto& r : pt->runs) add_run(r);
    } else if (auto* s = std::get_if<emf::SmallTextOutRecord>(&e.record)) {
      if (!(s->options & (emf::ETO_GLYPH_INDEX | emf::ETO_SMALL_CHARS)))
        for (char16_t u : s->text)
          if (u) out.push_back(u);
    }
  }
  return out;
}

TEST(MetafileProcessorCorpus, EveryCorpusMetafilePlaysAndKeepsItsText) {
  QP_REQUIRE_CORPUS();
  auto files = test::corpus_files("emf", {".emf"});
  // With an empty list the loop would check nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::size_t> per_class;
  std::size_t damaged = 0, played = 0, with_text = 0;
  std::map<std::uint32_t, std::size_t> skipped;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto read = emf::read_records(bytes);
    MfpPlay p;
    bool ok = p.play(bytes);
    if (!read.ok()) {
      ++damaged;
      // A damaged record the framing still delimits is skipped; only broken
      // framing ends the play with an error.
      emf::Enumerator tolerant(bytes, /*skip_damaged=*/true);
      // The empty body is intended: the enumerator has to run to its end before error() can tell
      // whether the framing broke.
      while (tolerant.next()) {
      }
      EXPECT_EQ(ok, !tolerant.error().has_value()) << file;
    } else {
      ++played;
      EXPECT_TRUE(ok) << file << ": " << p.error;
    }
    for (const auto& [type, n] : p.skipped) skipped[type] += n;
    std::map<char16_t, long> have;
    for (auto& item : p.items()) {
      ++per_class[class_name(*item)];
      if (auto* t = dynamic_cast<TtwTextItem*>(item.get()))
        for (int i = 0; i < t->Lines.Count(); ++i)
          for (char16_t u : t->Lines.Get(i)) ++have[u];
    }
    std::u16string text = record_text(read.records);
    // Damaged files get this far too, with whatever records the read returned.
    if (text.empty()) continue;
    ++with_text;
    std::map<char16_t, long> want;
    for (char16_t u : text) ++want[u];
    long missing = 0;
    // Only a shortage counts. Three wanted and two found adds 1; three wanted and five found adds
    // 0, so extra characters from glyph or ANSI runs neither fail the test nor make up for other
    // missing ones. The order of characters is not compared.
    for (const auto& [u, n] : want) missing += std::max(0L, n - have[u]);
    EXPECT_EQ(missing, 0) << file;
  }
  // The figures from here on are printed for the reader and not checked.
  std::cout << "corpus: " << files.size() << " files, " << played << " played, " << damaged
            << " damaged, " << with_text << " with text\n";
  for (const auto& [name, n] : per_class) std::cout << "  " << name << " " << n << "\n";
  std::cout << "  skipped records:";
  for (const auto& [type, n] : skipped) std::cout << " " << emf::record_name(type) << "=" << n;
  std::cout << "\n";
}

}  // namespace
}  // namespace qp

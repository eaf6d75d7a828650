// Damaged metafiles: every corruption either converts (skipping what does not
// fit) or gives the reader's error; the result always parses as an EMF.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "platform/metafile/wmf_writer.hpp"
#include "tests/platform/metafile/wmf_test_util.hpp"

namespace qp::platform::wmf {
namespace {

// Feeds whole, shortened and altered copies of one broad sample WMF to the converter. Each damaged
// copy must end in one of two ways: a WmfError that names an offset, or an EMF that parses up to
// its end record. The undamaged sample is checked on its own first, because the damage test would
// prove little if the sample itself were largely skipped.
std::vector<std::uint8_t> words(std::initializer_list<std::uint16_t> ws) {
  std::vector<std::uint8_t> b;
  for (auto w : ws) test::put16(b, w);
  return b;
}

GenericRecord generic(Function f, std::vector<std::uint8_t> params) {
  return {static_cast<std::uint16_t>(f), std::move(params)};
}

// One of nearly every record kind the conversion handles.
std::vector<std::uint8_t> sample() {
  // The 20 words are a 40-byte bitmap header for 2 x 2 pixels at 1 bit. Two colours and two rows
  // follow, each row padded to 4 bytes, for 56 bytes in all.
  std::vector<std::uint8_t> dib = words({40, 0, 2, 0, 2, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (std::uint32_t c : {0x000000u, 0xFFFFFFu}) test::put32(dib, c);
  for (int i = 0; i < 8; ++i) dib.push_back(0x80);
  std::vector<std::uint8_t> region = words({0, 6, 0, 0, 0, 1, 20, 0, 10, 12, 20, 4, 10, 20, 0, 5, 8, 12, 4});
  // The raster operation is stored low word first, giving 0x00CC0020. From the ninth word on it is
  // the bitmap, where 0x0101 packs one plane and 1 bit per pixel.
  std::vector<std::uint8_t> bitblt = words({0x0020, 0x00CC, 0, 0, 2, 2, 7, 5, 0, 2, 2, 2, 0x0101, 0xFFFF, 0xFFFF});
  std::vector<std::uint8_t> set_dib = words({0, 2, 0, 0, 0, 2, 2, 3, 4});
  set_dib.insert(set_dib.end(), dib.begin(), dib.end());
  CreateFont font;
  font.font.height = -20;
  font.font.charset = 204;
  font.font.face_name = "Arial";
  // Creation order fixes the object slots: pen 0, brush 1, font 2, palette 3, region 4, pattern
  // brush 5. Later records refer to these numbers, as FillRegion {4, 1} does, so a create record
  // added in between shifts them.
  const std::vector<Body> body{
      ModeRecord{Function::SetMapMode, 8}, PointRecord{Function::SetWindowExt, {1000, 1000}},
      PointRecord{Function::SetViewportExt, {500, 500}}, generic(Function::OffsetWindowOrg, words({5, 5})),
      generic(Function::ScaleViewportExt, words({2, 1, 2, 1})), CreatePen{0, {3, 0}, {}},
      CreateBrush{2, {}, 3}, font, CreatePalette{0x300, {{1, 2, 3, 0}}},
      generic(Function::CreateRegion, region), DibCreatePatternBrush{5, 0, dib},
      ObjectRecord{Function::SelectObject, 0}, ObjectRecord{Function::SelectObject, 2},
      ObjectRecord{Function::SelectObject, 4}, SaveDC{}, RectRecord{Function::Rectangle, {0, 0, 100, 100}},
      RoundRect{{0, 0, 50, 50}, 5, 5}, ArcRecord{Function::Chord, {0, 0, 9, 9}, {9, 0}, {0, 9}},
      PolyPolygon{{{{0, 0}, {1, 1}, {2, 0}}}}, TextOut{{1, 1}, "\xC0\xC1"},
      ExtTextOut{{2, 2}, kEtoOpaque, RectS{0, 0, 9, 9}, "ab", {4, 4}}, RestoreDC{-1},
      generic(Function::FillRegion, words({4, 1})), generic(Function::PatBlt, words({0x21, 0xF0, 5, 5, 0, 0})),
      DibStretchBlt{0xCC0020, 2, 2, 0, 0, 10, 10, 0, 0, dib}, generic(Function::BitBlt, bitblt),
      generic(Function::SetDibToDev, set_dib), ObjectRecord{Function::DeleteObject, 1},
      generic(Function::FloodFill, words({0, 0, 3, 3}))};
  return write_wmf(body, {PlaceableOptions{{0, 0, 1000, 1000}, 1440}});
}

void expect_sound(const std::vector<std::uint8_t>& wmf) {
  std::vector<std::uint8_t> emf;
  try {
    emf = wmf_to_emf(wmf);
  } catch (const WmfError& e) {
    EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    return;
  }
  const auto read = emf::read_records(emf);
  ASSERT_TRUE(read.ok()) << read.error->message;
  EXPECT_EQ(emf::record_type(read.records.back().record), emf::EMR_EOF);
}

TEST(WmfToEmfDamage, SampleConvertsCompletely) {
  const auto emf = wmf_to_emf(sample());
  const auto read = emf::read_records(emf);
  ASSERT_TRUE(read.ok());
  // The sample has 29 records, and the header, mapping and end records come on top, so the limit
  // leaves room for only a few that yield nothing.
  EXPECT_GT(read.records.size(), 30u);
}

TEST(WmfToEmfDamage, EveryTruncationAndCorruptionIsHandled) {
  const std::vector<std::uint8_t> good = sample();
  // Steps of 3 from the empty file give both even and odd lengths, so cuts also fall inside a
  // 16-bit word.
  for (std::size_t n = 0; n < good.size(); n += 3)
    expect_sound(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
  // Deterministic pseudo-random byte changes, a few per copy.
  std::uint32_t state = 12345;
  // Unsigned overflow wraps, so each run makes the same changes. The shift drops the low bits,
  // which repeat quickly in this kind of generator.
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  for (int round = 0; round < 600; ++round) {
    std::vector<std::uint8_t> bad = good;
    for (int k = 0; k < 3; ++k) {
      // The placeable header takes 22 bytes and the metafile header 18, so offset 40 is the first
      // record.
      const std::size_t at = 40 + next() % (bad.size() - 40);  // past the headers
      bad[at] = static_cast<std::uint8_t>(next());
    }
    expect_sound(bad);
  }
}

}  // namespace
}  // namespace qp::platform::wmf

// samples/hello.emf is made by the canvas; this test re-creates it and checks
// the shipped file is byte-for-byte the same (the canvas stays deterministic).
// Run with QP_WRITE_SAMPLES=1 to rewrite the sample after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/metafile/canvas.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "tests/support/corpus.hpp"

using namespace qp::platform::emf;

namespace {

// The bytes depend on the order of these calls: handles are numbered as objects are created,
// giving font 1, pen 2 and brushes 3 and 4. Moving a create or delete changes the output and calls
// for a rewritten sample.
std::vector<std::uint8_t> make_hello() {
  CanvasSetup setup;
  setup.device = {1920, 1080, 508, 286};
  setup.frame = RectL{0, 0, 21000, 29700};  // an A4 page
  // The length is given because the text contains NULs: 10 + 1 + 9 + 2 = 22 characters, two
  // strings and a double NUL at the end.
  setup.description = std::u16string(u"Quillpress\0hello.emf\0\0", 22);
  MetafileCanvas c(setup);
  c.set_map_mode(MM_TEXT);
  c.set_bk_mode(TRANSPARENT);
  c.set_text_align(TA_BASELINE | TA_LEFT);
  c.set_text_color(0x000000);
  LogFontW font;
  // A negative height asks for the character height, without the internal leading that a positive
  // cell height includes.
  font.height = -32;
  font.weight = 400;
  font.char_set = 0;
  font.pitch_and_family = 0x22;  // variable pitch, Swiss
  font.face_name = u"Arial";
  std::uint32_t f = c.create_font(font);
  c.select_object(f);
  const std::u16string text = u"Hello, world";
  // One advance for each of the 12 characters. They add up to 168, so the text runs from x = 96 to
  // 264.
  const std::vector<std::int32_t> dx = {23, 18, 7, 7, 18, 9, 9, 23, 18, 11, 7, 18};
  c.ext_text_out({96, 120}, 0, std::nullopt, text, dx);
  std::uint32_t pen = c.create_pen({PS_SOLID, 2, 0x00000000});
  // Colours are stored as 0x00BBGGRR, so this is red 80, green C0, blue E0, a light blue; brush2
  // below is orange.
  std::uint32_t brush = c.create_brush({BS_SOLID, 0x00E0C080, 0});
  c.select_object(pen);
  c.select_object(brush);
  c.rectangle({96, 160, 496, 360});
  std::uint32_t brush2 = c.create_brush({BS_SOLID, 0x004080FF, 0});
  c.select_object(brush2);
  c.set_poly_fill_mode(ALTERNATE);
  c.polygon({{596, 360}, {696, 160}, {796, 360}});
  // The stock pen, and the stock brush below, replace our pen and brush2 before those are deleted.
  c.select_object(BLACK_PEN);
  c.move_to({96, 420});
  c.line_to({796, 420});
  c.select_object(WHITE_BRUSH);
  c.delete_object(brush2);
  c.delete_object(brush);
  c.delete_object(pen);
  c.delete_object(f);
  return c.finish();
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // istreambuf_iterator takes the bytes as they are, whereas istream_iterator would skip white
  // space. A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(CanvasHello, ShippedSampleEqualsTheCanvasOutput) {
  const auto bytes = make_hello();
  const auto path = qp::test::samples_dir() / "hello.emf";
  const char* write = std::getenv("QP_WRITE_SAMPLES");
  // The value must start with 1. The stream closes at the end of this block, so the comparison
  // below reads the finished file back.
  if (write && *write == '1') {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(read_bytes(path), bytes) << "samples/hello.emf differs from what the canvas makes now";
}

TEST(CanvasHello, SampleReadsCleanly) {
  const auto bytes = make_hello();
  auto r = read_records(bytes);
  ASSERT_TRUE(r.ok()) << r.error->message;
  const auto& h = std::get<HeaderRecord>(r.records.front().record);
  // Both totals cover the whole metafile, with the header and the end record included.
  EXPECT_EQ(h.bytes, bytes.size());
  EXPECT_EQ(h.records, r.records.size());
  EXPECT_EQ(h.handles, 5);  // font 1, pen 2, brushes 3 and 4: highest handle + 1
  bool text = false;
  for (const auto& e : r.records)
    if (auto* t = std::get_if<TextOutRecord>(&e.record)) text = t->run.text == u"Hello, world";
  EXPECT_TRUE(text);
}

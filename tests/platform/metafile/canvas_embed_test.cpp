// Taking over another metafile's records: handles renumbered, saves and
// restores kept inside, leftovers deleted, damage stopping the copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/metafile/canvas.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp::platform::emf {
namespace {

std::vector<Record> Records(const std::vector<std::uint8_t>& bytes) {
  const auto r = read_records(bytes);
  EXPECT_TRUE(r.ok()) << (r.error ? r.error->message : "");
  std::vector<Record> out;
  for (const auto& e : r.records) out.push_back(e.record);
  return out;
}

// A metafile that misbehaves: its pen is never deleted, it saves twice and
// restores once, and tries to restore far beyond its own saves.
std::vector<std::uint8_t> Unruly() {
  MetafileCanvas c;
  const auto pen = c.create_pen({PS_SOLID, 3, 0x0000FF});
  c.select_object(pen);
  c.save_dc();
  c.save_dc();
  c.restore_dc(-1);
  c.restore_dc(-5);
  const auto brush = c.create_brush({BS_SOLID, 0x00FF00, 0});
  c.select_object(brush);
  c.rectangle({10, 10, 20, 20});
  c.delete_object(brush);
  return c.finish();
}

TEST(CanvasEmbed, RecordsStayInsideTheirBracket) {
  MetafileCanvas c;
  const auto ours = c.create_pen({PS_SOLID, 1, 0});
  c.select_object(ours);
  EXPECT_GT(c.append_metafile(Unruly()), 0u);
  c.line_to({5, 5});  // our pen still exists and may be used
  c.delete_object(ours);
  const auto records = Records(c.finish());

  std::vector<std::uint32_t> created, deleted, restores;
  int saves = 0;
  for (const auto& r : records) {
    if (const auto* p = std::get_if<CreatePenRecord>(&r)) created.push_back(p->handle);
    if (const auto* b = std::get_if<CreateBrushRecord>(&r)) created.push_back(b->handle);
    if (const auto* v = std::get_if<ValueRecord>(&r)) {
      if (v->type == EMR_DELETEOBJECT) deleted.push_back(v->value);
      if (v->type == EMR_RESTOREDC) restores.push_back(v->value);
    }
    if (const auto* n = std::get_if<NoArgRecord>(&r); n && n->type == EMR_SAVEDC) ++saves;
  }
  // Ours is 1; the copied pen and brush get other handles.
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[0], 1u);
  EXPECT_NE(created[1], 1u);
  EXPECT_NE(created[2], 1u);
  // The copied restore reaching outside is dropped; the relative one is
  // made absolute; the bracket's own restore goes back to our first save.
  EXPECT_EQ(saves, 3);
  ASSERT_EQ(restores.size(), 2u);
  EXPECT_EQ(restores[0], 3u);  // its second save, counted after ours
  EXPECT_EQ(restores[1], 1u);
  // Its brush deleted by itself, its pen by the bracket, ours by us.
  EXPECT_EQ(deleted.size(), 3u);
  EXPECT_EQ(deleted.back(), 1u);
}

TEST(CanvasEmbed, DamageStopsTheCopyAndNotTheCanvas) {
  auto bytes = Unruly();
  const auto whole = read_records(bytes);
  ASSERT_TRUE(whole.ok());
  // Cut the metafile in the middle of its rectangle record.
  std::size_t cut = 0;
  for (const auto& e : whole.records)
    if (record_type(e.record) == EMR_RECTANGLE) cut = static_cast<std::size_t>(e.offset) + 10;
  ASSERT_GT(cut, 0u);
  bytes.resize(cut);
  MetafileCanvas c;
  const std::size_t copied = c.append_metafile(bytes);
  EXPECT_GT(copied, 0u);
  const auto records = Records(c.finish());
  for (const auto& r : records) EXPECT_NE(record_type(r), EMR_RECTANGLE);

  MetafileCanvas d;
  const std::vector<std::uint8_t> junk(40, 0x41);
  EXPECT_THROW(d.append_metafile(junk), DamagedInput);
}

TEST(CanvasEmbed, AdoptedSetupKeepsDeviceAndFrame) {
  CanvasSetup s;
  s.device = ReferenceDevice{4960, 7016, 210, 297};
  s.frame = RectL{0, 0, 21000, 29700};
  MetafileCanvas source(s);
  source.rectangle({100, 100, 200, 200});
  const auto bytes = source.finish();
  const auto header = read_header(bytes);
  ASSERT_TRUE(header);
  MetafileCanvas copy(adopt_setup(*header));
  copy.append_metafile(bytes);
  const auto h = read_header(copy.finish());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->frame, header->frame);
  EXPECT_EQ(h->device, header->device);
  EXPECT_EQ(h->millimeters, header->millimeters);
  EXPECT_EQ(h->bounds, header->bounds);
}

}  // namespace
}  // namespace qp::platform::emf

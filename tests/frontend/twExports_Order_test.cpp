// Entry points called in orders no driver should use: never a crash, the
// failure values and messages of the entry points.
#include <gtest/gtest.h>

#include <functional>

#include "tests/frontend/twExports_support.hpp"

namespace {

using namespace qp::test;

// Every drawing entry, with ordinary and with empty or absurd arguments.
void draw_everything(const Exports& x) {
  // One triangle of three corners: counts holds a single 3, matching the point total of 3 and the
  // figure count of 1 passed to the polygon calls below.
  const std::int32_t xs[] = {0, 160, 160}, ys[] = {0, 0, 160}, counts[] = {3};
  const std::int32_t positions[] = {10, 20, 30};
  const std::uint8_t bits[16] = {};
  x.set_clip_rect(0, 0, 100, 100);
  x.set_font(u"Arial", 0, 0, 0xFFFFFF, 30);
  // Entries with bad arguments follow a good call of the same entry, so they also run against
  // whatever state that call left.
  x.set_font(nullptr, 0x1FF, 0, 0, -5);
  x.set_font_style('b', 'I', 0x175 /* 'u' in the low byte */, 0, 45);
  x.text_out(10, 10, 0, 0, u"abc", positions, 0, 3, 0);
  x.text_out(10, 10, 0, 0, nullptr, positions, 0, 3, 0);
  x.text_out(10, 10, 0, 0, u"abc", nullptr, 0, -4, 1);
  x.draw_line(0, 0, 10, 10, 0, 0, 1);
  x.fill_rect(0, 0, 10, 10, 0xFF, 0, 0x100 /* low byte 0: no clip */);
  x.fill_poly_polygon(xs, ys, counts, 3, 1, 0xFF, 0xFFFFFFFF, 0, 0, 1, 0, 1);
  x.fill_poly_polygon(nullptr, ys, counts, 3, 1, 0xFF, 0, 0, 0, 1, 0, 1);
  x.fill_poly_polygon(xs, ys, counts, -3, 1, 0xFF, 0, 0, 0, 1, 0, 1);
  x.draw_poly_figure(xs, ys, counts, 3, 1, 0, 0, 1, 0, 1, 0);
  x.draw_poly_figure(xs, ys, nullptr, 3, 1, 0, 0, 1, 0, 1, 0);
  x.draw_bitmap(24, 2, 2, 16, bits, nullptr, 0, 0, 20, 20, 0);
  x.draw_bitmap(8, 2, 2, 16, nullptr, nullptr, 0, 0, 20, 20, 0);
  x.draw_bitmap(24, -5, 0, -1, bits, nullptr, 0, 0, 20, 20, 0);
  x.store_device_values(1, 2, 3, 4);
}

}  // namespace

namespace {

struct Case {
  const char* name;
  // Receives the fixture's table of entry points. Return values are checked inside the lambda,
  // messages afterwards in the test body.
  std::function<void(const Exports&)> calls;
  std::vector<std::string> expected;
};

// The library stays loaded from one case to the next, so every case that creates a controller also
// destroys it. Otherwise a "before create" case would depend on what ran earlier.
const Case kCases[] = {
    {"BeginBeforeCreate",
     [](const Exports& x) { EXPECT_EQ(x.begin_document(u"Report.doc"), 0); },
     {"QUILLPRESS_ABORT 0 0"}},
    {"StartBeforeCreate",
     [](const Exports& x) { EXPECT_EQ(x.start_document(), 0); },
     {"QUILLPRESS_ABORT 0 0"}},
    {"DrawingWithoutController",
     [](const Exports& x) {
       // No create comes first, and the second destroy finds nothing to destroy either. The empty
       // expected list means all of these calls must stay silent, unlike begin and start.
       x.start_page();
       draw_everything(x);
       x.end_document();
       x.destroy();
       x.destroy();
     },
     {}},
    {"DrawingWithoutDocumentOrPage",
     [](const Exports& x) {
       x.create();
       x.set_device_settings(nullptr, nullptr, nullptr);
       x.set_job_options(1, 1, 1);
       draw_everything(x);
       x.destroy();
     },
     {}},
    {"EndWithoutBeginThenDestroyTwice",
     [](const Exports& x) {
       x.create();
       x.end_document();
       x.destroy();
       x.destroy();
       x.end_document();
     },
     {}},
    {"CreateTwiceKeepsOneController",
     [](const Exports& x) {
       x.create();
       x.create();
       x.destroy();
       // A single destroy must undo both creates. If the second create had left another controller
       // behind, start_document would find it and the abort would not be announced.
       EXPECT_EQ(x.start_document(), 0);
     },
     {"QUILLPRESS_ABORT 0 0"}},
};

class Order : public ExportsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Order, NeverCrashesAndReportsFailures) {
  const Case& c = GetParam();
  c.calls(x);
  // Taken once and only after the calls, because messages() empties the collected list as it
  // returns it.
  auto got = messages();
  // Ending a document that never began may announce its own abort; nothing
  // else may appear.
  if (std::string(c.name) == "EndWithoutBeginThenDestroyTwice")
    std::erase(got, std::string("QUILLPRESS_ABORT 0 0"));
  // Compares whole lists, so an extra, missing or reordered message fails the case.
  EXPECT_EQ(got, c.expected);
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, Order, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ExportsTest, BeginWithoutControllerStillFillsTheDocumentSlot) {
  EXPECT_EQ(x.begin_document(u"Quarterly report.xls"), 0);
  EXPECT_EQ(slot(0), "Quarterly report.xls");
  // A name of 260 characters and its terminator take offsets 0 to 260, so 261 is the first byte
  // behind them and must still be empty.
  EXPECT_EQ(slot(261), "");
  std::u16string long_name(400, u'n');
  EXPECT_EQ(x.begin_document(long_name.c_str()), 0);
  EXPECT_EQ(slot(0), std::string(260, 'n')) << "cut to the slot";
  // A null name must clear the slot: the 260 letters of the previous call may not remain.
  EXPECT_EQ(x.begin_document(nullptr), 0);
  EXPECT_EQ(slot(0), "");
}

}  // namespace

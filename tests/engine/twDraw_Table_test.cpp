// Tables: rows and cells, splitting over pages, and the base rendering.
#include <gtest/gtest.h>

#include "engine/twMeasure.hpp"
#include "engine/twTextLayout.hpp"
#include "tests/engine/recording_engine.hpp"

namespace qp::test {
namespace {

// The table goes to the base rendering, which breaks it down into lines, rectangles and texts that
// the recording engine logs.
class TableEngine : public RecordingEngine {
 protected:
  void RenderTable(TtwTableItem& item) override { TtwCustomDocumentEngine::RenderTable(item); }
};

class TableOps : public ::testing::Test {
 protected:
  // Tables can use y from 20 to 180, which is 160 pixels a page, and a width of 300. Pages are
  // kept after they are finished so that their parts can be compared.
  void SetUp() override {
    e.SetMeasurementUnit(TtwUnitType::muPixels);
    e.Page().SetPaperSize(TtwPaperSize::Custom);
    e.Page().SetWidth(300);
    e.Page().SetHeight(200);
    e.Page().SetTopMargin(20);
    e.Page().SetBottomMargin(20);
    e.Font.Name = "Liberation Mono";
    e.Font.Height = -20;
    e.Preferences().ProcessAfterEachPage = false;
    e.BeginDoc();
  }
  std::vector<TtwTableItem*> Tables(int page) {
    std::vector<TtwTableItem*> out;
    for (auto& item : e.GetPage(page)->Items) {
      if (auto* t = dynamic_cast<TtwTableItem*>(item.get())) out.push_back(t);
    }
    return out;
  }
  TableEngine e;
};

TEST_F(TableOps, RowsCellsAndRemainingHeight) {
  // The columns share the full width of 300 equally. The y of 10 counts from the top margin, so
  // the first row starts at 30 on the page.
  auto& cols = e.BeginTable(2, 0, 10);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_DOUBLE_EQ(cols[0].Width, 150);
  // NewRow returns the height left below the new row: 180 - 60 = 120.
  EXPECT_DOUBLE_EQ(e.NewRow(30), 180 - (30 + 30));
  const double lh = LineHeight(e.Font);
  e.TableCellText(1, u"one two three four five six");  // wraps: the row grows
  e.TableCellText(5, u"no such column");
  e.EndTable();
  const auto tables = Tables(1);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->PageRowCount, 1);
  EXPECT_GT(tables[0]->RowHeights[0], 30.0);
  const auto* cell = dynamic_cast<TtwTextItem*>((*tables[0]->Rows)[0][1].get());
  ASSERT_NE(cell, nullptr);
  // The row takes the height of the wrapped text in place of the 30 asked for; the two are not
  // added. Had the text needed less, 30 would have stayed as the minimum.
  EXPECT_DOUBLE_EQ(tables[0]->RowHeights[0], cell->Lines.Count() * lh);
}

TEST_F(TableOps, NoWrapWidensTheColumn) {
  e.TableSettings.NoWrap = true;
  // The result is a reference to the live columns, so the new width shows up here after the cell
  // text is set. Each column starts at 100.
  auto& cols = e.BeginTable(3, 0, 0);
  e.NewRow(10);
  e.TableCellText(0, u"a rather long cell text");
  EXPECT_GT(cols[0].Width, 100);
  // Widening one column leaves its neighbour's width alone, so the table grows as a whole.
  EXPECT_DOUBLE_EQ(cols[1].Width, 100);
  e.EndTable();
}

TEST_F(TableOps, SplitsAtRowBoundariesOverPages) {
  e.BeginTable(1, 0, 100);  // page y 120; 60 px left on the first page
  // The first page has room for one row of 50. A full page of 160 holds three, so rows 1 to 3 go
  // on the second page and rows 4 and 5 on the third, where the tall row no longer fits.
  for (int i = 0; i < 6; ++i) e.NewRow(50);
  e.NewRow(1000);  // limited to the printable height
  e.EndTable();
  ASSERT_EQ(e.PageCount(), 4);
  struct Expect { int first, count; double y; };
  const Expect expect[] = {{0, 1, 120}, {1, 3, 20}, {4, 2, 20}, {6, 1, 20}};
  for (int p = 1; p <= 4; ++p) {
    const auto t = Tables(p);
    ASSERT_EQ(t.size(), 1u) << p;
    // FirstRow counts through the whole table, not from the top of the page.
    EXPECT_EQ(t[0]->FirstRow, expect[p - 1].first) << p;
    EXPECT_EQ(t[0]->PageRowCount, expect[p - 1].count) << p;
    EXPECT_DOUBLE_EQ(t[0]->Y, expect[p - 1].y) << p;
  }
  // Row heights are also indexed by table row, so the part on the last page finds its only row at
  // 6. The 1000 asked for was cut to 160.
  EXPECT_DOUBLE_EQ(Tables(4)[0]->RowHeights[6], 160);
  EXPECT_EQ(Tables(1)[0]->Rows, Tables(4)[0]->Rows);  // rows shared
}

TEST_F(TableOps, RenderingCallsCellDrawAndDrawsGridAndText) {
  std::vector<std::pair<int, int>> calls;
  // The handler gets the frame by reference and may change it before the cell is drawn. With the
  // borders of column 1 off, the four lines logged below all come from column 0, while both cells
  // still get their fill.
  e.OnCellDraw = [&](TtwCustomDocumentEngine&, int r, int c, TPen&, TBrush&, TFont&, TtwFrame& f) {
    calls.emplace_back(r, c);
    if (c == 1) f.DrawLeft = f.DrawRight = f.DrawTop = f.DrawBottom = false;
  };
  e.BeginTable(2, 0, 0);
  e.NewRow(30);
  e.TableCellText(0, u"hi");
  e.EndTable();
  // Cells are drawn when the document is rendered, so the handler has not run before this call.
  e.EndDoc();
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(e.Lines("RenderLine").size(), 4u);
  EXPECT_EQ(e.Lines("RenderRectangle").size(), 2u);
  const auto text = e.Lines("RenderText");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_NE(text[0].find("text=hi"), std::string::npos);
}

TEST_F(TableOps, BadArgumentsDoNothing) {
  // No columns or a negative x opens no table, and the calls below then find nothing to work on:
  // NewRow returns 0 and the others leave the page unchanged.
  EXPECT_TRUE(e.BeginTable(0, 0, 0).empty());
  EXPECT_TRUE(e.BeginTable(3, -5, 0).empty());
  EXPECT_EQ(e.NewRow(10), 0);
  e.TableCellText(0, u"x");
  e.EndTable();
  EXPECT_TRUE(Tables(1).empty());
}

}  // namespace
}  // namespace qp::test

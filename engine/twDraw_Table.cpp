// Tables: the drawing operations and the base rendering.
//
// BeginTable opens a table at a point of the drawing area with equal
// columns up to the area's right edge; rows and cells are added to it;
// EndTable splits it at row boundaries over as many pages as it needs and
// puts one table item on each (all sharing the rows). Column widths, row
// heights, cell margins and the settings' row height are screen pixels;
// NewRow converts its argument from the caller's unit. Cell items are
// positioned relative to their cell.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMeasure.hpp"
#include "engine/twTextLayout.hpp"
#include "engine/twWordWrap.hpp"

namespace qp {

namespace {

constexpr int kMaxColumns = 1024;

double Remaining(const TtwTableItem& t, const TtwRect& area) {
  const double used = std::accumulate(t.RowHeights.begin(), t.RowHeights.end(), 0.0);
  const double factor = t.Settings.UnitFactor > 0 ? t.Settings.UnitFactor : 1.0;
  return (area.Bottom - (t.Y + used)) / factor;
}

}  // namespace

std::vector<TtwColumn>& TtwCustomDocumentEngine::BeginTable(int columns, double x, double y) {
  table_.reset();
  static thread_local std::vector<TtwColumn> none;
  none.clear();
  if (!CanDraw(capText, irText) || columns <= 0 || columns > kMaxColumns) return none;
  const TtwPoint p = ConvertPoint(x, y);
  if (!InsideArea(p)) return none;
  table_ = std::make_unique<TtwTableItem>();
  table_->X = p.X;
  table_->Y = p.Y;
  table_->Width = area_.Right - p.X;
  table_->Height = area_.Bottom - p.Y;
  table_->ColumnCount = columns;
  table_->Columns.assign(static_cast<std::size_t>(columns), TtwColumn{table_->Width / columns, 0});
  table_->Settings = TableSettings;
  table_->Font = Font;
  table_->Pen = Pen;
  table_->Brush = Brush;
  return table_->Columns;
}

double TtwCustomDocumentEngine::NewRow(double height) {
  if (!active_ || !table_ || !current_page_item_) return 0;
  const auto& page = current_page_item_->Page;
  const double printable = page.HeightPx() - page.TopMarginPx() - page.BottomMarginPx();
  const double h = std::clamp(ConvertY(height), 0.0, std::max(0.0, printable));
  table_->Rows->emplace_back(static_cast<std::size_t>(table_->ColumnCount));
  table_->RowHeights.push_back(h);
  table_->CurrentRow = static_cast<int>(table_->RowHeights.size()) - 1;
  return Remaining(*table_, area_);
}

double TtwCustomDocumentEngine::NewRowAuto() {
  if (!active_ || !table_) return 0;
  const double factor = ConvertY(1);
  return NewRow(factor > 0 ? std::max(0.0, table_->Settings.RowHeight) / factor : 0);
}

void TtwCustomDocumentEngine::TableCellText(int column, const std::u16string& text) {
  if (!active_ || !table_ || table_->CurrentRow < 0 || column < 0 || column >= table_->ColumnCount) return;
  const TtwTableSettings& s = table_->Settings;
  TtwColumn& col = table_->Columns[static_cast<std::size_t>(column)];
  auto cell = std::make_unique<TtwTextItem>();
  cell->X = s.CellMarginLeft;
  cell->Y = s.CellMarginTop;
  cell->Font = table_->Font;
  cell->Brush.Style = TBrushStyle::bsClear;
  cell->TextEffects = TextEffects;
  const double inner = col.Width - s.CellMarginLeft - s.CellMarginRight;
  const double used = WrapText(text, cell->Lines, cell->Font, s.NoWrap, inner, inner);
  if (s.NoWrap) col.Width = std::max(col.Width, used + s.CellMarginLeft + s.CellMarginRight);
  const double needed = cell->Lines.Count() * LineHeight(cell->Font) + s.CellMarginTop + s.CellMarginBottom;
  double& rowHeight = table_->RowHeights[static_cast<std::size_t>(table_->CurrentRow)];
  rowHeight = std::max(rowHeight, needed);
  (*table_->Rows)[static_cast<std::size_t>(table_->CurrentRow)][static_cast<std::size_t>(column)] = std::move(cell);
}

void TtwCustomDocumentEngine::TableCellImage(int column, const TGraphic& graphic, double width, double height) {
  if (!active_ || !table_ || table_->CurrentRow < 0 || column < 0 || column >= table_->ColumnCount) return;
  if (!CanDraw(capImages, irImage)) return;
  const int index = AddImage(graphic);
  if (index < 0) return;
  const TtwTableSettings& s = table_->Settings;
  auto cell = std::make_unique<TtwImageItem>();
  cell->ImageIndex = index;
  cell->X = s.CellMarginLeft;
  cell->Y = s.CellMarginTop;
  cell->Width = std::max(0.0, ConvertX(width));
  cell->Height = std::max(0.0, ConvertY(height));
  cell->Box = {cell->X, cell->Y, cell->X + cell->Width, cell->Y + cell->Height};
  cell->ImageSettings = ImageSettings;
  cell->Brush = Brush;
  cell->Frame.DrawLeft = cell->Frame.DrawRight = cell->Frame.DrawTop = cell->Frame.DrawBottom = false;
  double& rowHeight = table_->RowHeights[static_cast<std::size_t>(table_->CurrentRow)];
  rowHeight = std::max(rowHeight, cell->Height + s.CellMarginTop + s.CellMarginBottom);
  (*table_->Rows)[static_cast<std::size_t>(table_->CurrentRow)][static_cast<std::size_t>(column)] = std::move(cell);
}

// Rows are counted while they fit above the area's bottom; the rows of each
// page get their own table item, and every page takes at least one row so
// that a row taller than a page cannot stall the split.
void TtwCustomDocumentEngine::EndTable() {
  auto table = std::move(table_);
  if (!table || !active_ || table->RowHeights.empty()) return;
  const int rows = static_cast<int>(table->RowHeights.size());
  int first = 0;
  double top = table->Y;
  while (first < rows && active_ && current_) {
    int n = 0;
    double height = 0;
    while (first + n < rows && (n == 0 || top + height + table->RowHeights[first + n] <= area_.Bottom)) {
      if (n == 0 && top + table->RowHeights[first] > area_.Bottom && top > area_.Top) break;
      height += table->RowHeights[static_cast<std::size_t>(first + n)];
      ++n;
    }
    if (n > 0) {
      auto part = std::make_unique<TtwTableItem>(*table);
      part->Y = top;
      part->FirstRow = first;
      part->PageRowCount = n;
      part->Height = height;
      current_->WriteY = top + height;
      AddItem(std::move(part));
      first += n;
    }
    if (first < rows) {
      NewPage();
      top = area_.Top;
    }
  }
}

// Per cell: OnCellDraw may restyle it; then its background, its grid lines
// (the frame's sides) in the pen, and its content.
void TtwCustomDocumentEngine::RenderTable(TtwTableItem& item) {
  double y = item.Y;
  const auto& rows = *item.Rows;
  for (int r = item.FirstRow; r < item.FirstRow + item.PageRowCount && r < static_cast<int>(rows.size()); ++r) {
    const double h = item.RowHeights[static_cast<std::size_t>(r)];
    double x = item.X;
    for (int c = 0; c < item.ColumnCount && c < static_cast<int>(item.Columns.size()); ++c) {
      const TtwColumn& col = item.Columns[static_cast<std::size_t>(c)];
      TPen pen = item.Pen;
      TBrush brush = item.Brush;
      TFont font = item.Font;
      TtwFrame frame;
      if (OnCellDraw) OnCellDraw(*this, r, c, pen, brush, font, frame);
      TPen clear = pen;
      clear.Style = TPenStyle::psClear;
      const double right = x + col.Width, bottom = y + h;
      RenderRectangle(clear, &brush, x, y, right, bottom);
      if (frame.DrawLeft) RenderLine(pen, x, y, x, bottom);
      if (frame.DrawRight) RenderLine(pen, right, y, right, bottom);
      if (frame.DrawTop) RenderLine(pen, x, y, right, y);
      if (frame.DrawBottom) RenderLine(pen, x, bottom, right, bottom);
      const auto& cells = rows[static_cast<std::size_t>(r)];
      TtwDocumentItem* cell = c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)].get() : nullptr;
      if (auto* text = dynamic_cast<TtwTextItem*>(cell)) {
        const double lh = LineHeight(font);
        const double inner = col.Width - item.Settings.CellMarginLeft - item.Settings.CellMarginRight;
        for (int k = 0; k < text->Lines.Count(); ++k) {
          std::u16string line = TrimLine(text->Lines[k]);
          const double lw = MeasureTextWidth(line, font);
          auto temp = LineItem(line, AlignedLeft(col.Alignment, x + text->X, inner, lw), y + text->Y + k * lh,
                               font, text->TextEffects);
          RenderText(*temp);
        }
      } else if (auto* image = dynamic_cast<TtwImageItem*>(cell)) {
        TtwImageItem placed = *image;
        placed.X += x;
        placed.Y += y;
        placed.Box = {placed.X, placed.Y, placed.X + placed.Width, placed.Y + placed.Height};
        RenderImage(placed);
      }
      x = right;
    }
    y += h;
  }
}

}  // namespace qp

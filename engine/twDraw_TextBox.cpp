// Text boxes: the drawing operation and the base rendering.
#include <algorithm>
#include <cmath>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMeasure.hpp"
#include "engine/twTextLayout.hpp"
#include "engine/twWordWrap.hpp"

namespace qp {

void TtwCustomDocumentEngine::TextBox(const TtwRect& rect, const std::u16string& text,
                                      std::uint8_t horz_alignment, std::uint8_t vert_alignment) {
  if (!CanDraw(capText, irText)) return;
  const TtwPoint a = ConvertPoint(rect.Left, rect.Top);
  // Only the top left corner decides whether the box is drawn. A far corner outside the area
  // merely shortens the box.
  if (!InsideArea(a)) return;
  const TtwPoint b = ConvertPoint(rect.Right, rect.Bottom);
  auto item = std::make_unique<TtwTextBoxItem>();
  item->X = a.X;
  item->Y = a.Y;
  // With the left edge at 100, the right at 900 and the area ending at 600, the width becomes 500.
  // A rectangle given right to left gets width 0, not a negative one.
  item->Width = std::max(0.0, std::min(b.X, DrawingArea().Right) - a.X);
  item->Height = std::max(0.0, std::min(b.Y, DrawingArea().Bottom) - a.Y);
  item->Font = Font;
  item->Brush = Brush;
  item->Pen = Pen;
  item->Frame = Frame;
  item->TextEffects = TextEffects;
  item->Angle = TextAngle();
  item->TextFlag = TextFlag();
  item->HorzAlignment = horz_alignment;
  item->VertAlignment = vert_alignment;
  // Wrapping uses the width after the cut at the area's edge, and RenderTextBox draws these stored
  // lines without wrapping again.
  const double inner = item->Width - Frame.LeftMargin - Frame.RightMargin;
  // A box with no room left still keeps its text, one line per break.
  WrapText(text, item->Lines, item->Font, false, std::max(inner, 0.0), std::max(inner, 0.0));
  AddItem(std::move(item));
}

// Frame sides, the fill, then the lines inside the frame's margins. The
// vertical position of the block counts from below the top margin for
// every alignment.
void TtwCustomDocumentEngine::RenderTextBox(TtwTextBoxItem& item) {
  const double l = item.X, t = item.Y, r = item.X + item.Width, b = item.Y + item.Height;
  const TtwFrame& f = item.Frame;
  if (f.DrawLeft) RenderLine(item.Pen, l, t, l, b);
  if (f.DrawRight) RenderLine(item.Pen, r, t, r, b);
  if (f.DrawTop) RenderLine(item.Pen, l, t, r, t);
  if (f.DrawBottom) RenderLine(item.Pen, l, b, r, b);
  // The fill uses a clear pen, so it adds no outline and only the sides chosen in the frame are
  // drawn.
  TPen clear = item.Pen;
  clear.Style = TPenStyle::psClear;
  RenderRectangle(clear, &item.Brush, l, t, r, b);

  const double lineHeight = LineHeight(item.Font);
  // Guards the division below. The frame and fill are already drawn, so a box without text still
  // shows.
  if (lineHeight <= 0 || item.Lines.Count() == 0) return;
  const double available = item.Height - f.TopMargin - f.BottomMargin;
  // Rounds to the nearest whole line: 50 pixels at a line height of 20 give 3 lines, the last
  // reaching 10 pixels past the available height.
  const int fits = static_cast<int>(std::lround(std::max(0.0, available) / lineHeight));
  const int count = std::min(fits, item.Lines.Count());
  const double block = count * lineHeight;
  double y = t + f.TopMargin;
  // 1 centres the block, 2 puts it at the bottom, and other values leave it at the top. With 100
  // available and a block of 60, y moves by 20 or 40.
  if (item.VertAlignment == 1) y += (available - block) / 2;
  if (item.VertAlignment == 2) y += available - block;
  const double left = l + f.LeftMargin;
  const double width = item.Width - f.LeftMargin - f.RightMargin;
  for (int k = 0; k < count; ++k, y += lineHeight) {
    std::u16string line = TrimLine(item.Lines[k]);
    const double lineWidth = MeasureTextWidth(line, item.Font);
    auto temp = LineItem(line, AlignedLeft(item.HorzAlignment, left, width, lineWidth), y, item.Font,
                         item.TextEffects);
    temp->Angle = item.Angle;
    temp->TextFlag = item.TextFlag;
    // The text's last line keeps its natural width. The test uses the full line count, so the last
    // visible line of a cut-off text is still justified.
    if (item.HorzAlignment == laJustify && k + 1 < item.Lines.Count()) {
      temp->Advances = JustifiedAdvances(line, item.Font, width);
    }
    RenderText(*temp);
  }
}

}  // namespace qp

// Paragraphs: the drawing operations and the base rendering.
//
// BeginPara opens a paragraph at the write position of the page or band;
// ParagraphText wraps text into it; lines beyond the room left on the page
// go to continuation paragraphs, one per following page, which EndPara
// places on new pages after adding the first. Indents and spacing are in
// screen pixels; the results are divided by the formatting's unit factor.
#include <algorithm>
#include <cmath>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMeasure.hpp"
#include "engine/twTextLayout.hpp"
#include "engine/twWordWrap.hpp"

namespace qp {

namespace {

double LineStep(const TtwParagraphItem& p) {
  const double spacing = p.Formatting.LineSpacing > 0 ? p.Formatting.LineSpacing : 1.0;
  return LineHeight(p.Font) * spacing;
}

int LinesThatFit(double room, double step) {
  return step > 0 && room > 0 ? static_cast<int>(std::floor(room / step + 1e-9)) : 0;
}

}  // namespace

void TtwCustomDocumentEngine::BeginPara() {
  if (!CanDraw(capText, irText) || !current_) return;
  const TtwTextFormatting& f = TextFormatting;
  const double y = std::max(current_->WriteY, area_.Top) + f.SpaceBefore;
  if (!InsideArea({area_.Left, y})) return;
  para_ = std::make_unique<TtwParagraphItem>();
  para_->X = area_.Left + f.LeftIndent;
  para_->Y = y;
  para_->Width = std::max(0.0, area_.Right - area_.Left - f.LeftIndent - f.RightIndent);
  para_->Height = 0;
  para_->Font = Font;
  para_->Brush = Brush;
  para_->Formatting = f;
  para_->TextEffects = TextEffects;
  para_more_.clear();
}

double TtwCustomDocumentEngine::ParagraphText(const std::u16string& text) {
  if (!active_ || !para_) return 0;
  const double step = LineStep(*para_);
  const bool first = para_->Lines.Count() == 0 && para_more_.empty();
  TWideStrings lines;
  const double width = para_->Width;
  WrapText(text, lines, para_->Font, false, first ? width - para_->Formatting.FirstIndent : width, width);

  for (const std::u16string& line : lines) {
    TtwParagraphItem* target = para_more_.empty() ? para_.get() : para_more_.back().get();
    const double room = target == para_.get() ? area_.Bottom - para_->Y : area_.Bottom - area_.Top;
    // A continuation always takes at least one line, so text never piles up.
    const int capacity = std::max(LinesThatFit(room, step), target == para_.get() ? 0 : 1);
    if (target->Lines.Count() >= capacity) {
      auto more = std::make_unique<TtwParagraphItem>();
      more->X = para_->X;
      more->Y = area_.Top;
      more->Width = para_->Width;
      more->Font = para_->Font;
      more->Brush = para_->Brush;
      more->Formatting = para_->Formatting;
      more->Formatting.FirstIndent = 0;  // continues the paragraph's text
      more->TextEffects = para_->TextEffects;
      para_more_.push_back(std::move(more));
      target = para_more_.back().get();
    }
    target->Lines.Add(line);
    target->Height = target->Lines.Count() * step;
  }
  const TtwParagraphItem& last = para_more_.empty() ? *para_ : *para_more_.back();
  const double factor = para_->Formatting.UnitFactor > 0 ? para_->Formatting.UnitFactor : 1.0;
  return (area_.Bottom - (last.Y + last.Height)) / factor;
}

void TtwCustomDocumentEngine::EndPara() {
  if (!para_) return;
  auto more = std::move(para_more_);
  auto para = std::move(para_);
  para_more_.clear();
  if (!active_ || !current_) return;
  const double after = para->Formatting.SpaceAfter;
  current_->WriteY = para->Y + para->Height + after;
  AddItem(std::move(para));
  for (auto& next : more) {
    NewPage();
    if (!active_ || !current_) return;
    next->Y = area_.Top;
    current_->WriteY = next->Y + next->Height + after;
    AddItem(std::move(next));
  }
}

// Each line as a text item, aligned by the formatting; justified lines
// (all but the item's last) have their spaces widened to fill the width.
void TtwCustomDocumentEngine::RenderParagraph(TtwParagraphItem& item) {
  const double step = LineStep(item);
  const std::uint8_t align = item.Formatting.Alignment;
  for (int k = 0; k < item.Lines.Count(); ++k) {
    std::u16string line = TrimLine(item.Lines[k]);
    const double indent = k == 0 ? item.Formatting.FirstIndent : 0;
    const double width = item.Width - indent;
    const double lineWidth = MeasureTextWidth(line, item.Font);
    auto temp = LineItem(line, AlignedLeft(align, item.X + indent, width, lineWidth), item.Y + k * step,
                         item.Font, item.TextEffects);
    if (align == laJustify && k + 1 < item.Lines.Count()) temp->Advances = JustifiedAdvances(line, item.Font, width);
    RenderText(*temp);
  }
}

}  // namespace qp

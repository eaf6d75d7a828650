/*
 * Supplies the steps for placing one line of text: trim it, find its left edge, spread its spaces
 * when justified, and wrap it in a text item. Widths and heights come from the measuring
 * functions, so the same font must be used throughout.
 */
#include "engine/twTextLayout.hpp"

#include "engine/twMeasure.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp {

std::u16string TrimLine(std::u16string_view line) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  std::size_t b = 0, e = line.size();
  while (b < e && blank(line[b])) ++b;
  while (e > b && blank(line[e - 1])) --e;
  return std::u16string(line.substr(b, e - b));
}

// With left 10, width 100 and a line of 40, right gives 70 and centre 40. A line wider than the
// box starts before left in both cases.
double AlignedLeft(std::uint8_t alignment, double left, double width, double lineWidth) {
  switch (alignment) {
    case laRight: return left + width - lineWidth;
    case laCenter: return left + (width - lineWidth) / 2;
    default: return left;
  }
}

std::vector<double> JustifiedAdvances(std::u16string_view line, const TFont& font, double width) {
  std::size_t spaces = 0;
  for (char16_t c : line) spaces += c == u' ';
  const double natural = MeasureTextWidth(line, font);
  // Also keeps the division below from seeing zero spaces.
  if (spaces == 0 || line.empty() || natural >= width) return {};
  // A 20 pixel gap over two spaces adds 10 to each; tabs are not widened.
  const double extra = (width - natural) / static_cast<double>(spaces);
  std::vector<double> advances;
  advances.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool pair = platform::codepage::utf16_char_at(line, i).units == 2;
    const double w = MeasureTextWidth(line.substr(i, pair ? 2 : 1), font);
    advances.push_back(w + (line[i] == u' ' ? extra : 0));
    if (pair) {
      // The zero keeps advances aligned with the UTF-16 units of the line.
      advances.push_back(0);
      ++i;
    }
  }
  return advances;
}

std::unique_ptr<TtwTextItem> LineItem(std::u16string line, double x, double y, const TFont& font,
                                      const TtwTextEffects& effects) {
  auto item = std::make_unique<TtwTextItem>();
  item->X = x;
  item->Y = y;
  item->Lines.Add(std::move(line));
  item->Font = font;
  item->Brush.Style = TBrushStyle::bsClear;
  item->TextEffects = effects;
  return item;
}

double LineHeight(const TFont& font) { return MeasureTextSize(u"W", font).Height; }

}  // namespace qp

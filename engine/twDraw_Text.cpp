// Text drawing operations of the document engine.
#include <cmath>
#include <numbers>
#include <string_view>

#include "engine/twBidi.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMeasure.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp {

namespace {

// A text item at a page point with the engine's current tools; nothing when
// the point lies outside the drawing area.
void AddTextItem(TtwCustomDocumentEngine& e, const TtwPoint& p, std::u16string text,
                 const TtwRect* clip = nullptr) {
  if (!e.InsideArea(p)) return;
  auto item = std::make_unique<TtwTextItem>();
  item->X = p.X;
  item->Y = p.Y;
  item->Lines.Add(std::move(text));
  item->Angle = e.TextAngle();
  item->Font = e.Font;
  item->Brush = e.Brush;
  item->TextEffects = e.TextEffects;
  item->TextFlag = e.TextFlag();
  if (clip) {
    item->ClipOn = true;
    item->ClipRect = *clip;
  }
  e.AddItem(std::move(item));
}

struct FormatTag {
  std::u16string_view text;
  TFontStyle style;
  bool on;
};

constexpr FormatTag kTags[] = {
    {u"<B>", fsBold, true},       {u"</B>", fsBold, false},       {u"<I>", fsItalic, true},
    {u"</I>", fsItalic, false},   {u"<U>", fsUnderline, true},    {u"</U>", fsUnderline, false},
    {u"<S>", fsStrikeOut, true},  {u"</S>", fsStrikeOut, false},
};

// The tag at the start of s (compared case-insensitively), or nullptr.
const FormatTag* TagAt(std::u16string_view s) {
  for (const FormatTag& tag : kTags) {
    if (s.size() < tag.text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.text.size() && same; ++i) {
      char16_t c = s[i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      same = c == tag.text[i];
    }
    if (same) return &tag;
  }
  return nullptr;
}

}  // namespace

void TtwCustomDocumentEngine::TextOut(const std::u16string& text, double x, double y) {
  if (!CanDraw(capText, irText)) return;
  AddTextItem(*this, ConvertPoint(x, y), text);
}

void TtwCustomDocumentEngine::TextOutClipped(const TtwRect& rect, const std::u16string& text,
                                             double x, double y) {
  if (!CanDraw(capText, irText)) return;
  const TtwPoint a = ConvertPoint(rect.Left, rect.Top), b = ConvertPoint(rect.Right, rect.Bottom);
  const TtwRect clip{a.X, a.Y, b.X, b.Y};
  AddTextItem(*this, ConvertPoint(x, y), text, &clip);
}

// Runs between the style tags become text items side by side; x advances by
// each run's width in the font it was drawn with. The coordinates are
// converted once. The font's style is as before the call afterwards, so a
// tag left open does not leak into later text.
void TtwCustomDocumentEngine::TextOutFormatted(const std::u16string& text, double x, double y) {
  if (!CanDraw(capText, irText)) return;
  TtwPoint p = ConvertPoint(x, y);
  const TFontStyles original = Font.Style;
  std::u16string run;
  auto flush = [&] {
    if (run.empty()) return;
    const double width = MeasureTextWidth(run, Font);
    AddTextItem(*this, p, std::move(run));
    p.X += width;
    run.clear();
  };
  bool escaped = false;  // the previous character was a dropped "/"
  int slashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'/') {
      ++slashes;
      escaped = slashes % 2 == 1;
      if (!escaped) run += u'/';
      continue;
    }
    if (c == u'<' && !escaped) {
      if (const FormatTag* tag = TagAt(std::u16string_view(text).substr(i))) {
        flush();
        Font.Style = tag->on ? (Font.Style | tag->style) : (Font.Style & ~tag->style);
        i += tag->text.size() - 1;
        continue;
      }
    }
    escaped = false;
    run += c;
  }
  flush();
  Font.Style = original;
}

// One text item per character (a surrogate pair is one character); the
// point moves by the character advance along the text angle, forwards or
// backwards. Page y grows downwards, so a counter-clockwise angle moves y up.
void TtwCustomDocumentEngine::TextOutStepped(const std::u16string& text, bool forward, double x,
                                             double y) {
  if (!CanDraw(capText, irText)) return;
  const double radians = text_angle_ * std::numbers::pi / 180.0;
  const double sign = forward ? 1.0 : -1.0;
  for (std::size_t i = 0; i < text.size();) {
    const std::u16string ch = text.substr(i, platform::codepage::utf16_char_at(text, i).units);
    TextOut(ch, x, y);
    const double advance = CharacterAdvance(ch, Font, ConvertY(1));
    x += sign * std::cos(radians) * advance;
    y -= sign * std::sin(radians) * advance;
    i += ch.size();
  }
}

void TtwCustomDocumentEngine::SetTextAngle(int degrees) { text_angle_ = ((degrees % 360) + 360) % 360; }

void TtwCustomDocumentEngine::SetTextFlag(std::uint8_t flag) { text_flag_ = flag; }

TtwPoint TtwCustomDocumentEngine::MeasureText(const std::u16string& text, const TFont& font) const {
  const TtwTextSize s = MeasureTextSize(text, font);
  return {s.Width, s.Height};
}

std::u16string TtwCustomDocumentEngine::ReorderBidiText(const std::u16string& text) {
  return ::qp::ReorderBidiText(text);
}

}  // namespace qp

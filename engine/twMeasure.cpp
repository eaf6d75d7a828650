/*
 * Measures text by translating a TFont into a platform font request, creating that font from the
 * system catalog on each call and reading the extent it reports; the width and the character step
 * are both derived from MeasureTextSize.
 */
#include "engine/twMeasure.hpp"

#include "platform/fonts/font_catalog.hpp"

namespace qp {

namespace fonts = platform::fonts;

fonts::FontRequest FontRequestOf(const TFont& font) {
  fonts::FontRequest r;
  r.face_name = font.Name;
  r.height = font.Height;
  r.weight = font.Has(fsBold) ? fonts::kWeightBold : fonts::kWeightNormal;
  r.italic = font.Has(fsItalic);
  r.underline = font.Has(fsUnderline);
  r.strikeout = font.Has(fsStrikeOut);
  r.charset = font.Charset;
  switch (font.Pitch) {
    case TFontPitch::fpDefault: r.pitch_and_family = fonts::kDefaultPitch; break;
    case TFontPitch::fpFixed: r.pitch_and_family = fonts::kFixedPitch; break;
    case TFontPitch::fpVariable: r.pitch_and_family = fonts::kVariablePitch; break;
  }
  return r;
}

TtwTextSize MeasureTextSize(std::u16string_view text, const TFont& font) {
  const auto f = fonts::FontCatalog::system().create_font(FontRequestOf(font));
  // Only the height of the space is used; the width is a fixed 1, not the space's own.
  if (text.empty()) {
    const fonts::TextExtent space = f->text_extent(u" ");
    return {1.0, static_cast<double>(space.cy)};
  }
  const fonts::TextExtent e = f->text_extent(text);
  return {static_cast<double>(e.cx), static_cast<double>(e.cy)};
}

double MeasureTextWidth(std::u16string_view text, const TFont& font) {
  return MeasureTextSize(text, font).Width;
}

double CharacterAdvance(std::u16string_view text, const TFont& font, double pixelsPerUnitY) {
  const double h = MeasureTextSize(text, font).Height;
  // A text 18 pixels high at 2 pixels per unit steps 9 units; with a unit size of 0 the step is
  // 18, which also avoids the division.
  return pixelsPerUnitY > 0 ? h / pixelsPerUnitY : h;
}

}  // namespace qp

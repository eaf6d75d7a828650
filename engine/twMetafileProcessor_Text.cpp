// Metafile processor: text records, the text anchor, and underline and
// strike-out rules folded into the text they belong to.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "engine/metafile_font.hpp"
#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/reverse_cmap.hpp"

namespace qp {
namespace emf = platform::emf;
namespace fonts = platform::fonts;
namespace cp = platform::codepage;

TFont TtwMetafileProcessor::CurrentFont() const { return mfp::font_of(dc_); }

std::shared_ptr<const fonts::Font> TtwMetafileProcessor::PlatformFont(const TFont& font) const {
  return mfp::platform_font(font);
}

// Turns a run into UTF-16 by one of three routes: glyph indices through the font's reverse cmap,
// wide text as recorded, ANSI text through the charset of the selected font. The result can differ
// in length from the run, so TextRun has to match the advances to it afterwards.
std::u16string TtwMetafileProcessor::Characters(const emf::TextRun& run, bool wide) const {
  std::u16string out;
  if (run.options & emf::ETO_GLYPH_INDEX) {
    // Glyph indices: back to characters through the font's cmap.
    std::shared_ptr<const fonts::ReverseCmap> cmap;
    // Without a platform font cmap stays null, and every glyph then becomes the replacement
    // character instead of vanishing.
    if (auto font = PlatformFont(CurrentFont())) cmap = cmaps_.of(*font);
    std::u16string glyphs = wide ? run.text : std::u16string(run.ansi.begin(), run.ansi.end());
    for (char16_t g : glyphs) {
      char32_t c = cmap ? cmap->character(g) : 0;
      if (c == 0) c = cp::kReplacementChar;
      cp::append_utf16(out, c);
    }
    return out;
  }
  // NULs are dropped here; the advance loop in TextRun skips the same positions, so the two must
  // change together.
  if (wide) {
    for (char16_t u : run.text)
      if (u) out.push_back(u);
    return out;
  }
  return mfp::ansi_characters(run.ansi, dc_.font.log.char_set);
}

// Builds one text item from a run: optional background rectangle, characters, angle, advances,
// then the anchor moved to the top left of the text. dc_ must already hold the state in force for
// this record.
void TtwMetafileProcessor::TextRun(const emf::TextRun& run, bool wide, const emf::RectL& bounds) {
  (void)bounds;
  // GDI fills the opaque rectangle with the background colour even without text.
  bool has_rect = !(run.options & emf::ETO_NO_RECT) && run.rect.right > run.rect.left &&
                  run.rect.bottom > run.rect.top;
  if ((run.options & emf::ETO_OPAQUE) && has_rect && shapes_on_) {
    auto s = std::make_unique<TtwShapeItem>();
    s->Kind = skRectangle;
    s->Pen.Style = TPenStyle::psClear;
    s->Brush = std::make_unique<TBrush>();
    s->Brush->Color = dc_.bk_color;
    s->Points = {Pt(run.rect.left, run.rect.top), Pt(run.rect.right, run.rect.bottom)};
    s->Count = 2;
    AddItem(std::move(s));
  }
  std::u16string text = Characters(run, wide);
  // The rectangle above is already added at this point, but an empty run neither moves
  // text_advance_ nor re-arms pending_rule_.
  if (text.empty()) return;

  auto item = std::make_unique<TtwTextItem>();
  item->FromMetafile = true;
  item->TextFlag = engine_.TextFlag();
  item->Font = CurrentFont();
  item->Angle = static_cast<int>(std::lround(dc_.font.log.escapement / 10.0)) % 360;
  // The escapement turns counter-clockwise in logical space; a mapping that mirrors one axis
  // (a y axis pointing up, say) turns it the other way on the page.
  {
    const auto& m = dc_.transform.world();
    // The sign of the determinant tells whether the mapping mirrors. With unit_x 1, unit_y -1 and
    // an identity world matrix it is -1, so 30 degrees becomes 330.
    double det = dc_.transform.unit_x() * dc_.transform.unit_y() * (m.m11 * m.m22 - m.m12 * m.m21);
    if (det < 0) item->Angle = (360 - item->Angle) % 360;
  }
  // The remainder keeps the sign of the escapement: -900 gives -90, which becomes 270 here.
  if (item->Angle < 0) item->Angle += 360;

  // Advances in page pixels: one per character, the x of each (dx, dy) pair with ETO_PDY.
  const auto& w = dc_.transform.world();
  // The length of the transformed x unit vector, so advances stay right along a rotated baseline:
  // m11 = 0 and m12 = 2 still scale by 2.
  double ux = dc_.transform.unit_x() * std::hypot(w.m11, w.m12);
  bool pdy = (run.options & emf::ETO_PDY) != 0;
  std::size_t step = pdy ? 2 : 1;
  std::size_t chars = wide ? run.text.size() : run.ansi.size();
  // A dx array too short for the run is ignored as a whole; Advances stays empty and the width
  // comes from the font.
  if (run.dx.size() >= chars * step) {
    bool glyphs = (run.options & emf::ETO_GLYPH_INDEX) != 0;
    for (std::size_t i = 0; i < chars; ++i) {
      double a = run.dx[i * step] * std::fabs(ux);
      // A NUL the text dropped gives its advance to the character before it.
      if (wide && !glyphs && run.text[i] == 0) {
        if (!item->Advances.empty()) item->Advances.back() += a;
        continue;
      }
      item->Advances.push_back(a);
    }
    // Converted ANSI text or surrogate pairs may change the count: keep them only when they match.
    if (item->Advances.size() != text.size()) item->Advances.clear();
  }

  auto font = PlatformFont(item->Font);
  // Estimates for when no platform font is found. Width then stays 0 unless there are advances, so
  // centred and right-aligned text is not shifted.
  double width = 0, height = std::abs(item->Font.Height), ascent = height * 0.8;
  if (!item->Advances.empty()) {
    for (double a : item->Advances) width += a;
  } else if (font) {
    width = font->text_extent(text).cx;
  }
  if (font) {
    height = font->text_metrics().tmHeight;
    ascent = font->text_metrics().tmAscent;
  }

  std::uint32_t align = dc_.text_align;
  bool update = (align & emf::TA_UPDATECP) && CurrentPositionMode;
  mfp::MfpPoint ref;
  if (update) {
    ref = Page(dc_.position.x, dc_.position.y);
    // text_advance_ is in page units, unlike the logical dc_.position, so it is added after the
    // mapping. The run's own reference point is not used in this mode.
    ref.x += text_advance_;
  } else {
    ref = Page(run.reference.x, run.reference.y);
  }
  double along = 0;
  // TA_CENTER includes the TA_RIGHT bit, and TA_BASELINE the TA_BOTTOM bit, so the wider value
  // must be compared in full first.
  if ((align & emf::TA_CENTER) == emf::TA_CENTER) along = width / 2;
  else if (align & emf::TA_RIGHT) along = width;
  double down = 0;
  if ((align & emf::TA_BASELINE) == emf::TA_BASELINE) down = ascent;
  else if (align & emf::TA_BOTTOM) down = height;
  if (update) {
    // Centred text leaves the current position where it was; right-aligned text moves it back by
    // the width, other text forward.
    if ((align & emf::TA_CENTER) == emf::TA_CENTER) {
    } else if (align & emf::TA_RIGHT) {
      text_advance_ -= width;
    } else {
      text_advance_ += width;
    }
  }
  double a = item->Angle * std::numbers::pi / 180;
  // Steps back from the reference point along the baseline and up to the top of the text, with
  // page y growing downwards. At 0 degrees this is (ref.x - along, ref.y - down); at 90 degrees it
  // is (ref.x - down, ref.y + along).
  item->X = ref.x - along * std::cos(a) - down * std::sin(a);
  item->Y = ref.y + along * std::sin(a) - down * std::cos(a);
  if (!std::isfinite(item->X) || !std::isfinite(item->Y)) return Skip(0);

  if ((run.options & emf::ETO_CLIPPED) && !(run.options & emf::ETO_NO_RECT)) {
    item->ClipOn = true;
    mfp::MfpPoint p = Page(run.rect.left, run.rect.top), q = Page(run.rect.right, run.rect.bottom);
    // A mirrored mapping can swap the corners, so they are put in order again.
    item->ClipRect = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
  }
  item->Brush.Color = dc_.bk_color;
  if (dc_.bk_mode == emf::TRANSPARENT) item->Brush.Style = TBrushStyle::bsClear;
  item->Lines.Add(std::move(text));
  AddText(std::move(item));
  // Lets FoldRule take rules for this text; it refuses once the value is no longer positive.
  pending_rule_ = 4;
}

// Tries to absorb a thin box as a style of the last text. On false the text is unchanged and the
// box is still the caller's to handle. Only unrotated text qualifies, because the tests compare
// plain page x and y.
bool TtwMetafileProcessor::FoldRule(const mfp::MfpRect& box) {
  if (pending_rule_ <= 0 || !last_text_ || last_text_->Angle != 0) return false;
  auto font = PlatformFont(last_text_->Font);
  if (!font) return false;
  const auto& tm = font->text_metrics();
  double em = std::abs(last_text_->Font.Height);
  double thick = box.bottom - box.top;
  // The limit grows with the font but is at least 3: height 12 allows 3, height 40 allows 6.
  if (thick <= 0 || thick > std::max(3.0, em * 0.15)) return false;
  if (std::fabs(box.left - last_text_->X) > 2) return false;
  double baseline = last_text_->Y + tm.tmAscent;
  // With Y = 100, ascent 16 and descent 4 the baseline is 116: a top from 115 to 121 means
  // underline, while a strike-out needs its top at 103.2 or lower on the page and its bottom no
  // further down than 116. Underline is tested first, so it wins where both fit.
  if (box.top >= baseline - 1 && box.top <= baseline + tm.tmDescent + 1) {
    last_text_->Font.Style |= fsUnderline;
  } else if (box.bottom <= baseline && box.top >= last_text_->Y + tm.tmAscent * 0.2) {
    last_text_->Font.Style |= fsStrikeOut;
  } else {
    return false;
  }
  return true;
}

// Returns true for text records even when text_on_ is off, so they count as handled; false means
// the type is not a text record.
bool TtwMetafileProcessor::HandleText(const Record& r, std::uint32_t type) {
  switch (type) {
    case emf::EMR_EXTTEXTOUTA:
    case emf::EMR_EXTTEXTOUTW: {
      const auto& t = std::get<emf::TextOutRecord>(r);
      if (text_on_) TextRun(t.run, type == emf::EMR_EXTTEXTOUTW, t.bounds);
      return true;
    }
    case emf::EMR_POLYTEXTOUTA:
    case emf::EMR_POLYTEXTOUTW: {
      const auto& t = std::get<emf::PolyTextOutRecord>(r);
      if (text_on_)
        for (const auto& run : t.runs) TextRun(run, type == emf::EMR_POLYTEXTOUTW, t.bounds);
      return true;
    }
    case emf::EMR_SMALLTEXTOUT: {
      const auto& s = std::get<emf::SmallTextOutRecord>(r);
      if (!text_on_) return true;
      emf::TextRun run;
      run.reference = s.reference;
      // This record's rectangle is not copied to the run, so ETO_NO_RECT keeps TextRun from
      // filling or clipping with it. dx stays empty too, and the width comes from the font.
      run.options = (s.options & ~emf::ETO_SMALL_CHARS) | emf::ETO_NO_RECT;
      bool small = (s.options & emf::ETO_SMALL_CHARS) != 0;
      if (small) {
        // Each unit carries one ANSI byte, which Characters later decodes by the font's charset.
        for (char16_t u : s.text) run.ansi.push_back(static_cast<char>(u & 0xFF));
      } else {
        run.text = s.text;
      }
      TextRun(run, !small, s.bounds);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp

// Text runs: clipping against the clip rectangle, glyph-index runs turned
// into characters piece by piece, placement by the text angle.
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "frontend/twDriverIntf.hpp"
#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twcmapParser.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp::frontend {

namespace emf = platform::emf;
namespace fonts = platform::fonts;

std::int32_t twVisibleCount(const std::int32_t* positions, std::int32_t count, std::int64_t edge) {
  if (!positions || count <= 0) return 0;
  std::int32_t n = 0;
  while (n < count && positions[n] <= edge) ++n;
  return n;
}

namespace {

fonts::FontRequest request_of(const emf::LogFontW& f) {
  fonts::FontRequest r;
  r.set_face_name(f.face_name);
  r.height = f.height;
  r.weight = f.weight;
  r.italic = f.italic != 0;
  r.underline = f.underline != 0;
  r.charset = f.char_set;
  r.escapement = f.escapement;
  r.orientation = f.orientation;
  return r.normalized();
}

}  // namespace

void TtwDriverIntf::TextOut(std::int32_t X, std::int32_t Y, std::int32_t Reserved1,
                            std::int32_t Reserved2, const char16_t* Text,
                            const std::int32_t* Positions, std::int32_t Reserved3,
                            std::int32_t Count, bool GlyphIndices) {
  (void)Reserved1;
  (void)Reserved2;
  (void)Reserved3;
  if (!FTextEnabled || !FCanvas || !Text || Count <= 0) return;
  try {
    // The run: at most Count units, never past the text's terminator.
    std::u16string text;
    for (std::int32_t i = 0; i < Count && Text[i] != 0; ++i) text.push_back(Text[i]);
    std::int32_t n = static_cast<std::int32_t>(text.size());
    std::vector<std::int32_t> dx;
    if (Positions) {
      // Characters starting beyond the clip rectangle (with a fixed
      // tolerance) are cut; the clip rectangle itself never changes here.
      if (FClipSet) {
        n = twVisibleCount(Positions, n,
                           static_cast<std::int64_t>(FDeviceClipRect[2]) + kTextClipTolerance);
      }
      if (n <= 0) return;
      const std::int32_t full = static_cast<std::int32_t>(text.size());
      text.resize(static_cast<std::size_t>(n));
      dx.resize(static_cast<std::size_t>(n), 0);
      // Positions come from the driver: differences are taken wide and kept
      // within the 32-bit advance.
      auto advance = [&](std::int32_t k) {
        const std::int64_t d = static_cast<std::int64_t>(Positions[k + 1]) - Positions[k];
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, INT32_MIN, INT32_MAX));
      };
      for (std::int32_t k = 0; k + 1 < n; ++k) dx[k] = advance(k);
      // The last advance is known when the run was cut after it.
      if (n < full) dx[n - 1] = advance(n - 1);
    }

    const fonts::FontRequest request = request_of(FFont);
    std::shared_ptr<const fonts::Font> font;
    try {
      font = fonts::FontCatalog::system().create_font(request);
    } catch (const platform::PlatformError&) {
      font.reset();  // no usable font: the text is drawn without one
    }

    // Pieces: characters, and glyph indices that have no character.
    std::vector<TtwGlyphRunPiece> pieces;
    if (GlyphIndices) {
      if (font) FCmapParser->SelectFont(font);
      else FCmapParser->SelectFont(request);
      pieces = FCmapParser->ConvertRuns(text);
    } else {
      pieces.push_back(TtwGlyphRunPiece{false, 0, text});
    }

    // Width and height in device pixels, for the placement by angle.
    const double a = FTextAngle;
    double w = 0, h = 0;
    if (font) {
      std::u16string chars;
      for (const auto& p : pieces) chars += p.Text;
      const fonts::TextExtent e = font->text_extent(chars);
      w = e.cx;
      h = e.cy;
    }
    const double rad = a * std::numbers::pi / 180.0;
    const double s = std::sin(rad), c = std::cos(rad);
    std::int32_t y = Y;
    if (a >= -180 && a <= -90) y = Y - twRoundEven(h * c);
    else if (a >= 0 && a <= 90) y = Y + twRoundEven(w * s);
    else if (a >= 91 && a <= 180) y = Y + twRoundEven(w * s) - twRoundEven(h * c);
    else if (a >= 181 && a <= 270) y = Y - twRoundEven(h * c);

    FCanvas->save_dc();
    SetTextMapping();
    FCanvas->set_bk_mode(emf::TRANSPARENT);
    FCanvas->set_text_color(FTextColor);
    emf::LogFontW lf = FFont;
    lf.escapement = lf.orientation = FTextAngle * 10;
    lf.out_precision = lf.clip_precision = 0;
    const std::uint32_t handle = FCanvas->create_font(lf);
    FCanvas->select_object(handle);

    std::optional<emf::RectL> rect;
    if (Positions && FTextAngle == 0 && FClipSet) {
      rect = emf::RectL{FDeviceClipRect[0], FDeviceClipRect[1], FDeviceClipRect[2],
                        FDeviceClipRect[3]};
    }
    // Each piece starts where its first glyph starts along the baseline.
    double along = 0;
    std::size_t next = 0;
    for (const auto& p : pieces) {
      for (; next < p.First; ++next) {
        if (Positions) along += dx[next];
        else if (font) along += GlyphIndices ? font->glyph_advance(text[next])
                                             : font->text_extent(std::u16string(1, text[next])).cx;
      }
      const emf::PointL ref{twRoundEven(X + along * c), twRoundEven(y - along * s)};
      std::uint32_t options = p.IsGlyphs ? emf::ETO_GLYPH_INDEX : 0;
      // One advance per unit: a character beyond U+FFFF carries its glyph's
      // advance on its first unit and none on the second.
      std::vector<std::int32_t> piece_dx;
      if (Positions) {
        std::size_t glyph = p.First;
        for (std::size_t u = 0; u < p.Text.size(); ++glyph) {
          const std::size_t units = p.IsGlyphs ? 1 : platform::codepage::utf16_char_at(p.Text, u).units;
          piece_dx.push_back(dx[glyph]);
          if (units == 2) piece_dx.push_back(0);
          u += units;
        }
      }
      FCanvas->ext_text_out(ref, options, rect, p.Text, piece_dx);
    }
    FCanvas->restore_dc(-1);
    FCanvas->delete_object(handle);
  } catch (const qp::Error& e) {
    ReportError(e.what());
  }
}

}  // namespace qp::frontend

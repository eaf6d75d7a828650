// The pixel renderer: text. The face and its metrics come from the font
// service (the faces the PDF takes); advances are the recorded ones when
// the record has them, else the font's; the glyphs are drawn by the surface.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/metafile_font.hpp"
#include "engine/metafile_renderer_sink.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_fallback.hpp"
#include "platform/fonts/text_shaper.hpp"

namespace qp::mfp {

namespace emf = platform::emf;
namespace fonts = platform::fonts;

namespace {

// Except for double-byte text, entry i stands for recorded character i, so one index serves this
// list, the advances and run.dx.
struct Placed {
  std::uint32_t glyph = 0;
  bool drawn = true;  // false for a NUL or the second half of a surrogate pair
};

// along and down are directions of length 1, w and h page pixels. From (10, 20) with along (1, 0),
// down (0, 1), w 30 and h 5 the corners are (10, 20), (40, 20), (40, 25), (10, 25).
graphics::Figure box(MfpPoint o, MfpPoint along, MfpPoint down, double w, double h) {
  return {{{o.x, o.y},
           {o.x + along.x * w, o.y + along.y * w},
           {o.x + along.x * w + down.x * h, o.y + along.y * w + down.y * h},
           {o.x + down.x * h, o.y + down.y * h}},
          true};
}

}  // namespace

// Brings each kind of text record to text_run. False means the type is not a text record; true
// says only that it was taken, even if nothing was drawn. The type must match what the record
// holds, or std::get throws.
bool RendererSink::text(MetafilePlayer& player, const emf::Record& record, std::uint32_t type) {
  switch (type) {
    case emf::EMR_EXTTEXTOUTA:
    case emf::EMR_EXTTEXTOUTW:
      text_run(player, std::get<emf::TextOutRecord>(record).run, type == emf::EMR_EXTTEXTOUTW);
      return true;
    case emf::EMR_POLYTEXTOUTA:
    case emf::EMR_POLYTEXTOUTW:
      for (const auto& run : std::get<emf::PolyTextOutRecord>(record).runs)
        text_run(player, run, type == emf::EMR_POLYTEXTOUTW);
      return true;
    // The small record is rebuilt as an ordinary run. It gets no dx, so its advances come from the
    // font, and ETO_NO_RECT keeps text_run from filling or clipping to a rectangle.
    case emf::EMR_SMALLTEXTOUT: {
      const auto& s = std::get<emf::SmallTextOutRecord>(record);
      emf::TextRun run;
      run.reference = s.reference;
      run.options = (s.options & ~emf::ETO_SMALL_CHARS) | emf::ETO_NO_RECT;
      const bool small = (s.options & emf::ETO_SMALL_CHARS) != 0;
      if (small) {
        for (char16_t u : s.text) run.ansi.push_back(static_cast<char>(u & 0xFF));
      } else {
        run.text = s.text;
      }
      text_run(player, run, !small);
      return true;
    }
    default:
      return false;
  }
}

void RendererSink::text_run(MetafilePlayer& player, const emf::TextRun& run, bool wide) {
  const MfpDcState& dc = player.dc();
  const auto& t = dc.transform;
  const auto& w = t.world();
  // A rectangle without width or height counts as none; one with its sides swapped still counts.
  const bool has_rect = !(run.options & emf::ETO_NO_RECT) && run.rect.right != run.rect.left &&
                        run.rect.bottom != run.rect.top;
  // Each corner is mapped by itself, so a rotated or sheared rectangle keeps its true outline.
  auto rect_figure = [&]() {
    const auto& r = run.rect;
    const MfpPoint a = player.to_page(r.left, r.top), b = player.to_page(r.right, r.top),
                   c = player.to_page(r.right, r.bottom), d = player.to_page(r.left, r.bottom);
    return graphics::Figure{{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}}, true};
  };
  // GDI fills the opaque rectangle with the background colour even without text.
  if ((run.options & emf::ETO_OPAQUE) && has_rect) {
    if (t.rotates()) {
      surface_.fill({rect_figure()}, graphics::FillRule::winding, graphics::Paint{surface_rgb(dc.bk_color)});
    } else {
      // Without rotation two opposite corners are enough, but a mirroring mapping can swap them,
      // hence the min and max.
      const MfpPoint a = player.to_page(run.rect.left, run.rect.top), b = player.to_page(run.rect.right, run.rect.bottom);
      surface_.fill_rects({{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}},
                          graphics::Paint{surface_rgb(dc.bk_color)});
    }
  }
  const std::size_t units = run.chars();
  if (units == 0) return;
  const TFont tf = font_of(dc);
  const auto font = platform_font(tf);
  if (!font) return;

  // The glyphs, one entry per recorded character (each has its advance).
  std::vector<Placed> placed;
  // The codes are already glyph indices here, so they skip the character lookup and, further down,
  // the split into faces.
  const bool glyph_ids = (run.options & emf::ETO_GLYPH_INDEX) != 0;
  if (glyph_ids) {
    for (std::size_t i = 0; i < units; ++i)
      placed.push_back({wide ? std::uint32_t(run.text[i]) : std::uint32_t(std::uint8_t(run.ansi[i])), true});
  } else if (wide) {
    for (std::size_t i = 0; i < units; ++i) {
      const char16_t u = run.text[i];
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && run.text[i + 1] >= 0xDC00 && run.text[i + 1] < 0xE000) {
        // For example D83D DE00: 0x3D shifted by 10 is 0xF400, plus 0x200 and 0x10000 gives
        // 0x1F600.
        const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(run.text[i + 1]) - 0xDC00);
        placed.push_back({font->glyph_index(c), true});
        // The second half keeps an entry of its own, otherwise all later characters would take the
        // wrong recorded advance.
        placed.push_back({0, false});
        ++i;
        continue;
      }
      // An unpaired surrogate also comes here and is looked up as it stands. A NUL draws nothing
      // but still moves the pen by its recorded advance.
      placed.push_back({u ? font->glyph_index(u) : 0u, u != 0});
    }
  } else {
    const std::u16string chars = ansi_characters(run.ansi, dc.font.log.char_set);
    if (chars.size() == units) {
      for (char16_t c : chars) placed.push_back({font->glyph_index(c), true});
    } else {
      // Double-byte characters: one glyph each, their advances from the font.
      for (char16_t c : chars) placed.push_back({font->glyph_index(c), true});
    }
  }

  // Characters the face lacks are drawn in the faces linked in for them,
  // and complex-script ranges shaped, as the PDF and SVG take them.
  struct Segment {
    // Half-open range of indices into both placed and chars.
    std::size_t begin = 0, end = 0;
    std::shared_ptr<const fonts::Font> face;
    bool covered = true;
    // Empty means the range is drawn character by character.
    std::vector<fonts::ShapedGlyph> shaped;
    double shaped_width = 0;  // pixels
  };
  std::vector<Segment> segments;
  const std::u16string_view chars(run.text.data(), std::min(run.text.size(), units));
  // In the ordinary case, one face and no complex script, segments stays empty and the glyphs
  // found above are drawn directly.
  if (wide && !glyph_ids && placed.size() == units &&
      (fonts::needs_shaping(chars) || !fonts::covers_all(*font, chars))) {
    for (const auto& piece : fonts::split_by_coverage(font, chars, fonts::FontCatalog::system())) {
      const std::u16string_view part = chars.substr(piece.begin, piece.end - piece.begin);
      for (const auto& range : fonts::script_ranges(part)) {
        // Ranges count from the start of their piece: range 2 to 5 of a piece that begins at 10 is
        // 12 to 15 in chars.
        Segment seg{piece.begin + range.begin, piece.begin + range.end, piece.font, piece.covered, {}, 0};
        if (range.complex && piece.covered) {
          seg.shaped = fonts::shape_text(*seg.face, chars.substr(seg.begin, seg.end - seg.begin));
          // Shaper advances are thousandths of the em: 600 at an em of 20 pixels is 12 pixels.
          for (const auto& g : seg.shaped) seg.shaped_width += g.advance * font->em_pixels() / 1000.0;
        }
        segments.push_back(std::move(seg));
      }
    }
  }

  // Advances along the baseline (and across it with ETO_PDY), page pixels.
  const double ux = std::fabs(t.unit_x() * std::hypot(w.m11, w.m12));
  const double uy = std::fabs(t.unit_y() * std::hypot(w.m21, w.m22));
  const bool pdy = (run.options & emf::ETO_PDY) != 0;
  // With ETO_PDY dx holds pairs: character 3 has its advance in dx[6] and its vertical offset in
  // dx[7].
  const std::size_t step = pdy ? 2 : 1;
  // Recorded advances are used for the whole run or not at all. Double-byte text has fewer entries
  // than units, so it takes the font's.
  const bool recorded = placed.size() == units && run.dx.size() >= units * step;
  std::vector<double> along(placed.size()), across(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (recorded) {
      along[i] = run.dx[i * step] * ux;
      // Recorded offsets count upwards, across counts down the page: 4 units at uy 0.5 become -2,
      // two pixels up.
      if (pdy) across[i] = -run.dx[i * step + 1] * uy;
    } else {
      along[i] = placed[i].drawn ? font->glyph_advance(static_cast<std::uint16_t>(placed[i].glyph)) : 0;
    }
    // One absurd advance would throw every later glyph off the page or make the width useless, so
    // it counts as 0.
    if (!std::isfinite(along[i]) || std::fabs(along[i]) > 1e7) along[i] = 0;
    if (!std::isfinite(across[i]) || std::fabs(across[i]) > 1e7) across[i] = 0;
  }
  // Without recorded advances the linked faces and the shaper say how far
  // their characters reach.
  if (!recorded)
    for (const Segment& seg : segments) {
      if (!seg.shaped.empty()) {
        // The first character carries the width of the whole range, say 30, 0, 0, so the next
        // segment starts right behind it.
        for (std::size_t i = seg.begin; i < seg.end; ++i) along[i] = 0;
        along[seg.begin] = seg.shaped_width;
        continue;
      }
      if (!seg.covered || seg.face == font || !(seg.face->em_pixels() > 0)) continue;
      // The linked face's advances are in its own em. Glyphs are drawn at the requested one, so 20
      // against 10 doubles them.
      const double scale = font->em_pixels() / seg.face->em_pixels();
      for (std::size_t i = seg.begin; i < seg.end; ++i)
        if (placed[i].drawn)
          along[i] = scale * seg.face->glyph_advance(
                                 seg.face->glyph_index(platform::codepage::utf16_char_at(chars, i).code_point));
    }
  double width = 0;
  for (double a : along) width += a;

  // The direction of the baseline: the escapement turns counter-clockwise in
  // logical space, the other way on the page under a mapping that mirrors.
  double degrees = dc.font.log.escapement / 10.0;
  // A negative determinant means the world transform and page mapping together mirror the text.
  const double det = t.unit_x() * t.unit_y() * (w.m11 * w.m22 - w.m12 * w.m21);
  if (det < 0) degrees = -degrees;
  if (!std::isfinite(degrees)) degrees = 0;
  const double angle = degrees * std::numbers::pi / 180;
  // The page's y grows downwards, hence the minus. At 90 degrees dir is (0, -1), up the page, and
  // down is (1, 0).
  const MfpPoint dir{std::cos(angle), -std::sin(angle)}, down{std::sin(angle), std::cos(angle)};

  const auto& tm = font->text_metrics();
  const double ascent = tm.tmAscent, descent = tm.tmDescent, height = tm.tmHeight;
  const std::uint32_t align = dc.text_align;
  const bool update = (align & emf::TA_UPDATECP) != 0;
  MfpPoint ref = update ? player.to_page(dc.position.x, dc.position.y) : player.to_page(run.reference.x, run.reference.y);
  // Earlier runs that update the position have left their distance in text_advance_; it is applied
  // along this run's own baseline.
  if (update) ref = {ref.x + dir.x * text_advance_, ref.y + dir.y * text_advance_};
  double shift = 0;
  // TA_CENTER contains the bit of TA_RIGHT, so the full mask must be tested first; TA_BASELINE and
  // TA_BOTTOM below are alike.
  if ((align & emf::TA_CENTER) == emf::TA_CENTER) shift = width / 2;
  else if (align & emf::TA_RIGHT) shift = width;
  // With ascent 16 and descent 4 the drop is 16 for top, 0 for baseline and -4 for bottom
  // alignment.
  double drop = ascent;  // from the reference point down to the baseline
  if ((align & emf::TA_BASELINE) == emf::TA_BASELINE) drop = 0;
  else if (align & emf::TA_BOTTOM) drop = -descent;
  // Changed only after ref was taken, so it affects the next run, not this one. Centred text
  // leaves the position alone.
  if (update) {
    if ((align & emf::TA_CENTER) == emf::TA_CENTER) {
    } else if (align & emf::TA_RIGHT) {
      text_advance_ -= width;
    } else {
      text_advance_ += width;
    }
  }
  const MfpPoint base{ref.x - dir.x * shift + down.x * drop, ref.y - dir.y * shift + down.y * drop};
  if (!std::isfinite(base.x) || !std::isfinite(base.y)) return;

  const bool clipped = (run.options & emf::ETO_CLIPPED) && has_rect;
  if (clipped) {
    // The rectangle is added to the state's own clip, which has to be set again after the last
    // drawing call.
    graphics::Clip c = clip_of(dc.clip);
    c.paths.push_back({{rect_figure()}, graphics::FillRule::winding});
    surface_.set_clip(c);
  }
  // The background of the text cells in OPAQUE mode.
  const MfpPoint top{base.x - down.x * ascent, base.y - down.y * ascent};
  // Must come before the glyphs, which it would otherwise cover.
  if (dc.bk_mode == emf::OPAQUE && width > 0 && !(run.options & emf::ETO_OPAQUE))
    surface_.fill({box(top, dir, down, width, height)}, graphics::FillRule::winding,
                  graphics::Paint{surface_rgb(dc.bk_color)});

  const std::uint32_t color = surface_rgb(dc.text_color);
  const auto draw = [&](const fonts::Font& face, const std::vector<graphics::Glyph>& glyphs) {
    const auto& resolved = face.resolved();
    const graphics::FontFile file{resolved.file, resolved.face_index, resolved.simulated_bold,
                                  resolved.simulated_italic};
    // Linked faces at the requested face's em, as the line's metrics are its.
    surface_.draw_glyphs(file, font->em_pixels(), angle, 1.0, glyphs, color);
  };
  if (segments.empty()) {
    std::vector<graphics::Glyph> glyphs;
    double pen = 0, rise = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (placed[i].drawn)
        glyphs.push_back({placed[i].glyph, base.x + dir.x * pen + down.x * rise, base.y + dir.y * pen + down.y * rise});
      // Entries that are not drawn move the pen too.
      pen += along[i];
      rise += across[i];
    }
    draw(*font, glyphs);
  } else {
    // Running sums, so a segment can find its start without walking the earlier ones: advances 5,
    // 0, 7 give 0, 5, 5, 12.
    std::vector<double> pen_at(placed.size() + 1, 0), rise_at(placed.size() + 1, 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      pen_at[i + 1] = pen_at[i] + along[i];
      rise_at[i + 1] = rise_at[i] + across[i];
    }
    const auto at = [&](double pen, double rise) {
      return std::make_pair(base.x + dir.x * pen + down.x * rise, base.y + dir.y * pen + down.y * rise);
    };
    for (const Segment& seg : segments) {
      std::vector<graphics::Glyph> glyphs;
      const fonts::Font& face = *seg.face;
      if (!seg.shaped.empty()) {
        // The range starts where its first character goes; inside it the
        // shaper places the glyphs.
        const double scale = font->em_pixels() / 1000.0;
        double pen = pen_at[seg.begin];
        for (const auto& g : seg.shaped) {
          // The shaper's y offsets point up while rise grows downwards, hence the subtraction.
          const auto [x, y] = at(pen + g.x_offset * scale, rise_at[seg.begin] - g.y_offset * scale);
          glyphs.push_back({g.glyph, x, y});
          pen += g.advance * scale;
        }
      } else {
        for (std::size_t i = seg.begin; i < seg.end; ++i) {
          if (!placed[i].drawn) continue;
          const char32_t c = platform::codepage::utf16_char_at(chars, i).code_point;
          const auto [x, y] = at(pen_at[i], rise_at[i]);
          // placed holds indices of the requested face, so the character is looked up again in the
          // segment's face. Uncovered characters get glyph 0.
          glyphs.push_back({seg.covered ? face.glyph_index(c) : 0u, x, y});
        }
      }
      draw(face, glyphs);
    }
  }

  // Underline and strike-out: bars along the run, as thick as the font says.
  const auto& om = font->outline_metrics();
  // above_baseline is the bar's upper edge and the thickness extends downwards from it; a position
  // of -3 starts three pixels below the baseline. Thin bars are widened to one pixel to stay
  // visible.
  auto bar = [&](double above_baseline, double thickness) {
    thickness = std::max(1.0, thickness);
    const MfpPoint o{base.x - down.x * above_baseline, base.y - down.y * above_baseline};
    surface_.fill({box(o, dir, down, width, thickness)}, graphics::FillRule::winding, graphics::Paint{color});
  };
  if (dc.font.log.underline && width > 0) bar(om.otmsUnderscorePosition, om.otmsUnderscoreSize);
  if (dc.font.log.strike_out && width > 0) bar(om.otmsStrikeoutPosition, om.otmsStrikeoutSize);
  if (clipped) surface_.set_clip(clip_of(dc.clip));
}

}  // namespace qp::mfp

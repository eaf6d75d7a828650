/*
 * Translates recorded pens, brushes and stock object indices into the engine's drawing types, and
 * keeps the created objects in a table by index. The make functions reduce a record to a style and
 * a plain colour, keeping the recorded pen bits beside them. Pattern brushes are decoded to a
 * bitmap plus an average colour. A monochrome pattern stays black and white in its stored brush;
 * brush_as_drawn recolours a copy with the text and background colours in force at the time of
 * drawing.
 */
#include "engine/metafile_objects.hpp"

#include <memory>

#include "engine/twBitmap.hpp"
#include "engine/metafile_dib.hpp"

namespace qp::mfp {
namespace emf = platform::emf;

namespace {

// The mask strips the end cap, join and type bits before comparing. PS_ALTERNATE has no
// counterpart and becomes a dotted pen, while PS_USERSTYLE falls to solid, its dashes being kept
// separately by make_ext_pen.
TPenStyle pen_style(std::uint32_t style) {
  switch (style & emf::PS_STYLE_MASK) {
    case emf::PS_DASH: return TPenStyle::psDash;
    case emf::PS_DOT: return TPenStyle::psDot;
    case emf::PS_DASHDOT: return TPenStyle::psDashDot;
    case emf::PS_DASHDOTDOT: return TPenStyle::psDashDotDot;
    case emf::PS_NULL: return TPenStyle::psClear;
    case emf::PS_INSIDEFRAME: return TPenStyle::psInsideFrame;
    case emf::PS_ALTERNATE: return TPenStyle::psDot;
    default: return TPenStyle::psSolid;
  }
}

// Clears the top byte, which in a COLORREF can carry flags rather than colour.
TColor rgb_only(emf::ColorRef c) { return c & 0x00FFFFFF; }

}  // namespace

// Reverses pen_style except for the styles merged there: a pen read from PS_ALTERNATE comes back
// as PS_DOT.
std::uint32_t pen_style_code(TPenStyle style) {
  switch (style) {
    case TPenStyle::psDash: return emf::PS_DASH;
    case TPenStyle::psDot: return emf::PS_DOT;
    case TPenStyle::psDashDot: return emf::PS_DASHDOT;
    case TPenStyle::psDashDotDot: return emf::PS_DASHDOTDOT;
    case TPenStyle::psClear: return emf::PS_NULL;
    case TPenStyle::psInsideFrame: return emf::PS_INSIDEFRAME;
    case TPenStyle::psSolid: break;
  }
  return emf::PS_SOLID;
}

MfpPen make_pen(const emf::LogPen& p) {
  MfpPen pen;
  pen.pen.Style = pen_style(p.style);
  pen.pen.Color = rgb_only(p.color);
  pen.width = p.width > 0 ? p.width : 0;
  // Width 1 counts as cosmetic as well, so it stays one pixel wide under any scaling although
  // width holds 1.
  pen.cosmetic = p.width <= 1;
  pen.style = p.style;
  return pen;
}

MfpPen make_ext_pen(std::uint32_t style, std::uint32_t width, std::uint32_t brush_style,
                    emf::ColorRef color, std::span<const std::uint32_t> user_style) {
  MfpPen pen;
  // A null brush makes the pen invisible whatever line style was recorded.
  pen.pen.Style = brush_style == emf::BS_NULL ? TPenStyle::psClear : pen_style(style);
  pen.pen.Color = rgb_only(color);
  bool geometric = (style & emf::PS_GEOMETRIC) != 0;
  // The recorded width counts only for geometric pens; others get 0, the one-pixel pen.
  pen.width = geometric ? static_cast<double>(width) : 0;
  pen.cosmetic = !geometric || width <= 1;
  pen.style = style;
  // A pattern of dashes nobody could mean is left out (the pen stays solid).
  if ((style & emf::PS_STYLE_MASK) == emf::PS_USERSTYLE && user_style.size() <= 16)
    pen.user_style.assign(user_style.begin(), user_style.end());
  return pen;
}

// A style or hatch not listed here keeps the Style of a new TBrush, with the recorded colour
// already set.
MfpBrush make_brush(const emf::LogBrush& b) {
  MfpBrush brush;
  brush.brush.Color = rgb_only(b.color);
  switch (b.style) {
    case emf::BS_SOLID: brush.brush.Style = TBrushStyle::bsSolid; break;
    case emf::BS_NULL: brush.brush.Style = TBrushStyle::bsClear; break;
    case emf::BS_HATCHED:
      switch (b.hatch) {
        case emf::HS_HORIZONTAL: brush.brush.Style = TBrushStyle::bsHorizontal; break;
        case emf::HS_VERTICAL: brush.brush.Style = TBrushStyle::bsVertical; break;
        case emf::HS_FDIAGONAL: brush.brush.Style = TBrushStyle::bsFDiagonal; break;
        case emf::HS_BDIAGONAL: brush.brush.Style = TBrushStyle::bsBDiagonal; break;
        case emf::HS_CROSS: brush.brush.Style = TBrushStyle::bsCross; break;
        case emf::HS_DIAGCROSS: brush.brush.Style = TBrushStyle::bsDiagCross; break;
        default: break;
      }
      break;
    default: break;
  }
  return brush;
}

// The negative height asks for an em height of 13, and character set 1 is DEFAULT_CHARSET, which
// is resolved to the system's only when the font is used.
MfpFont default_font() {
  MfpFont f;
  f.log.height = -13;
  f.log.weight = 400;
  f.log.char_set = 1;
  f.log.face_name = u"Arial";
  return f;
}

std::optional<MfpObject> stock_object(std::uint32_t index) {
  auto brush = [](TColor c, TBrushStyle s) {
    MfpBrush b;
    b.brush.Color = c;
    b.brush.Style = s;
    return MfpObject{b};
  };
  // Width and cosmetic keep their defaults, so stock pens are one pixel wide under any transform.
  auto pen = [](TColor c, TPenStyle s) {
    MfpPen p;
    p.pen.Color = c;
    p.pen.Style = s;
    return MfpObject{p};
  };
  switch (index) {
    case emf::WHITE_BRUSH: return brush(0xFFFFFF, TBrushStyle::bsSolid);
    case emf::LTGRAY_BRUSH: return brush(0xC0C0C0, TBrushStyle::bsSolid);
    case emf::GRAY_BRUSH: return brush(0x808080, TBrushStyle::bsSolid);
    case emf::DKGRAY_BRUSH: return brush(0x404040, TBrushStyle::bsSolid);
    case emf::BLACK_BRUSH: return brush(0x000000, TBrushStyle::bsSolid);
    case emf::NULL_BRUSH: return brush(0xFFFFFF, TBrushStyle::bsClear);
    case emf::WHITE_PEN: return pen(0xFFFFFF, TPenStyle::psSolid);
    case emf::BLACK_PEN: return pen(0x000000, TPenStyle::psSolid);
    case emf::NULL_PEN: return pen(0x000000, TPenStyle::psClear);
    // All stock fonts share one face and size; their differences in pitch and family are not
    // reproduced.
    case emf::OEM_FIXED_FONT: case emf::ANSI_FIXED_FONT: case emf::ANSI_VAR_FONT:
    case emf::SYSTEM_FONT: case emf::DEVICE_DEFAULT_FONT: case emf::SYSTEM_FIXED_FONT:
    case emf::DEFAULT_GUI_FONT:
      return MfpObject{default_font()};
    case emf::DEFAULT_PALETTE: return MfpObject{MfpPalette{}};
    // DC_BRUSH and DC_PEN get the fixed colours a new device context starts with, white and black.
    case emf::DC_BRUSH: return brush(0xFFFFFF, TBrushStyle::bsSolid);
    case emf::DC_PEN: return pen(0x000000, TPenStyle::psSolid);
    default: return std::nullopt;
  }
}

// Leaves monochrome false, so the pattern is drawn in its own colours unless the flag is set on
// the result afterwards.
MfpBrush make_dib_brush(const emf::Dib& dib) {
  MfpBrush result;
  TBrush& brush = result.brush;
  auto pic = decode_dib(dib.info, dib.bits);
  if (!pic || pic->pixels.size() > 4096 * 4096) return result;
  auto bmp = std::make_shared<TBitmap>(pic->width, pic->height);
  std::uint64_t r = 0, g = 0, b = 0;
  for (std::int32_t y = 0; y < pic->height; ++y)
    for (std::int32_t x = 0; x < pic->width; ++x) {
      const std::uint32_t px = pic->at(x, y);
      // The channel order changes here: decoded pixels hold red in bits 16 to 23, a TColor in its
      // low byte. The pixel 0xFF112233 is stored as 0x332211.
      bmp->SetPixel(x, y, RGB(static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                              static_cast<std::uint8_t>(px)));
      r += (px >> 16) & 0xFF;
      g += (px >> 8) & 0xFF;
      b += px & 0xFF;
    }
  const std::uint64_t n = pic->pixels.size();
  // Plain mean of each channel, rounded down: equal numbers of black and white pixels give 127 for
  // all three.
  brush.Color = RGB(static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n), static_cast<std::uint8_t>(b / n));
  brush.Bitmap = std::move(bmp);
  return result;
}

bool MfpObjectTable::put(std::uint32_t index, MfpObject object) {
  // Index 0 stands for the metafile itself, so nothing may be stored there.
  if (index == 0 || index > kMaxIndex) return false;
  objects_.insert_or_assign(index, std::move(object));
  return true;
}

bool MfpObjectTable::remove(std::uint32_t index) { return objects_.erase(index) > 0; }

// The pointer refers to the object inside the map. It survives puts under other indices, but
// removing its index ends it and a put under the same index changes what it shows.
const MfpObject* MfpObjectTable::get(std::uint32_t index) const {
  auto it = objects_.find(index);
  return it == objects_.end() ? nullptr : &it->second;
}

TColor pattern_color(const MfpBrush& brush, TColor pixel, TColor text_color, TColor bk_color) {
  // Pixels are compared without their top byte, and in a monochrome pattern only exact black takes
  // the text colour.
  if (!brush.monochrome) return pixel & 0xFFFFFF;
  return ((pixel & 0xFFFFFF) == 0 ? text_color : bk_color) & 0xFFFFFF;
}

TBrush brush_as_drawn(const MfpBrush& brush, TColor text_color, TColor bk_color) {
  // Returning early for a bitmap without pixels also keeps n below from being zero.
  if (!brush.monochrome || !brush.brush.Bitmap || brush.brush.Bitmap->Pixels().empty()) return brush.brush;
  TBrush out = brush.brush;
  // The stored brush shares its bitmap through a pointer, so the recolouring works on a copy. Done
  // in place, it would lose the black and white that the next drawing needs with other colours.
  auto recoloured = std::make_shared<TBitmap>(*brush.brush.Bitmap);
  // The colour that stands for the pattern where it cannot be drawn as one
  // is its average, as for any pattern brush.
  std::uint64_t r = 0, g = 0, b = 0;
  for (int y = 0; y < recoloured->Height(); ++y)
    for (auto& c : recoloured->Row(y)) {
      c = pattern_color(brush, c, text_color, bk_color);
      r += c & 0xFF;
      g += (c >> 8) & 0xFF;
      b += (c >> 16) & 0xFF;
    }
  const std::uint64_t n = recoloured->Pixels().size();
  // The average is taken after recolouring: a half black, half white pattern with red text on a
  // white background gives RGB(255, 127, 127).
  out.Color = RGB(static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n), static_cast<std::uint8_t>(b / n));
  out.Bitmap = std::move(recoloured);
  return out;
}

}  // namespace qp::mfp

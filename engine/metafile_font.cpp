/*
 * Turns the font recorded in a device context into a TFont, and that into a font of the font
 * catalog. font_of does the first step and works out the pixel height from the context's
 * transform; platform_font does the second from the TFont alone. ansi_characters resolves the
 * default character set by the same rule as font_of, so that text and font agree on it.
 */
#include "engine/metafile_font.hpp"

#include <algorithm>
#include <cmath>

#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"

namespace qp::mfp {

namespace fonts = platform::fonts;
namespace cp = platform::codepage;

namespace {

std::uint8_t actual_charset(std::uint8_t recorded) {
  return recorded == fonts::kDefaultCharset ? static_cast<std::uint8_t>(cp::system_charset()) : recorded;
}

}  // namespace

TFont font_of(const MfpDcState& dc) {
  const auto& lf = dc.font.log;
  TFont f;
  f.Name = cp::utf16_to_utf8(lf.face_name);
  if (f.Name.empty()) f.Name = "Arial";
  f.Charset = actual_charset(lf.char_set);
  // The low two bits hold the pitch; the value 3 leaves the pitch a new TFont has.
  switch (lf.pitch_and_family & 3) {
    case 0: f.Pitch = TFontPitch::fpDefault; break;
    case 1: f.Pitch = TFontPitch::fpFixed; break;
    case 2: f.Pitch = TFontPitch::fpVariable; break;
    default: break;
  }
  f.Style = 0;
  if (lf.italic) f.Style |= fsItalic;
  if (lf.weight >= 600) f.Style |= fsBold;
  if (lf.underline) f.Style |= fsUnderline;
  if (lf.strike_out) f.Style |= fsStrikeOut;
  // Height in page pixels along the text's vertical axis.
  const auto& w = dc.transform.world();
  // The length of the transformed vertical unit vector, so a rotation alone does not change the
  // size: height -20 with unit_y 0.5 and a world turned by 30 degrees gives -10.
  const double scale = std::fabs(dc.transform.unit_y()) * std::hypot(w.m21, w.m22);
  double h = lf.height * scale;
  // Has to come before the clamp, which would let a NaN through to lround.
  if (!std::isfinite(h)) h = 0;
  h = std::clamp(h, -double(fonts::kMaxFontHeight), double(fonts::kMaxFontHeight));
  f.Height = static_cast<std::int32_t>(std::lround(h));
  // A recorded height that rounds to nothing keeps its sign at one pixel: -3 at scale 0.1 is -0.3,
  // rounds to 0 and becomes -1.
  if (f.Height == 0) f.Height = lf.height == 0 ? fonts::kDefaultCellHeight : (lf.height < 0 ? -1 : 1);
  f.Color = dc.text_color;
  return f;
}

std::shared_ptr<const fonts::Font> platform_font(const TFont& font) {
  fonts::FontRequest req;
  req.face_name = font.Name;
  req.height = font.Height;
  // TFont keeps only a bold flag, so a recorded weight of 600 or 900 is requested as 700 and one
  // of 500 as 400.
  req.weight = font.Has(fsBold) ? 700 : 400;
  req.italic = font.Has(fsItalic);
  req.charset = font.Charset;
  req.pitch_and_family = static_cast<std::uint8_t>(font.Pitch);
  try {
    return fonts::FontCatalog::system().create_font(req.normalized());
  } catch (const qp::Error&) {  // no font at all: the text goes without one
    return nullptr;
  }
}

std::u16string ansi_characters(const std::string& ansi, std::uint8_t charset) {
  std::string bytes;
  for (char b : ansi)
    if (b) bytes.push_back(b);
  const unsigned page = cp::charset_to_code_page(actual_charset(charset));
  try {
    return cp::to_utf16(bytes, page);
  } catch (const qp::Error&) {  // a code page the system cannot convert
    return cp::to_utf16(bytes, 1252);
  }
}

}  // namespace qp::mfp

// EMF → WMF: text. The string goes out as META_EXTTEXTOUT in the code page
// of a character set that can hold it (the font's own when it can), one
// advance per byte; the font turns by its escapement through the world
// transform and the mapping.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/metafile_to_wmf_sink.hpp"
#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_request.hpp"

namespace qp::mfp::wmf_out {

namespace emf = platform::emf;
namespace cp = platform::codepage;
namespace fonts = platform::fonts;

namespace {

// Character sets tried in this order for text the font's own cannot hold.
constexpr unsigned kFallbackCharsets[] = {
    cp::kAnsiCharset,    cp::kEastEuropeCharset, cp::kRussianCharset, cp::kGreekCharset,
    cp::kTurkishCharset, cp::kBalticCharset,     cp::kHebrewCharset,  cp::kArabicCharset,
    cp::kVietnameseCharset, cp::kThaiCharset,    cp::kShiftJisCharset, cp::kHangulCharset,
    cp::kGb2312Charset,  cp::kChineseBig5Charset};

// The largest value a signed 16-bit count holds; META_EXTTEXTOUT stores its string length in such
// a field.
constexpr std::size_t kMaxTextBytes = 32767;

// An unknown character set makes the lookup throw, which counts as not fitting, so the fallback
// search in text_run simply goes on to its next candidate.
bool fits(std::u16string_view text, unsigned charset) {
  try {
    const unsigned page = cp::charset_to_code_page(charset);
    return cp::is_supported_code_page(cp::resolve_code_page(page)) && cp::can_express(text, page);
  } catch (const qp::Error&) {
    return false;
  }
}

// The text's characters (UTF-16 units) and each unit's advance in logical units.
struct Characters {
  std::u16string text;
  // Otherwise one entry per UTF-16 unit of text. A character of several units has its whole
  // advance on the first and zeros on the rest, so a sum over its units gives the right length.
  std::vector<double> advances;  // empty when the record had none
};

// The name is cut at its first NUL (or taken whole when there is none) and encoded in the
// character set's code page. Symbol fonts, and names that page cannot take, use 1252.
std::string face_bytes(const std::u16string& face, unsigned charset) {
  std::u16string name = face.substr(0, face.find(u'\0'));
  std::string out;
  try {
    out = cp::from_utf16(name, charset == cp::kSymbolCharset ? 1252 : cp::charset_to_code_page(charset));
  } catch (const qp::Error&) {
    out = cp::from_utf16(name, 1252);
  }
  // The face name field has 32 bytes, one of them for the closing NUL.
  if (out.size() > 31) out.resize(31);
  return out;
}

}  // namespace

// Builds the font the device context asks for and reads its character map backwards, from glyph to
// character. A glyph without a character becomes U+FFFD rather than vanishing. The caller passes
// one glyph at a time, so that it knows which characters share that glyph's advance.
std::u16string WmfSink::glyph_text(const MfpDcState& dc, const std::u16string& glyphs) {
  const auto& lf = dc.font.log;
  fonts::FontRequest req;
  req.set_face_name(lf.face_name);
  req.height = lf.height;
  req.weight = lf.weight;
  req.italic = lf.italic != 0;
  req.charset = lf.char_set;
  req.pitch_and_family = lf.pitch_and_family;
  std::shared_ptr<const fonts::ReverseCmap> cmap;
  try {
    if (auto font = fonts::FontCatalog::system().create_font(req.normalized())) cmap = cmaps_.of(*font);
  } catch (const qp::Error&) {  // no font at all: the characters stay unknown
  }
  std::u16string out;
  for (char16_t g : glyphs) {
    char32_t c = cmap ? cmap->character(g) : 0;
    if (c == 0) c = 0xFFFD;
    cp::append_utf16(out, c);
  }
  return out;
}

// Works in three stages: the string becomes UTF-16 with advances, then bytes of one character set
// with a rounded advance per byte, then a record preceded by the objects and modes it relies on.
// Those state records have to come first, since playback draws with whatever is selected at that
// point.
void WmfSink::text_run(MetafilePlayer& player, const emf::TextRun& run, bool wide) {
  const MfpDcState& dc = player.dc();
  const MfpTransform& t = dc.transform;
  const auto& lf = dc.font.log;
  const std::uint32_t type = wide ? emf::EMR_EXTTEXTOUTW : emf::EMR_EXTTEXTOUTA;

  // ---- the characters and their advances
  const bool pdy = (run.options & emf::ETO_PDY) != 0;
  // With ETO_PDY the array holds pairs of x and y advances and only the x is read: character 3
  // takes run.dx[6].
  const std::size_t step = pdy ? 2 : 1, count = run.chars();
  // An array too short for the whole string is ignored altogether, which also keeps dx_of within
  // bounds.
  const bool with_dx = run.dx.size() >= count * step && count > 0;
  auto dx_of = [&](std::size_t i) { return with_dx ? double(run.dx[i * step]) : 0.0; };
  Characters chars;
  if (run.options & emf::ETO_GLYPH_INDEX) {
    const std::u16string glyphs = wide ? run.text : std::u16string(run.ansi.begin(), run.ansi.end());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const std::u16string c = glyph_text(dc, glyphs.substr(i, 1));
      chars.text += c;
      for (std::size_t k = 0; k < c.size(); ++k) chars.advances.push_back(k == 0 ? dx_of(i) : 0.0);
    }
  } else if (wide) {
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      if (run.text[i] == 0) {  // a NUL gives its advance to the character before it
        if (!chars.advances.empty()) chars.advances.back() += dx_of(i);
        continue;
      }
      chars.text.push_back(run.text[i]);
      chars.advances.push_back(dx_of(i));
    }
  } else {
    unsigned page = cp::charset_to_code_page(lf.char_set == cp::kDefaultCharset ? cp::system_charset() : lf.char_set);
    for (std::size_t i = 0; i < run.ansi.size(); ++i) {
      if (run.ansi[i] == 0) continue;
      std::u16string c;
      try {
        c = cp::to_utf16(run.ansi.substr(i, 1), page);
      } catch (const qp::Error&) {
        c = cp::to_utf16(run.ansi.substr(i, 1), 1252);
      }
      chars.text += c;
      for (std::size_t k = 0; k < c.size(); ++k) chars.advances.push_back(k == 0 ? dx_of(i) : 0.0);
    }
  }
  // Without an array the entries pushed above are only zeros; left in, they would pile the
  // characters on top of each other. Empty advances lead to an empty dx, and the font's own widths
  // apply.
  if (!with_dx) chars.advances.clear();

  // ---- the character set and the bytes
  unsigned charset = lf.char_set == cp::kDefaultCharset ? cp::system_charset() : lf.char_set;
  // Symbol text skips the search for another character set, because its characters are positions
  // in that font and mean nothing in a different code page.
  const bool symbol = charset == cp::kSymbolCharset;
  if (!symbol && !fits(chars.text, charset)) {
    bool found = false;
    for (unsigned c : kFallbackCharsets)
      if (fits(chars.text, c)) {
        charset = c;
        found = true;
        break;
      }
    if (!found) approximate(type);  // characters no code page holds become '?'
  }
  unsigned page = 1252;
  if (!symbol) {
    const unsigned p = cp::charset_to_code_page(charset);
    // Charset and page change together here: the font created below must name the set the bytes
    // are encoded in.
    if (cp::is_supported_code_page(cp::resolve_code_page(p))) page = p;
    else charset = cp::kAnsiCharset;
  }

  // The baseline on the page: the escapement's direction in logical units
  // (counter-clockwise with y down, as in MM_TEXT) through the world
  // transform and the mapping, so that a mirroring mapping turns it the
  // other way. Advances are lengths along it.
  const auto& w = t.world();
  const double e = lf.escapement * std::numbers::pi / 1800;
  // Transforming both the origin and the tip and subtracting removes the translation. For example,
  // an escapement of 900 gives the tip (0, -1); at a scale of 2 the baseline is (0, -2), along is
  // 2 and the angle comes back as 900.
  const MfpPoint o = t.to_page(0, 0), tip = t.to_page(std::cos(e), -std::sin(e));
  const MfpPoint baseline{tip.x - o.x, tip.y - o.y};
  double along = std::hypot(baseline.x, baseline.y);
  if (!std::isfinite(along)) along = 0;
  std::string bytes;
  std::vector<std::int16_t> dx;
  double pos = 0;
  long placed = 0;
  for (std::size_t i = 0; i < chars.text.size();) {
    std::size_t n = 1;
    // A surrogate pair is encoded as one character; its halves have no code page bytes of their
    // own.
    if (i + 1 < chars.text.size() && (chars.text[i] & 0xFC00) == 0xD800 && (chars.text[i + 1] & 0xFC00) == 0xDC00) n = 2;
    const std::u16string_view c(chars.text.data() + i, n);
    std::string b;
    if (symbol) {
      b.push_back(static_cast<char>(c[0] & 0xFF));  // symbol fonts: the character's low byte
    } else {
      try {
        b = cp::from_utf16(c, page);
      } catch (const qp::Error&) {
        b = "?";
      }
    }
    if (b.empty()) b = "?";
    if (bytes.size() + b.size() > kMaxTextBytes) {
      approximate(type);
      break;
    }
    bytes += b;
    if (!chars.advances.empty()) {
      double a = 0;
      for (std::size_t k = i; k < i + n; ++k) a += chars.advances[k];
      pos += a * along;
      // The running position is rounded, not each advance, so errors do not add up: three advances
      // of 1.4 reach 1.4, 2.8 and 4.2, giving 1, 2 and 1, where rounding each would give 1, 1 and
      // 1. The clamp keeps lround within a 32-bit long.
      const long now = std::isfinite(pos) ? std::lround(std::clamp(pos, -1e9, 1e9)) : placed;
      dx.push_back(static_cast<std::int16_t>(std::clamp<long>(now - placed, -32768, 32767)));
      placed = now;
      // The format wants an advance for each byte, so the first byte carries the character's
      // advance and the others add nothing.
      for (std::size_t k = 1; k < b.size(); ++k) dx.push_back(0);
    }
    i += n;
  }

  // ---- the opaque and clipping rectangle
  prepare(player);
  std::uint16_t options = 0;
  std::optional<wmf::RectS> rect;
  const bool has_rect = !(run.options & emf::ETO_NO_RECT) && (run.options & (emf::ETO_OPAQUE | emf::ETO_CLIPPED)) &&
                        run.rect.right > run.rect.left && run.rect.bottom > run.rect.top;
  if (has_rect) {
    if (!t.rotates()) {
      const MfpPoint a = player.to_page(run.rect.left, run.rect.top), b = player.to_page(run.rect.right, run.rect.bottom);
      // A mirroring mapping can swap the corners, hence the minimum and maximum.
      rect = wmf::RectS{s16(std::min(a.x, b.x)), s16(std::min(a.y, b.y)), s16(std::max(a.x, b.x)), s16(std::max(a.y, b.y))};
      options = static_cast<std::uint16_t>(run.options & (emf::ETO_OPAQUE | emf::ETO_CLIPPED));
    } else {
      // A turned rectangle: the opaque one is filled first; the clip is lost.
      if (run.options & emf::ETO_OPAQUE) {
        // The null pen keeps an outline from widening the filled area. Since options and rect stay
        // unset on this path, the text record does not paint the background rectangle again.
        need_null_pen();
        need_solid_brush(dc.bk_color);
        need_mode(&WmfDc::fill_mode, wmf::Function::SetPolyFillMode, 1);
        const auto& r = run.rect;
        polygons({MfpFigure{{player.to_page(r.left, r.top), player.to_page(r.right, r.top),
                             player.to_page(r.right, r.bottom), player.to_page(r.left, r.bottom)},
                            true}});
      }
      if (run.options & emf::ETO_CLIPPED) approximate(type);
    }
  }
  // An empty string still has to be written when it is opaque, as it fills its rectangle.
  if (bytes.empty() && !(options & emf::ETO_OPAQUE)) return;

  // ---- the font: height across the baseline, turned by escapement and world rotation
  wmf::LogFont f;
  // The length of the transformed y axis, without its sign, so the sign of lf.height survives: -12
  // at a scale of 2 becomes -24. In GDI a negative height means character height and a positive
  // one cell height.
  const double across = std::fabs(t.unit_y()) * std::hypot(w.m21, w.m22);
  f.height = s16(lf.height * across);
  // A height of 0 would select the default size, so tiny text is held at one unit.
  if (f.height == 0 && lf.height != 0) f.height = lf.height < 0 ? -1 : 1;
  f.width = static_cast<std::int16_t>(std::max<std::int16_t>(0, s16(lf.width * along)));
  // Page y runs down while escapement counts counter-clockwise, hence the negated y. atan2 yields
  // -1800 to 1800 tenths of a degree, and negative angles are wrapped: -900 becomes 2700.
  const double angle = along > 0 ? std::atan2(-baseline.y, baseline.x) * 1800 / std::numbers::pi : 0.0;
  long esc = std::lround(std::fmod(angle, 3600.0));
  if (esc < 0) esc += 3600;
  f.escapement = static_cast<std::int16_t>(esc % 3600);
  f.orientation = f.escapement;
  f.weight = static_cast<std::int16_t>(std::clamp(lf.weight, 0, 1000));
  f.italic = lf.italic ? 1 : 0;
  f.underline = lf.underline ? 1 : 0;
  f.strike_out = lf.strike_out ? 1 : 0;
  // The set chosen for the bytes, which may differ from the one in lf; with the latter, fallback
  // text would show as other characters.
  f.charset = static_cast<std::uint8_t>(charset);
  f.out_precision = lf.out_precision;
  f.clip_precision = lf.clip_precision;
  f.quality = lf.quality;
  f.pitch_and_family = lf.pitch_and_family;
  f.face_name = face_bytes(lf.face_name, charset);
  need(&WmfDc::font, wmf::CreateFont{f});
  need_color(&WmfDc::text_color, wmf::Function::SetTextColor, dc.text_color);
  need_background(dc);
  need_mode(&WmfDc::text_align, wmf::Function::SetTextAlign, static_cast<std::uint16_t>(dc.text_align & 0x11F));

  MfpPoint start;
  if (dc.text_align & emf::TA_UPDATECP) {
    // The metafile's own position moves on with each string, as GDI's does.
    start = player.to_page(dc.position.x, dc.position.y);
    // A MoveTo goes out only when the player's position differs from the last one set, or when
    // moved() has cleared it. Repeating it before each string would pull the next one back to the
    // same start.
    if (!position_ || !(*position_ == dc.position)) {
      records.push_back(wmf::PointRecord{wmf::Function::MoveTo, {s16(start.x), s16(start.y)}});
      position_ = dc.position;
    }
  } else {
    start = player.to_page(run.reference.x, run.reference.y);
  }
  records.push_back(wmf::ExtTextOut{{s16(start.x), s16(start.y)}, options, rect, std::move(bytes), std::move(dx)});
}

// Returns false for a record type that is not text, leaving it unhandled here.
bool WmfSink::text(MetafilePlayer& player, const emf::Record& r, std::uint32_t type) {
  switch (type) {
    case emf::EMR_EXTTEXTOUTA:
    case emf::EMR_EXTTEXTOUTW:
      text_run(player, std::get<emf::TextOutRecord>(r).run, type == emf::EMR_EXTTEXTOUTW);
      return true;
    case emf::EMR_POLYTEXTOUTA:
    case emf::EMR_POLYTEXTOUTW:
      for (const auto& run : std::get<emf::PolyTextOutRecord>(r).runs)
        text_run(player, run, type == emf::EMR_POLYTEXTOUTW);
      return true;
    case emf::EMR_SMALLTEXTOUT: {
      const auto& s = std::get<emf::SmallTextOutRecord>(r);
      emf::TextRun run;
      run.reference = s.reference;
      // The run built here has neither a rectangle nor advances, so ETO_NO_RECT stops text_run
      // from looking at the rectangle, and the empty dx leaves spacing to the font.
      run.options = (s.options & ~emf::ETO_SMALL_CHARS) | emf::ETO_NO_RECT;
      const bool small = (s.options & emf::ETO_SMALL_CHARS) != 0;
      if (small)
        for (char16_t u : s.text) run.ansi.push_back(static_cast<char>(u & 0xFF));
      else
        run.text = s.text;
      // The flag must match the member filled above: text_run reads run.text when wide and
      // run.ansi otherwise.
      text_run(player, run, !small);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp::mfp::wmf_out

// Text items of the SVG engine. A text item becomes one `text` element on
// its baseline (the font's ascent below the item's top, where GDI puts it),
// turned about the item's corner by its angle. With recorded advances the
// characters are cut into runs that the renderer lays out by itself within
// kDrift of the recorded positions; each further run is a `tspan` starting
// at its recorded x, so the text lands where the page put it and stays one
// searchable, selectable string. Addresses found in the text become
// anchors. A clip rectangle that cuts into the text becomes a clip group.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/twMeasure.hpp"
#include "engines/twSVGEngine.hpp"
#include "platform/codepage/symbol_encoding.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/error.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_fallback.hpp"

namespace qp {

namespace {

namespace cp = platform::codepage;

// Em size of the font whose advances stand for the renderer's.
constexpr std::int32_t kReferenceEm = 2048;
// Pixels a run's own layout may drift from the recorded positions.
constexpr double kDrift = 0.75;

bool Blank(char32_t c) { return c <= 0x20 || c == 0xA0 || c == 0x3000 || c == 0xFEFF; }

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A CSS string of a family name: quoted, with quote and backslash escaped.
std::string CSSString(const std::string& name) {
  std::string s = "'";
  for (const char c : name) {
    if (c == '\'' || c == '\\') s += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    s += c;
  }
  return s + "'";
}

// The address a link found in text points to.
std::string LinkTarget(const std::string& link) {
  const std::string lower = Lower(link);
  if (link.find('@') != std::string::npos && lower.rfind("mailto:", 0) != 0 &&
      lower.find("://") == std::string::npos)
    return "mailto:" + link;
  if (const auto drive = link.find(":\\"); drive != std::string::npos && drive == 1) {
    std::string path = link;
    std::replace(path.begin(), path.end(), '\\', '/');
    return "file:///" + path;
  }
  return TtwCustomPlainsheetEngine::LinkURI(link);
}

}  // namespace

const TtwSVGEngine::FontInfo& TtwSVGEngine::FontFor(const TFont& font) {
  const auto key = std::make_tuple(font.Name, font.Height,
                                   static_cast<std::uint8_t>((font.Style & (fsBold | fsItalic)) |
                                                             (static_cast<int>(font.Pitch) << 4)),
                                   font.Charset);
  if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  FontInfo info;
  auto& catalog = platform::fonts::FontCatalog::system();
  try {
    info.font = catalog.create_font(FontRequestOf(font));
    TFont reference = font;
    reference.Height = -kReferenceEm;
    info.reference = catalog.create_font(FontRequestOf(reference));
  } catch (const Error&) {
    // No usable face: the font's own size stands in for the metrics.
  }
  const double nominal = font.Height < 0 ? -double(font.Height) : font.Size() * kPixelsPerPoint;
  info.em = info.font ? info.font->em_pixels() : nominal;
  if (!(info.em > 0) || !std::isfinite(info.em)) info.em = nominal;
  info.ascent = info.font && info.font->text_metrics().tmAscent > 0 ? info.font->text_metrics().tmAscent
                                                                     : info.em;
  info.height = info.font && info.font->text_metrics().tmHeight > 0 ? info.font->text_metrics().tmHeight
                                                                     : info.em * 1.2;
  return fonts_.emplace(key, std::move(info)).first->second;
}

std::string TtwSVGEngine::FontAttributes(const TFont& font, double em, const std::string& resolved) {
  const std::string lower = Lower(font.Name);
  const char* generic = "sans-serif";
  if (font.Pitch == TFontPitch::fpFixed || lower.find("courier") != std::string::npos ||
      lower.find("mono") != std::string::npos || lower.find("consol") != std::string::npos)
    generic = "monospace";
  else if ((lower.find("times") != std::string::npos || lower.find("roman") != std::string::npos ||
            lower.find("serif") != std::string::npos || lower.find("georgia") != std::string::npos ||
            lower.find("garamond") != std::string::npos || lower.find("cambria") != std::string::npos) &&
           lower.find("sans") == std::string::npos)
    generic = "serif";
  // The face asked for first (a reader that has it uses it), then the face
  // this system measured the text with, then the generic family.
  std::string family = font.Name.empty() ? std::string() : CSSString(font.Name) + ", ";
  if (!resolved.empty() && Lower(resolved) != lower) family += CSSString(resolved) + ", ";
  family += generic;
  std::string s = " font-family=\"" + EscapeXML(family) + "\" font-size=\"" + Number(em) + "\"";
  if (font.Has(fsBold)) s += " font-weight=\"bold\"";
  if (font.Has(fsItalic)) s += " font-style=\"italic\"";
  if (font.Has(fsUnderline) || font.Has(fsStrikeOut)) {
    s += " text-decoration=\"";
    if (font.Has(fsUnderline)) s += "underline";
    if (font.Has(fsUnderline) && font.Has(fsStrikeOut)) s += " ";
    if (font.Has(fsStrikeOut)) s += "line-through";
    s += "\"";
  }
  return s;
}

void TtwSVGEngine::RenderText(TtwTextItem& item) {
  if (!out_) return;
  std::u16string text = PrepareItemText(item);
  if (text.size() >= 2 && text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  if (text.empty()) return;
  if (!std::isfinite(item.X) || !std::isfinite(item.Y)) return;
  const bool advances = !item.Advances.empty() && item.Advances.size() >= text.size();
  const FontInfo& info = FontFor(item.Font);

  // The characters with their recorded (or natural) positions from the
  // item's left edge, and where each one starts in the UTF-8 text.
  struct Char {
    char32_t c;
    double x;
    double natural;
    std::size_t byte;
    int link = -1;
    std::string family;  // the face linked in for it; empty: the item's face
  };
  std::vector<Char> chars;
  std::u32string code_points;
  std::string utf8;
  double pos = 0;
  // The Symbol font's codes are written as the characters they stand for,
  // which every reader can draw and search.
  const bool symbol = Lower(item.Font.Name) == "symbol";
  for (std::size_t i = 0; i < text.size();) {
    const auto ch = cp::utf16_char_at(text, i);
    double advance = 0;
    if (advances)
      for (std::size_t k = 0; k < ch.units; ++k) advance += item.Advances[i + k];
    const char32_t c = symbol ? cp::symbol_font_to_unicode(ch.code_point) : ch.code_point;
    chars.push_back({c, pos, 0, utf8.size()});
    code_points += c;
    cp::append_utf8(utf8, c);
    pos += advance;
    i += ch.units;
  }
  // Natural advances from the reference face, scaled to the item's size.
  if (info.reference) {
    try {
      const auto widths = info.reference->char_widths(code_points);
      const double scale = info.em / info.reference->em_pixels();
      for (std::size_t k = 0; k < chars.size() && k < widths.size(); ++k) chars[k].natural = widths[k] * scale;
    } catch (const Error&) {
      // no widths: every character starts its own run where advances exist
    }
  }
  // Characters the face lacks: the faces linked in for them (the ones the
  // PDF and the pixel renderer take) give their widths and are named on
  // their runs, so every reader draws them and the layout holds.
  if (info.font && !symbol && !platform::fonts::covers_all(*info.font, text)) {
    std::size_t k = 0, unit = 0;
    for (const auto& piece :
         platform::fonts::split_by_coverage(info.font, text, platform::fonts::FontCatalog::system())) {
      while (k < chars.size() && unit < piece.end) {
        if (piece.linked) {
          chars[k].family = piece.font->resolved().family;
          try {
            const double em = piece.font->em_pixels();
            if (em > 0) chars[k].natural = piece.font->char_widths(chars[k].c, chars[k].c).front() * info.em / em;
          } catch (const Error&) {
            // out of range: the reference width stays
          }
        }
        unit += chars[k].c > 0xFFFF ? 2 : 1;
        ++k;
      }
    }
  }
  // Spacing that makes the renderer's own layout as wide as the recorded
  // one (text set narrower or wider than the font, as scaled pages have):
  // the runs then keep together and only where single characters stand
  // apart does a new run start.
  double spacing = 0;
  if (advances && chars.size() > 1) {
    double natural = 0;
    for (std::size_t k = 0; k + 1 < chars.size(); ++k) natural += chars[k].natural;
    if (natural > 0) spacing = (chars.back().x - chars.front().x - natural) / double(chars.size() - 1);
    if (!std::isfinite(spacing) || std::abs(spacing) < 0.01) spacing = 0;
  }
  double width = pos;
  if (!advances) {
    double x = 0;
    for (auto& c : chars) {
      c.x = x;
      x += c.natural;
    }
    width = info.font ? MeasureTextWidth(text, item.Font) : x;
  }
  const double height = info.height;

  // Links.
  int links = 0;
  std::vector<std::string> targets;
  if (PlainSheetPreferences().ActiveHyperLinks) {
    int position = 1;
    for (;;) {
      const std::string link = FindNextLink(utf8, position);
      if (link.empty()) break;
      const std::size_t from = static_cast<std::size_t>(position - 1), to = from + link.size();
      for (auto& c : chars)
        if (c.byte >= from && c.byte < to) c.link = links;
      targets.push_back(LinkTarget(link));
      ++links;
      position += static_cast<int>(link.size());
    }
  }

  const int angle = ((item.Angle % 360) + 360) % 360;
  const std::string turn = angle == 0 ? std::string()
                                      : " transform=\"rotate(" + Number(-angle) + " " + Number(item.X) +
                                            " " + Number(item.Y) + ")\"";

  // A clip rectangle that cuts into the text box.
  bool clipped = false;
  if (item.ClipOn) {
    const TtwRect& r = item.ClipRect;
    const bool inside = angle == 0 && item.X >= r.Left - 0.5 && item.X + width <= r.Right + 0.5 &&
                        item.Y >= r.Top - 0.5 && item.Y + height <= r.Bottom + 0.5;
    if (!inside) {
      OpenClipRect(r);
      clipped = true;
    }
  }

  if (item.Brush.Style != TBrushStyle::bsClear) {
    Append("<rect x=\"" + Number(item.X) + "\" y=\"" + Number(item.Y) + "\" width=\"" + Number(width) +
           "\" height=\"" + Number(height) + "\" " + Fill(&item.Brush, false) + turn + "/>\r\n");
  }

  const bool visible = std::any_of(chars.begin(), chars.end(), [](const Char& c) { return !Blank(c.c); });
  if (visible) {
    double baseline = item.Y + info.ascent;
    if (item.TextEffects.TextRise == TtwTextRise::trSuperscript) baseline -= info.em / 2;
    if (item.TextEffects.TextRise == TtwTextRise::trSubscript) baseline += info.em / 2;
    std::string paint;
    switch (item.TextEffects.TextRenderMode) {
      case TtwTextRenderMode::trmFill: paint = " fill=\"" + Color(item.Font.Color) + "\""; break;
      case TtwTextRenderMode::trmStroke:
        paint = " fill=\"none\" stroke=\"" + Color(item.Font.Color) + "\" stroke-width=\"" +
                Number(std::max(0.5, info.em / 30)) + "\"";
        break;
      case TtwTextRenderMode::trmFillStroke:
        paint = " fill=\"" + Color(item.Font.Color) + "\" stroke=\"" + Color(item.Font.Color) +
                "\" stroke-width=\"" + Number(std::max(0.5, info.em / 30)) + "\"";
        break;
    }
    std::string element = "<text x=\"" + Number(item.X + chars.front().x) + "\" y=\"" + Number(baseline) +
                          "\"" + FontAttributes(item.Font, info.em, info.font ? info.font->resolved().family : std::string()) +
                          (spacing != 0 ? " letter-spacing=\"" + Number(spacing) + "\"" : std::string()) + paint +
                          turn + ">";
    // Runs: a new one where the renderer's own layout would drift from the
    // recorded position, and where a link starts or ends.
    double expected = 0;
    int run_link = -1;
    std::string run_family;
    bool first = true, open_run = false;
    const auto close_run = [&] {
      if (!open_run) return;
      element += "</tspan>";
      if (run_link >= 0) element += "</a>";
      open_run = false;
    };
    for (std::size_t k = 0; k < chars.size(); ++k) {
      const Char& c = chars[k];
      const bool drift = advances && std::abs(c.x - expected) > kDrift;
      if (first || drift || c.link != run_link || c.family != run_family) {
        close_run();
        if (!(first && c.link < 0 && c.family.empty())) {
          if (c.link >= 0)
            element += "<a xlink:href=\"" + EscapeXML(EscapeURI(targets[static_cast<std::size_t>(c.link)])) + "\">";
          element += "<tspan x=\"" + Number(item.X + c.x) + "\"";
          if (!c.family.empty())
            element += " font-family=\"" + EscapeXML(CSSString(c.family) + ", " + CSSString(item.Font.Name)) + "\"";
          element += ">";
          open_run = true;
        }
        run_link = c.link;
        run_family = c.family;
        expected = c.x;
        first = false;
      }
      std::string one;
      cp::append_utf8(one, c.c);
      element += EscapeXML(std::string_view(one));
      expected += c.natural + spacing;
    }
    close_run();
    Append(element + "</text>\r\n");
  }
  if (clipped) {
    Append("</g>\r\n");
    --clip_depth_;
  }
}

void TtwSVGEngine::OpenClipRect(const TtwRect& r) {
  const double l = std::min(r.Left, r.Right), rt = std::max(r.Left, r.Right);
  const double t = std::min(r.Top, r.Bottom), b = std::max(r.Top, r.Bottom);
  OpenClip("M" + P(l, t) + " H" + Number(rt) + " V" + Number(b) + " H" + Number(l) + " Z", false);
}

}  // namespace qp

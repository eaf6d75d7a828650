// Text items: font resources, text objects, per-character advances,
// background boxes, underline and strike-out, and link annotations for
// addresses found in the text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "engine/twMeasure.hpp"
#include "pdf/twCustomPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/text_shaper.hpp"

namespace qp {

namespace {

// The font's size in points: the em height of a negative GDI height; for a
// positive height, which is the cell height, the em of the face GDI would
// choose (the cell less its internal leading), or the rounded cell height
// when the face cannot be opened.
double FontPoints(const TFont& font) {
  if (font.Height < 0) return -double(font.Height) * 72.0 / kScreenPPI;
  try {
    const auto f = platform::fonts::FontCatalog::system().create_font(FontRequestOf(font));
    if (f && f->em_pixels() > 0) return f->em_pixels() * 72.0 / kScreenPPI;
  } catch (const platform::PlatformError&) {
    // no usable face: the cell height stands in
  }
  return font.Size();
}

// The distance from the top of the text cell to the baseline, in points: the
// face's ascent as the platform font reports it, or the font size when the
// face cannot be opened.
double AscentPoints(const TFont& font, double size) {
  try {
    const auto f = platform::fonts::FontCatalog::system().create_font(FontRequestOf(font));
    if (f && f->text_metrics().tmAscent > 0) return f->text_metrics().tmAscent * 72.0 / kScreenPPI;
  } catch (const platform::PlatformError&) {
    // no usable face: the font size stands in
  }
  return size;
}

// Tabs become spaces up to the next multiple of 8 columns; backspace and
// form feed take no column.
std::u16string ExpandTabs(const std::u16string& text) {
  std::u16string out;
  std::size_t column = 0;
  for (const char16_t c : text) {
    if (c == u'\t') {
      do {
        out += u' ';
        ++column;
      } while (column % 8 != 0);
      continue;
    }
    out += c;
    if (c != u'\b' && c != u'\f') ++column;
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A point rotated by (c, s) about the origin.
TtwPoint Rotate(double dx, double dy, double c, double s) {
  return {dx * c - dy * s, dx * s + dy * c};
}

}  // namespace

TtwPDFFont& TtwCustomPDFEngine::FontFor(const TFont& font) {
  TtwPDFFontDesc desc;
  desc.FaceName = font.Name;
  desc.Charset = font.Charset;
  desc.Bold = font.Has(fsBold);
  desc.Italic = font.Has(fsItalic);
  for (auto& f : fonts_)
    if (f->Matches(desc)) return *f;
  TtwPDFFontOptions options;
  options.Embedding = PDFPreferences().EmbedTrueTypeFonts;
  options.Excluded = std::any_of(FontEmbedExcludeList.begin(), FontEmbedExcludeList.end(),
                                 [&](const std::string& n) { return EqualsIgnoreCase(n, font.Name); });
  options.StandardFontsWhenNotEmbedded = StandardFontsWhenNotEmbedded;
  fonts_.push_back(std::make_unique<TtwPDFFont>(desc, static_cast<int>(fonts_.size()), options,
                                                FontCatalog));
  return *fonts_.back();
}

void TtwCustomPDFEngine::RenderText(TtwTextItem& item) {
  if (!page_info_) return;
  std::u16string text = PrepareItemText(item);
  // Text that is shaped is ordered by the shaper (each right-to-left range
  // laid out right to left); the rest by the engine's reordering.
  if (BiDi && !platform::fonts::needs_shaping(text)) text = ReorderBidiText(text);
  if (text.size() >= 2 && text.ends_with(u"\r\n")) text.resize(text.size() - 2);
  const std::size_t recorded = text.size();
  text = ExpandTabs(text);
  // Nothing to draw, and a zero-length run would have no spacing to share.
  if (text.empty()) return;
  const bool advances = !item.Advances.empty() && item.Advances.size() >= text.size() &&
                        text.size() == recorded;

  TtwPDFFont& font = FontFor(item.Font);
  const double size = FontPoints(item.Font);
  const int angle = ((item.Angle % 360) + 360) % 360;
  const double rad = angle * std::numbers::pi / 180.0;
  const double c = angle ? std::cos(rad) : 1.0, sn = angle ? std::sin(rad) : 0.0;
  const TtwPoint measured = MeasureText(text, item.Font);
  const double width = W(measured.X), height = H(measured.Y);

  // Origin: the top-left corner of the text box, and the baseline the font's
  // ascent below it (where GDI puts it), turned with the text.
  const double x0 = X(item.X), y0 = Y(item.Y);
  const TtwPoint drop = Rotate(0, -AscentPoints(item.Font, size), c, sn);
  const double x = x0 + drop.X, y = y0 + drop.Y;

  std::string out;
  if (item.Brush.Style != TBrushStyle::bsClear) {
    std::string path;
    const TtwPoint corners[] = {{0, 0}, {width, 0}, {width, -height}, {0, -height}};
    for (int i = 0; i < 4; ++i) {
      const TtwPoint p = Rotate(corners[i].X, corners[i].Y, c, sn);
      path += F(x0 + p.X) + " " + F(y0 + p.Y) + (i == 0 ? " m " : " l ");
    }
    const std::string pattern = PatternName(item.Brush);
    std::string piece;
    if (pattern.empty())
      piece = "\r\nq\r\n" + FillColor(item.Brush.Color) + " " + path + " f\r\nQ";
    else
      piece = "\r\nq\r\n/CSP cs " + ColorComponents(item.Brush.Color) + " /" + pattern +
              " scn n " + path + " f\r\nQ";
    out += "\r\n" + piece + "\r\n";
  }

  out += "\r\n q ";
  if (item.ClipOn) {
    const TtwRect& r = item.ClipRect;
    out += F(X(r.Left)) + " " + F(Y(r.Bottom)) + " " + F(W(r.Right - r.Left)) + " " +
           F(H(r.Bottom - r.Top)) + " re W n\r\n";
  }
  out += "BT\r\n";
  switch (item.TextEffects.TextRenderMode) {
    case TtwTextRenderMode::trmFill: out += "0 Tr"; break;
    case TtwTextRenderMode::trmStroke: out += "1 Tr"; break;
    case TtwTextRenderMode::trmFillStroke: out += "2 Tr"; break;
  }
  if (item.TextEffects.TextRise == TtwTextRise::trSuperscript) out += " " + F(size / 2) + " Ts";
  if (item.TextEffects.TextRise == TtwTextRise::trSubscript) out += " " + F(-size / 2) + " Ts";
  out += "\r\n" + FillColor(item.Font.Color) + "\r\n";

  // Text whose face lacks characters, or that needs shaping, goes through
  // the linked faces; everything else is written as one run of the face.
  std::string linked;
  if (LinkedTextOperators(item, text, size, advances, linked)) {
    if (angle != 0)
      out += F(c) + " " + F(sn) + " " + F(-sn) + " " + F(c) + " " + F(x) + " " + F(y) + " Tm \r\n";
    else
      out += F(x) + " " + F(y) + " Td\r\n";
    out += linked;
  } else {
    const TtwPDFTextRun run = font.EncodeText(text);
    const bool simple = run.Variant == TtwPDFFontVariant::fvSimple;
    const auto allocate = [this] { return AllocateObject(); };
    const std::string resource =
        "/" + font.ResourceName(run.Variant);
    (void)font.ObjectNumber(run.Variant, allocate);

    // Character spacing that makes the run as wide as the screen measured it.
    double tc = 0;
    if (simple && !advances) {
      const double diff = width - double(run.Width) * size / 1000.0;
      tc = (diff != 0 && run.Count > 0) ? diff / double(run.Count) : diff;
    }
    out += resource + " " + F(size) + " Tf\r\n " + F(tc) + " Tc 0 Tw\r\n";
    if (angle != 0)
      out += F(c) + " " + F(sn) + " " + F(-sn) + " " + F(c) + " " + F(x) + " " + F(y) + " Tm \r\n";
    else
      out += F(x) + " " + F(y) + " Td\r\n";

    const auto operand = [&](const TtwPDFTextRun& r) {
      return r.Variant == TtwPDFFontVariant::fvSimple ? "(" + EscapeLiteral(r.Codes) + ")"
                                                      : HexString(r.Codes);
    };
    if (advances) {
      // One group per run of characters drawn at their natural advance; a
      // character whose recorded advance differs closes its group with the
      // adjustment.
      std::string array, group;
      std::size_t i = 0;
      while (i < text.size()) {
        const std::size_t n = platform::codepage::utf16_char_at(text, i).units;
        double advance = 0;
        for (std::size_t k = 0; k < n; ++k) advance += item.Advances[i + k];
        const TtwPDFTextRun one = font.EncodeText(std::u16string_view(text).substr(i, n), run.Variant);
        group += one.Codes;
        const double natural = double(one.Width) * size / 1000.0;
        const std::string a = size > 0 ? F((natural - W(advance)) / size * 1000.0) : F(0);
        i += n;
        if (a != F(0) && i < text.size()) {
          array += operand(TtwPDFTextRun{run.Variant, group}) + a;
          group.clear();
        }
      }
      if (!group.empty() || array.empty()) array += operand(TtwPDFTextRun{run.Variant, group});
      out += "[" + array + " ]TJ \r\n";
    } else {
      out += operand(run) + " Tj\r\n";
    }
  }
  out += "ET Q ";

  const TtwPoint along = Rotate(width, 0, c, sn);
  const auto line = [&](double offset, double thickness) {
    const TtwPoint o = Rotate(0, offset, c, sn);
    out += "\r\nq\r\n" + StrokeColor(item.Font.Color) + " " + F(thickness) + " w " +
           F(x + o.X) + " " + F(y + o.Y) + " m " + F(x + o.X + along.X) + " " +
           F(y + o.Y + along.Y) + " l S\r\nQ";
  };
  if (item.Font.Has(fsUnderline)) line(-0.12 * size, 0.06 * size);
  if (item.Font.Has(fsStrikeOut)) line(0.28 * size, 0.06 * size);
  out += "\r\n";
  AppendContent(out);

  if (PlainSheetPreferences().ActiveHyperLinks && angle == 0)
    LinkAnnotations(item, text, x0, y0);
}

// ---- links -------------------------------------------------------------------------------

std::string TtwCustomPDFEngine::LinkAnnotations(TtwTextItem& item, const std::u16string& text,
                                                double x, double y) {
  const std::string utf8 = platform::codepage::utf16_to_utf8(text);
  std::string written;
  int position = 1;
  for (;;) {
    std::string link = FindNextLink(utf8, position);
    if (link.empty()) break;
    const std::u16string before =
        platform::codepage::utf8_to_utf16(utf8.substr(0, static_cast<std::size_t>(position - 1)));
    const std::u16string shown = platform::codepage::utf8_to_utf16(link);
    const double x1 = x + (before.empty() ? 0 : W(MeasureText(before, item.Font).X));
    const TtwPoint extent = MeasureText(shown, item.Font);
    const double x2 = x1 + W(extent.X);
    const double y1 = y - H(extent.Y), y2 = y;
    const int object = AllocateObject();
    annotations_ += " " + Ref(object);
    const std::string body = "/Type/Annot/Border [0 0 0]/H/I/Subtype/Link/F 0/C [11 00 01]/Rect [" +
                             F(x1) + " " + F(y1) + " " + F(x2) + " " + F(y2) + "]\r\n/A\r\n<<\r\n" +
                             LinkAction(link, object) + ">>\r\n";
    WriteObject(object, body);
    written += body;
    position += static_cast<int>(link.size());
  }
  return written;
}

std::string TtwCustomPDFEngine::LinkAction(const std::string& link, int object) {
  std::string lower = link;
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (link.find('@') != std::string::npos) {
    const std::string uri = lower.rfind("mailto:", 0) == 0 ? link : "mailto:" + link;
    return "/S/URI /URI" + HexString(EncryptString(uri, object)) + "\r\n";
  }
  if (const auto drive = link.find(":\\"); drive != std::string::npos) {
    std::string path = link;
    path.replace(drive, 2, "/");
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') != std::string::npos && path.find("..") == std::string::npos)
      path.insert(path.begin(), '/');
    // The path is printed text: written as an escaped, encrypted string so
    // it can never end the string and add entries of its own.
    return "/Type /Action/S /Launch/F (" + EscapeLiteral(EncryptString(path, object)) +
           ") /NewWindow true\r\n";
  }
  return "/S/URI /URI" + HexString(EncryptString(LinkURI(link), object)) + "\r\n";
}

}  // namespace qp

// Text that one face cannot draw alone: runs whose characters the item's
// face lacks go to the face that covers them (font linking, decided in the
// platform font layer), each linked face its own composite font resource;
// runs in scripts that need shaping are shaped; characters no face has are
// drawn as the missing glyph and still extract, through an /ActualText
// span, and are named in one warning per document.
#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/twMeasure.hpp"
#include "pdf/twCustomPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_face.hpp"
#include "platform/fonts/font_fallback.hpp"
#include "platform/fonts/text_shaper.hpp"
#include "platform/log/logger.hpp"

namespace qp {

namespace {

namespace pf = platform::fonts;
namespace cp = platform::codepage;

constexpr std::size_t kNamedInWarning = 16;  // characters listed by name

// "<FEFF...>": the text as a UTF-16BE string with byte order mark;
// unpaired surrogates become U+FFFD.
std::string ActualTextString(std::u16string_view text) {
  std::u16string clean;
  for (std::size_t i = 0; i < text.size();) {
    const cp::Utf16Char ch = cp::utf16_char_at(text, i);
    cp::append_utf16(clean, ch.code_point);
    i += ch.units;
  }
  std::string bytes = "\xFE\xFF";
  for (char16_t u : clean) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  return TtwCustomPDFEngine::HexString(bytes);
}

std::string CodePointName(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

bool TtwCustomPDFEngine::LinkedTextOperators(TtwTextItem& item, const std::u16string& text,
                                             double size, bool advances, std::string& out) {
  pf::FontCatalog& catalog = FontCatalog ? *FontCatalog : pf::FontCatalog::system();
  std::shared_ptr<const pf::Font> requested;
  try {
    requested = catalog.create_font(FontRequestOf(item.Font));
  } catch (const platform::PlatformError&) {
    return false;  // no face at all: the plain path draws what it can
  }
  const bool shaping = pf::needs_shaping(text);
  if (!shaping && pf::covers_all(*requested, text)) return false;  // the common case
  const std::vector<pf::FallbackRun> runs = pf::split_by_coverage(requested, text, catalog);
  if (!shaping && runs.size() == 1 && runs.front().covered && !runs.front().linked) return false;

  std::u32string unshown;
  std::string array;  // operands of the current TJ
  std::string current_resource;
  const auto flush = [&] {
    if (!array.empty()) out += "[" + array + " ]TJ\r\n";
    array.clear();
  };
  const auto select = [&](TtwPDFFont& font, TtwPDFFontVariant variant) {
    const std::string resource = "/" + font.ResourceName(variant);
    (void)font.ObjectNumber(variant, [this] { return AllocateObject(); });
    if (resource == current_resource) return;
    flush();
    out += resource + " " + F(size) + " Tf\r\n";
    current_resource = resource;
  };
  const auto operand = [&](const TtwPDFTextRun& r) {
    return r.Variant == TtwPDFFontVariant::fvSimple ? "(" + EscapeLiteral(r.Codes) + ")"
                                                    : HexString(r.Codes);
  };
  // A TJ number that moves the pen from where the font put it (natural,
  // 1/1000 em) to where the recording put it (recorded, page pixels).
  const auto adjustment = [&](double natural, double recorded) -> std::string {
    if (size <= 0) return {};
    const std::string a = F(natural - W(recorded) / size * 1000.0);
    return a == F(0) ? std::string() : " " + a + " ";
  };
  const auto recorded_width = [&](std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t k = begin; k < end && k < item.Advances.size(); ++k) sum += item.Advances[k];
    return sum;
  };

  out += "0 Tc 0 Tw\r\n";
  for (const pf::FallbackRun& piece : runs) {
    TFont face = item.Font;
    if (piece.linked) {
      face.Name = piece.font->resolved().family;
      face.Charset = pf::kDefaultCharset;
    }
    TtwPDFFont& font = FontFor(face);
    const std::u16string_view part = std::u16string_view(text).substr(piece.begin, piece.end - piece.begin);

    if (!piece.covered || !font.CompositeAvailable()) {
      // No face has these characters (or the face has no glyph data): the
      // missing glyph per character, the text kept as ActualText.
      if (!piece.covered)
        for (char32_t c : cp::utf16_to_utf32(part)) unshown += c;
      TtwPDFTextRun run;
      if (font.CompositeAvailable()) {
        std::vector<TtwPDFGlyph> glyphs;
        for (std::size_t i = 0; i < part.size(); i += cp::utf16_char_at(part, i).units)
          glyphs.push_back({0, {}});
        run = font.EncodeGlyphs(glyphs);
      } else {
        run = font.EncodeText(part, TtwPDFFontVariant::fvSimple);
      }
      select(font, run.Variant);
      flush();
      out += "/Span<</ActualText " + ActualTextString(part) + ">>BDC\r\n";
      array = operand(run);
      if (advances) array += adjustment(double(run.Width), recorded_width(piece.begin, piece.end));
      flush();
      out += "EMC\r\n";
      continue;
    }

    for (const pf::ScriptRange& range : pf::script_ranges(part)) {
      const std::size_t begin = piece.begin + range.begin, end = piece.begin + range.end;
      const std::u16string_view sub = std::u16string_view(text).substr(begin, end - begin);
      std::vector<pf::ShapedGlyph> shaped;
      bool right_to_left = false;
      if (range.complex) shaped = pf::shape_text(*piece.font, sub, &right_to_left);
      if (!shaped.empty()) {
        // Shaped glyphs in visual order; each cluster's text goes to its
        // first glyph. Left-to-right ranges (Indic, Thai: vowel signs
        // drawn before their consonant) extract through ActualText in
        // logical order; right-to-left ones through their glyphs' text,
        // which readers put back into logical order as they do for any
        // right-to-left line.
        std::vector<std::size_t> starts;
        for (const auto& g : shaped) starts.push_back(g.cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::set<std::size_t> given;
        select(font, TtwPDFFontVariant::fvComposite);
        flush();
        if (!right_to_left) out += "/Span<</ActualText " + ActualTextString(sub) + ">>BDC\r\n";
        double drawn = 0;  // natural advance of the range, 1/1000 em
        for (const auto& g : shaped) {
          TtwPDFGlyph glyph{g.glyph, {}};
          if (given.insert(g.cluster).second) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), g.cluster);
            const std::size_t stop = next == starts.end() ? sub.size() : *next;
            glyph.Text = cp::utf16_to_utf32(sub.substr(g.cluster, stop - g.cluster));
          }
          const TtwPDFTextRun one = font.EncodeGlyphs({glyph});
          if (one.Count == 0) continue;
          const double width = double(one.Width);
          if (F(g.x_offset) != F(0)) array += " " + F(-g.x_offset) + " ";
          array += HexString(one.Codes);
          const double back = g.x_offset + width - g.advance;
          if (F(back) != F(0)) array += " " + F(back) + " ";
          drawn += g.advance;
        }
        if (advances) array += adjustment(drawn, recorded_width(begin, end));
        flush();
        if (!right_to_left) out += "EMC\r\n";
        continue;
      }
      // Character by character, at the recorded advances where there are any.
      const TtwPDFFontVariant variant =
          piece.linked ? TtwPDFFontVariant::fvComposite : font.VariantFor(sub);
      select(font, variant);
      if (!advances) {
        array += operand(font.EncodeText(sub, variant));
        continue;
      }
      for (std::size_t i = 0; i < sub.size();) {
        const std::size_t n = cp::utf16_char_at(sub, i).units;
        const TtwPDFTextRun one = font.EncodeText(sub.substr(i, n), variant);
        array += operand(one);
        array += adjustment(double(one.Width), recorded_width(begin + i, begin + i + n));
        i += n;
      }
    }
  }
  flush();

  // One warning per document for the characters no installed face has.
  std::string named;
  std::size_t fresh = 0;
  for (char32_t c : unshown) {
    if (!unshown_.insert(c).second) continue;
    if (fresh++ < kNamedInWarning) named += (named.empty() ? "" : ", ") + CodePointName(c);
  }
  if (fresh > 0) {
    if (fresh > kNamedInWarning) named += " and " + std::to_string(fresh - kNamedInWarning) + " more";
    log::warning("PDF: no installed font has the characters " + named +
                 "; they are drawn as missing glyphs and kept as text");
  }
  return true;
}

}  // namespace qp

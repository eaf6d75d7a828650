/*
 * Binds a font description to a face from a font catalog and encodes text for PDF content streams.
 * Construction resolves the face, loads its font program and then measures it, from the program or
 * from a standard font's tables. Simple runs use one byte per character and composite runs two
 * bytes per glyph; VariantFor picks the form when the caller names none. The encoders also record
 * the codes, glyphs and texts they used, so this state grows with the text encoded.
 */
#include "pdf/twPDFFont.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pdf/twPDFFontCFF.hpp"
#include "pdf/twPDFFontName.hpp"
#include "pdf/twPDFStandardFonts.hpp"
#include "pdf/twPDFSubsetTag.hpp"
#include "pdf/twPDFTrueTypeSubset.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/fonts/font_catalog.hpp"
#include "platform/fonts/font_error.hpp"

namespace qp {

namespace {

namespace pf = platform::fonts;
namespace cp = platform::codepage;

constexpr unsigned kWinAnsiCodePage = 1252;

// The character set that belongs to the system ANSI code page.
std::uint8_t SystemCharset() {
  switch (cp::system_ansi_code_page()) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    case 1361: return 130;
    default: return 0;
  }
}

void AppendHex4(std::string& out, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFFU);
  out += buf;
}

}  // namespace

TtwPDFFont::TtwPDFFont(const TtwPDFFontDesc& desc, int index, const TtwPDFFontOptions& options,
                       pf::FontCatalog* catalog)
    : desc_(desc), index_(index), options_(options) {
  const std::uint8_t cs = desc_.Charset;
  // True when the description asks for ANSI or symbol text, or leaves the choice to a system whose
  // code page is 1252. VariantFor sends text of other charsets to the composite form when that is
  // available.
  single_byte_charset_ = cs == pf::kAnsiCharset || cs == pf::kSymbolCharset ||
                         (cs == pf::kDefaultCharset && cp::system_ansi_code_page() == kWinAnsiCodePage);
  try {
    Resolve(catalog ? *catalog : pf::FontCatalog::system());
  } catch (const platform::PlatformError&) {
    font_.reset();  // no usable font at all: a standard font stands in
    program_.reset();
  }
  if (kind_ == TtwPDFFontKind::fkTrueType)
    MeasureTrueType();
  else
    MeasureStandard();
}

TtwPDFFont::~TtwPDFFont() = default;

// kind_ becomes fkTrueType on the last line alone, so each early return skips that step. Some
// returns come after program_ is loaded; the program then stays and still supplies metrics to
// MeasureStandard.
void TtwPDFFont::Resolve(pf::FontCatalog& catalog) {
  pf::FontRequest request;
  request.face_name = desc_.FaceName;
  request.height = -1000;
  request.weight = desc_.Bold ? pf::kWeightBold : pf::kWeightNormal;
  request.italic = desc_.Italic;
  request.charset = desc_.Charset;
  request.pitch_and_family = desc_.PitchAndFamily;
  font_ = catalog.create_font(request);

  const pf::ResolvedFace& face = font_->resolved();
  if (face.kind == pf::MatchKind::SymbolFallback) return;  // stands for "Symbol": standard font
  const auto& sets = font_->charsets();
  const bool has_ansi = font_->supports_charset(pf::kAnsiCharset);
  // A face that supports the symbol charset but not ANSI is symbolic even when the description did
  // not ask for symbols.
  symbolic_ = desc_.Charset == pf::kSymbolCharset ||
              (!has_ansi && font_->supports_charset(pf::kSymbolCharset));
  if (auto data = font_->font_data(0)) {
    try {
      program_ = std::make_unique<TtwFontProgram>(std::move(*data));
      if (!program_->HasTrueTypeOutlines() && !program_->HasCFFOutlines()) program_.reset();
      // A program with CFF outlines alone is kept; cids_ then maps its glyph numbers to the codes
      // that CodeOf returns.
      if (program_ && !program_->HasTrueTypeOutlines()) {
        if (auto cids = twCFFGlyphCIDs(program_->Table("CFF "), program_->GlyphCount()))
          cids_ = std::move(*cids);
      }
    } catch (const EPDFFontError&) {
      program_.reset();
    }
  }
  if (!program_ || !program_->HasTrueTypeOutlines()) return;
  // A face that reports no charsets skips this test, since there is nothing to compare with. A
  // default charset is first replaced by the one for the system code page, such as 204 for 1251.
  if (options_.CheckCharset && !sets.empty()) {
    std::uint8_t wanted = desc_.Charset;
    if (wanted == pf::kDefaultCharset) wanted = SystemCharset();
    if (!font_->supports_charset(wanted)) return;
  }
  if (options_.StandardFontsWhenNotEmbedded && !SimpleEmbedded() &&
      twStandardFontForFace(desc_.FaceName, desc_.Bold, desc_.Italic))
    return;
  kind_ = TtwPDFFontKind::fkTrueType;
}

bool TtwPDFFont::SimpleEmbedded() const {
  return options_.Embedding != TtwTTFontEmbedding::etfNone && !options_.Excluded;
}

bool TtwPDFFont::SimpleSubset() const {
  return kind_ == TtwPDFFontKind::fkTrueType && SimpleEmbedded() &&
         options_.Embedding == TtwTTFontEmbedding::etfSubset;
}

std::string TtwPDFFont::ResolvedFamily() const {
  return font_ ? font_->resolved().family : std::string();
}

// Ignores PitchAndFamily: two descriptions that differ in that field alone count as the same font.
bool TtwPDFFont::Matches(const TtwPDFFontDesc& desc) const {
  return desc.FaceName == desc_.FaceName && desc.Charset == desc_.Charset && desc.Bold == desc_.Bold &&
         desc.Italic == desc_.Italic;
}

void TtwPDFFont::MeasureTrueType() {
  const TtwFontProgram& p = *program_;
  name_ = twPDFTrueTypeFontName(desc_.FaceName, desc_.Bold, desc_.Italic);
  const std::uint8_t family = font_->text_metrics().tmPitchAndFamily & 0xF0;
  info_.FixedPitch = p.FixedPitch();
  // Flags is a sum of the PDF font descriptor bits, in which symbolic and nonsymbolic exclude each
  // other. A serif face (family 16) that is neither symbolic, fixed-pitch nor italic gets 32 + 2 =
  // 34.
  info_.Flags = symbolic_ ? 4 : 32;
  if (info_.FixedPitch) info_.Flags += 1;
  if (family & 16) info_.Flags += 2;
  if (family & 64) info_.Flags += 8;
  if (desc_.Italic || p.ItalicAngle() != 0) info_.Flags += 64;
  info_.BBoxLeft = p.To1000(p.XMin());
  info_.BBoxBottom = p.To1000(p.YMin());
  info_.BBoxRight = p.To1000(p.XMax());
  info_.BBoxTop = p.To1000(p.YMax());
  info_.Ascent = p.To1000(p.Ascender());
  info_.Descent = p.To1000(p.Descender());
  info_.CapHeight = p.To1000(p.CapHeight());
  info_.AverageWidth = p.To1000(p.AverageWidth());
  info_.MaxWidth = p.To1000(p.MaxAdvance());
  info_.MissingWidth = p.Advance1000(0);
  info_.Stem = 78;
  info_.ItalicAngle = static_cast<std::int32_t>(std::lround(p.ItalicAngle()));
  // Widths starts at code 32. A nonsymbolic font looks up the character that code page 1252 gives
  // the byte, so 0x80 is measured as the euro sign and stored at index 96; a symbolic font looks
  // up the code itself.
  for (int code = 32; code < 256; ++code) {
    char32_t c = static_cast<char32_t>(code);
    if (!symbolic_) {
      const std::u32string u = cp::decode(std::string(1, static_cast<char>(code)), kWinAnsiCodePage);
      c = u.empty() ? U'\uFFFD' : u[0];
    }
    info_.Widths[static_cast<std::size_t>(code - 32)] = p.Advance1000(font_->glyph_index(c));
  }
}

void TtwPDFFont::MeasureStandard() {
  std::uint8_t pitch_family = desc_.PitchAndFamily;
  bool fixed = (desc_.PitchAndFamily & 0x03) == pf::kFixedPitch;
  if (font_) {
    const auto& tm = font_->text_metrics();
    if ((pitch_family & 0xF0) == 0) pitch_family = static_cast<std::uint8_t>(tm.tmPitchAndFamily & 0xF0);
    // The pitch bit of tmPitchAndFamily is inverted by definition: it is set for variable-pitch
    // fonts, so a clear bit means fixed pitch.
    fixed = fixed || (tm.tmPitchAndFamily & pf::kTmpfFixedPitch) == 0;
  }
  const std::string face = (font_ && font_->resolved().kind == pf::MatchKind::SymbolFallback)
                               ? std::string("Symbol")
                               : desc_.FaceName;
  const TtwStandardFontChoice choice = twMapToStandardFont(
      face, desc_.Charset, pitch_family, fixed, desc_.Bold, desc_.Italic, cp::system_ansi_code_page());
  standard_ = choice.index;
  name_ = choice.name.empty() ? std::string("Helvetica") : choice.name;
  if (standard_ && twIsSymbolicStandardFont(*standard_)) symbolic_ = true;
  info_.FixedPitch = fixed || (standard_ && *standard_ >= 8 && *standard_ <= 11);
  info_.Flags = (symbolic_ ? 4 : 32) + (info_.FixedPitch ? 1 : 0) + ((pitch_family & 16) ? 2 : 0) +
                ((pitch_family & 64) ? 8 : 0) + (desc_.Italic ? 64 : 0);
  if (program_) {  // a CFF face: its own metrics
    // The box and vertical metrics come from the program, while Widths below come from the
    // standard font. Without a program these fields keep their initial values.
    const TtwFontProgram& p = *program_;
    info_.BBoxLeft = p.To1000(p.XMin());
    info_.BBoxBottom = p.To1000(p.YMin());
    info_.BBoxRight = p.To1000(p.XMax());
    info_.BBoxTop = p.To1000(p.YMax());
    info_.Ascent = p.To1000(p.Ascender());
    info_.Descent = p.To1000(p.Descender());
    info_.CapHeight = p.To1000(p.CapHeight());
    info_.AverageWidth = p.To1000(p.AverageWidth());
    info_.MaxWidth = p.To1000(p.MaxAdvance());
    info_.MissingWidth = p.Advance1000(0);
    info_.ItalicAngle = static_cast<std::int32_t>(std::lround(p.ItalicAngle()));
  }
  info_.Stem = 78;
  if (standard_) {
    const auto& widths = twStandardFontWidths(*standard_);
    std::copy(widths.begin(), widths.end(), info_.Widths.begin());
  } else {
    info_.Widths.fill(600);
  }
}

TtwPDFFontVariant TtwPDFFont::VariantFor(std::u16string_view text) const {
  if (!CompositeAvailable()) return TtwPDFFontVariant::fvSimple;
  // CFF faces and charsets other than the single-byte ones take the composite form even for plain
  // ASCII text.
  if (IsCFF() || !single_byte_charset_) return TtwPDFFontVariant::fvComposite;
  return cp::can_express(text, kWinAnsiCodePage) ? TtwPDFFontVariant::fvSimple
                                                 : TtwPDFFontVariant::fvComposite;
}

TtwPDFTextRun TtwPDFFont::EncodeText(std::u16string_view text) {
  return EncodeText(text, VariantFor(text));
}

TtwPDFTextRun TtwPDFFont::EncodeText(std::u16string_view text, TtwPDFFontVariant variant) {
  // A composite request falls back to the simple form when composite is unavailable, so
  // run.Variant, not the argument, tells which form was used.
  if (variant == TtwPDFFontVariant::fvComposite && CompositeAvailable()) return EncodeComposite(text);
  return EncodeSimple(text);
}

TtwPDFTextRun TtwPDFFont::EncodeSimple(std::u16string_view text) {
  TtwPDFTextRun run;
  run.Variant = TtwPDFFontVariant::fvSimple;
  simple_used_ = true;
  for (char32_t c : cp::utf16_to_utf32(text)) {
    int code = '?';
    if (symbolic_) {
      // Symbol characters in this private range map to their low byte, so U+F041 gives code 0x41;
      // below 0x100 the value is the code. Anything else keeps the '?' and adds to Dropped.
      if (c >= 0xF020 && c <= 0xF0FF)
        code = static_cast<int>(c - 0xF000);
      else if (c < 0x100)
        code = static_cast<int>(c);
      else
        ++run.Dropped;
    } else {
      bool lost = false;
      const std::string b = cp::encode(std::u32string(1, c), kWinAnsiCodePage, &lost);
      if (lost || b.size() != 1)
        ++run.Dropped;
      else
        code = static_cast<unsigned char>(b[0]);
    }
    run.Codes += static_cast<char>(code);
  }
  run.Operand = "(";
  for (char ch : run.Codes) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 32) {
      simple_codes_.insert(code);
      run.Width += info_.Widths[code - 32U];
    } else {
      run.Width += info_.MissingWidth;
    }
    // Parentheses and backslashes could end or alter the literal string, and a raw CR would be
    // read back as LF; the text a(b becomes the operand (a\(b).
    if (ch == '(' || ch == ')' || ch == '\\') {
      run.Operand += '\\';
      run.Operand += ch;
    } else if (ch == '\r') {
      run.Operand += "\\r";
    } else if (ch == '\n') {
      run.Operand += "\\n";
    } else {
      run.Operand += ch;
    }
  }
  run.Operand += ')';
  run.Count = run.Codes.size();
  return run;
}

TtwPDFTextRun TtwPDFFont::EncodeComposite(std::u16string_view text) {
  TtwPDFTextRun run;
  run.Variant = TtwPDFFontVariant::fvComposite;
  composite_used_ = true;
  for (char32_t c : cp::utf16_to_utf32(text)) {
    const std::uint16_t g = font_->glyph_index(c);
    // A character without a glyph is left out of the run and adds no width, unlike the '?' that
    // the simple form puts in its place.
    if (g == 0 || g >= program_->GlyphCount()) {
      ++run.Dropped;
      continue;
    }
    composite_text_.emplace(g, std::u32string(1, c));  // the first text a glyph showed
    AppendComposite(run, g);
  }
  if (run.Operand.empty()) run.Operand = "<>";
  return run;
}

TtwPDFTextRun TtwPDFFont::EncodeGlyphs(const std::vector<TtwPDFGlyph>& glyphs) {
  TtwPDFTextRun run;
  run.Variant = TtwPDFFontVariant::fvComposite;
  // Without the composite form there is no code to give a glyph number, so the run returns with an
  // empty operand, not even "<>".
  if (!CompositeAvailable()) return run;
  composite_used_ = true;
  for (const TtwPDFGlyph& glyph : glyphs) {
    const std::uint16_t g = glyph.Glyph;
    if (g >= program_->GlyphCount()) {
      ++run.Dropped;
      continue;
    }
    if (g != 0 && !glyph.Text.empty()) composite_text_.emplace(g, glyph.Text);
    // Records a glyph that has no text so far; glyph 0 never gets one. The entry stays even if a
    // later call supplies text.
    if (!composite_text_.contains(g)) bare_glyphs_.insert(g);
    AppendComposite(run, g);
  }
  if (run.Operand.empty()) run.Operand = "<>";
  return run;
}

// Codes takes the high byte first, so code 0x0123 becomes the bytes 01 23 and the operand <0123>.
// The width is looked up by glyph, not by code, because cids_ can make the two differ.
void TtwPDFFont::AppendComposite(TtwPDFTextRun& run, std::uint16_t glyph) const {
  const std::uint16_t code = CodeOf(glyph);
  run.Codes += static_cast<char>(code >> 8);
  run.Codes += static_cast<char>(code & 0xFF);
  run.Operand += '<';
  AppendHex4(run.Operand, code);
  run.Operand += '>';
  run.Width += program_->Advance1000(glyph);
  ++run.Count;
}

std::uint16_t TtwPDFFont::CodeOf(std::uint16_t glyph) const {
  return glyph < cids_.size() ? cids_[glyph] : glyph;
}

// Index 3 gives F3 for the simple form and F3U for the composite one, so both can stand in one
// resource dictionary.
std::string TtwPDFFont::ResourceName(TtwPDFFontVariant variant) const {
  std::string name = "F" + std::to_string(index_);
  if (variant == TtwPDFFontVariant::fvComposite && CompositeAvailable()) name += "U";
  return name;
}

// Zero means no number yet; once allocate has given one, later calls for that form return it.
// Asking for a number also marks the form as used, even if no text was encoded.
int TtwPDFFont::ObjectNumber(TtwPDFFontVariant variant, const std::function<int()>& allocate) {
  if (!CompositeAvailable()) variant = TtwPDFFontVariant::fvSimple;  // as EncodeText falls back
  int& number = variant == TtwPDFFontVariant::fvSimple ? simple_number_ : composite_number_;
  if (number == 0 && allocate) number = allocate();
  if (variant == TtwPDFFontVariant::fvSimple)
    simple_used_ = true;
  else
    composite_used_ = true;
  return number;
}

bool TtwPDFFont::IsUsed(TtwPDFFontVariant variant) const {
  if (variant == TtwPDFFontVariant::fvSimple) return simple_used_;
  return composite_used_ && CompositeAvailable();
}

}  // namespace qp

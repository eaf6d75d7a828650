#pragma once
// One font resource of the PDF writer.
//
// A TtwPDFFont is created the first time a text item uses a font (face name,
// character set, bold, italic). It resolves the face through the platform's
// font catalogue, decides how the font is represented and, at the end of
// the document, produces the font's PDF objects for the writer.
//
// Representations:
//  - simple font (variant fvSimple): single-byte codes.
//      * TrueType (kind fkTrueType): "/Subtype /TrueType" with
//        WinAnsiEncoding and the 224 widths of codes 32..255 from the face's
//        advances; embedded whole or as a subset when the options say so.
//      * standard Type 1 (kind fkStandard): one of the fourteen standard
//        fonts (or the face name) with the standard font's widths, for faces
//        without usable TrueType data (CFF outlines, unreadable data, the
//        symbol fallback face), or, with StandardFontsWhenNotEmbedded, for
//        the well-known faces when nothing is embedded.
//  - composite font (variant fvComposite): "/Subtype/Type0" with
//    "/Encoding/Identity-H", a CIDFontType2 descendant (CIDFontType0 with a
//    FontFile3 for CFF faces), /W from the face's advances for every glyph
//    used, and a ToUnicode CMap. Glyph codes mean nothing without the exact
//    font program, so a composite font is always embedded, as a subset,
//    whatever the embedding option says.
//
// Which variant a text run takes: text whose font has a multi-byte or other
// non-Western character set goes through the composite font; text of a
// single-byte font (ANSI, default, symbol) stays single-byte when code page
// 1252 can express all of it and goes through the composite font otherwise
// (Cyrillic, Greek, CJK, most symbols), so no character is lost. Both
// variants of one font can be in use in one document; each has its own
// object number and resource name.
//
// Text that the font cannot show: characters without a glyph are dropped
// from composite runs (counted in TtwPDFTextRun::Dropped); a simple-only
// font (standard Type 1, symbol face) writes "?" for characters outside its
// encoding. Unpaired UTF-16 surrogates count as U+FFFD.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/twPDFFontProgram.hpp"

namespace qp {

namespace platform::fonts {
class Font;
class FontCatalog;
}  // namespace platform::fonts

// The writer's "PDF Font Embedding": none, whole font program, subset.
enum class TtwTTFontEmbedding { etfNone, etfFull, etfSubset };

// The part of a font that identifies a font resource.
struct TtwPDFFontDesc {
  std::string FaceName;           // UTF-8
  std::uint8_t Charset = 1;       // DEFAULT_CHARSET
  bool Bold = false;
  bool Italic = false;
  std::uint8_t PitchAndFamily = 0;  // LOGFONT pitch and family bits

  friend bool operator==(const TtwPDFFontDesc&, const TtwPDFFontDesc&) = default;
};

struct TtwPDFFontOptions {
  TtwTTFontEmbedding Embedding = TtwTTFontEmbedding::etfNone;
  bool Excluded = false;       // the face is in FontEmbedExcludeList (simple font not embedded)
  bool CheckCharset = true;    // a face without the font's character set is not used as TrueType
  bool StandardFontsWhenNotEmbedded = false;  // well-known faces -> standard fonts when not embedded
};

// How the simple variant is written: 0 TrueType, 1 device font, 2 standard Type 1.
enum class TtwPDFFontKind { fkTrueType = 0, fkDevice = 1, fkStandard = 2 };

enum class TtwPDFFontVariant { fvSimple, fvComposite };

// Metrics in 1/1000 em as they go into the font descriptor.
struct TtwPDFFontInfo {
  std::int32_t Flags = 0;
  std::int32_t BBoxLeft = -250, BBoxTop = 900, BBoxRight = 1000, BBoxBottom = -200;
  std::int32_t Ascent = 800;
  std::int32_t Descent = -200;
  std::int32_t CapHeight = 700;
  std::int32_t AverageWidth = 576;
  std::int32_t MaxWidth = 576;
  std::int32_t MissingWidth = 576;
  std::int32_t Stem = 0;
  std::int32_t ItalicAngle = 0;  // degrees
  bool FixedPitch = false;
  std::array<std::int32_t, 224> Widths{};  // codes 32..255 of the simple variant
};

// One text run encoded for the font.
struct TtwPDFTextRun {
  TtwPDFFontVariant Variant = TtwPDFFontVariant::fvSimple;
  // Simple: the single-byte codes. Composite: the big-endian two-byte glyph codes.
  std::string Codes;
  // The string operand for Tj/TJ: "(" + escaped codes + ")" for the simple
  // variant; "<hhhh>" (four upper-case hex digits) per glyph for the composite one.
  std::string Operand;
  std::int64_t Width = 0;   // sum of the advances, 1/1000 em
  std::size_t Count = 0;    // codes written
  std::size_t Dropped = 0;  // characters the font could not show
};

// One glyph of a run whose glyphs are already chosen (shaped text, or the
// missing glyph standing for characters no face has), with the text it
// shows (empty for a glyph that shows no text of its own).
struct TtwPDFGlyph {
  std::uint16_t Glyph = 0;
  std::u32string Text;
};

// One PDF object of the font. Body is the dictionary body (each entry as
// the PDF writer writes it, ending with "\r\n"), to be wrapped in "<<\r\n" ...
// ">>" by the writer. For a stream (IsStream) the writer adds its length
// entries ("/Length ..." and "/Filter/FlateDecode" when compressing) to the
// body, compresses and encrypts StreamData for the object's number, and
// writes the length object after it.
struct TtwPDFFontObject {
  int Number = 0;
  std::string Body;
  bool IsStream = false;
  std::vector<std::uint8_t> StreamData;
};

struct TtwPDFFontWriteContext {
  // Hands out the next object number; called only for objects that are written.
  std::function<int()> AllocateObject;
  // EncryptString of the writer: the bytes of a string encrypted for an
  // object (written as a hex string). Empty: strings are written as literals.
  std::function<std::string(std::string_view text, int object)> EncryptString;
  std::string Encoding = "WinAnsiEncoding";  // FontEncoding of the simple variant
};

class TtwPDFFont {
 public:
  // Resolves and measures the font. `index` is its place in the writer's
  // font list (resource name "F" + index). Never throws for fonts that
  // cannot be used as TrueType: they become standard fonts.
  TtwPDFFont(const TtwPDFFontDesc& desc, int index, const TtwPDFFontOptions& options = {},
             platform::fonts::FontCatalog* catalog = nullptr);
  ~TtwPDFFont();
  TtwPDFFont(const TtwPDFFont&) = delete;
  TtwPDFFont& operator=(const TtwPDFFont&) = delete;

  // Face name (exact, case-sensitive), character set, bold and italic equal.
  bool Matches(const TtwPDFFontDesc& desc) const;

  const TtwPDFFontDesc& Desc() const { return desc_; }
  int Index() const { return index_; }
  TtwPDFFontKind Kind() const { return kind_; }
  const TtwPDFFontInfo& Info() const { return info_; }
  // Base font name of the simple variant (not escaped, without subset tag).
  const std::string& BaseName() const { return name_; }
  // The standard font of a fkStandard font (nullopt for a non-standard name).
  std::optional<int> StandardFont() const { return standard_; }
  // The family and style of the face that is really used ("Liberation Sans").
  std::string ResolvedFamily() const;
  // True when a composite variant can be written (TrueType or CFF outlines).
  bool CompositeAvailable() const { return program_ != nullptr && !symbolic_; }
  bool IsCFF() const { return program_ != nullptr && !program_->HasTrueTypeOutlines(); }

  // The variant a text run takes (see above).
  TtwPDFFontVariant VariantFor(std::u16string_view text) const;
  // Encodes a run in the variant VariantFor chooses and records its
  // characters and glyphs for the widths, the ToUnicode map and the subset.
  TtwPDFTextRun EncodeText(std::u16string_view text);
  // The same in a given variant (the composite one falls back to the simple
  // one when CompositeAvailable() is false).
  TtwPDFTextRun EncodeText(std::u16string_view text, TtwPDFFontVariant variant);
  // Glyphs given by index, in the composite variant (CompositeAvailable()
  // must be true): each glyph's text goes into the ToUnicode map when the
  // glyph has none yet; glyphs beyond the face's count are dropped.
  TtwPDFTextRun EncodeGlyphs(const std::vector<TtwPDFGlyph>& glyphs);

  // Resource name of a variant: "F" + index, and "F" + index + "U" for the
  // composite variant. Without a composite variant (CompositeAvailable()
  // false) both names and numbers are those of the simple variant.
  std::string ResourceName(TtwPDFFontVariant variant) const;
  // Object number of a variant's font dictionary, allocated on first request
  // (ask only for the variant a run was encoded in: TtwPDFTextRun::Variant).
  int ObjectNumber(TtwPDFFontVariant variant, const std::function<int()>& allocate);
  bool IsUsed(TtwPDFFontVariant variant) const;

  // The glyphs used so far by either variant (TrueType and CFF fonts).
  std::set<std::uint16_t> UsedGlyphs() const;
  // The six-letter tag of the subset that WriteObjects would embed (empty
  // when nothing is embedded as a subset).
  std::string SubsetTag() const;

  // All objects of the used variants, in the order to write them: the simple
  // font and its descriptor, the Type 0 font, its CID font, descriptor and
  // ToUnicode map, then the font files. Allocates the numbers it needs;
  // called once, at the end of the document.
  std::vector<TtwPDFFontObject> WriteObjects(const TtwPDFFontWriteContext& context);

  // The font programs (nullopt when there is none).
  std::optional<std::vector<std::uint8_t>> WholeFontProgram() const;
  // The subset of the glyphs used; the whole program when it cannot be
  // subset (damaged glyph data). Throws EPDFFontError for CFF faces.
  std::vector<std::uint8_t> SubsetFontProgram() const;

 private:
  void Resolve(platform::fonts::FontCatalog& catalog);
  void MeasureTrueType();
  void MeasureStandard();
  bool SimpleEmbedded() const;
  bool SimpleSubset() const;
  std::set<std::uint16_t> SimpleGlyphs() const;
  std::set<std::uint16_t> SubsetGlyphs() const;
  std::string TaggedName(const std::string& name, bool tagged) const;
  std::string CIDSystemInfo(int object, const TtwPDFFontWriteContext& context) const;
  std::string WidthsArray() const;
  std::string CIDWidths() const;
  std::string DescriptorBody(const std::string& font_name, bool simple) const;
  TtwPDFTextRun EncodeSimple(std::u16string_view text);
  TtwPDFTextRun EncodeComposite(std::u16string_view text);
  // The composite code of a glyph: the glyph itself, or its CID in a
  // CID-keyed CFF font.
  std::uint16_t CodeOf(std::uint16_t glyph) const;
  // Adds one glyph to a composite run: its code, its operand and its advance.
  void AppendComposite(TtwPDFTextRun& run, std::uint16_t glyph) const;

  TtwPDFFontDesc desc_;
  int index_ = 0;
  TtwPDFFontOptions options_;
  std::shared_ptr<const platform::fonts::Font> font_;
  std::unique_ptr<TtwFontProgram> program_;  // usable font data (glyf or CFF)
  std::vector<std::uint16_t> cids_;          // glyph -> CID of a CID-keyed CFF font
  TtwPDFFontKind kind_ = TtwPDFFontKind::fkStandard;
  bool symbolic_ = false;  // symbol-encoded face or symbol character set
  bool single_byte_charset_ = true;
  std::optional<int> standard_;
  std::string name_;
  TtwPDFFontInfo info_;

  std::set<std::uint8_t> simple_codes_;                    // codes >= 32 used by the simple variant
  std::map<std::uint16_t, std::u32string> composite_text_;  // glyph -> first text it showed
  std::set<std::uint16_t> bare_glyphs_;  // composite glyphs used without text of their own
  bool simple_used_ = false;
  bool composite_used_ = false;
  int simple_number_ = 0;
  int composite_number_ = 0;
};

}  // namespace qp

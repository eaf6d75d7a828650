#pragma once
// TtwCustomPDFEngine: the document engine that writes PDF 1.4.
//
// The file is written in one forward pass. Objects go to the output as soon
// as they are complete and their offsets are recorded; each page's content
// is collected in memory and written when the page ends; fonts, patterns,
// the shared resource dictionary, the page tree and the document
// information follow at the end of the document, then the cross-reference
// table and the trailer.
//
// Object numbers: 1 catalog, 2 page tree, 3 document information, 4
// procedure set, 5 resources; from 6 on in the order of the writer's
// requests. A number is only handed out for an object that is written.
//
// Coordinates: the engine's page coordinates (screen pixels, y down) map to
// points with y up through X(), Y(), W() and H(). Every number written goes
// through F(): four decimals, "." as separator, non-finite values as 0 and
// magnitudes clamped to the PDF implementation limit.
//
// The writer's state and serialisation primitives are protected so that the
// parts of the engine kept in separate files (shapes, paths, clips, images,
// patterns, page background) use the same buffers and flags.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/twCustomPlainsheetEngine.hpp"
#include "engine/twExtMemStream.hpp"
#include "pdf/twPDFEncryption.hpp"
#include "pdf/twPDFEncryptionSettings.hpp"
#include "pdf/twPDFFont.hpp"

namespace qp {

namespace platform::fonts {
class FontCatalog;
}

// Preferences of the PDF engine.
class TtwPDFPreferences : public TtwPlainSheetPreferences {
 public:
  TtwPDFPreferences() = default;
  void Assign(const TtwPreferences& other) override;
  TtwTTFontEmbedding EmbedTrueTypeFonts = TtwTTFontEmbedding::etfNone;
};

// Stream compression: Level 0..3 maps to zlib 0 (none), 1 (fastest), the
// zlib default and 9 (best).
struct TtwCompression {
  bool Enabled = true;
  std::uint8_t Level = 0;
  int ZlibLevel() const;
  bool operator==(const TtwCompression&) const = default;
};

enum class TtwPDFFontEncoding : std::uint8_t {
  feWinAnsiEncoding, feMacRomanEncoding, feMacExpertEncoding, feStandardEncoding, fePDFDocEncoding
};
// "WinAnsiEncoding", "MacRomanEncoding", ...
std::string FontEncodingName(TtwPDFFontEncoding encoding);

// One page of the document as the page tree needs it.
struct TtwPageInfo {
  int ObjectNumber = 0;
  double Width = 0, Height = 0;  // points
};

// One image XObject variant written: the item's image settings plus what
// tells placements apart.
struct TtwPDFImageSettings : TtwImageSettings {
  int ObjectNumber = 0;
  int SourceWidth = 0, SourceHeight = 0;  // pixel size of the source picture
  int CropLeft = 0, CropTop = 0;          // source offset of the visible part
  double DisplayWidth = 0, DisplayHeight = 0;  // engine units
  bool operator==(const TtwPDFImageSettings&) const = default;
};

// The producer written into the document information.
inline constexpr std::string_view kPDFProducer = "Tarnwell Quillpress V1.2";
// The creation date of the deterministic mode.
inline constexpr std::string_view kPDFDeterministicDate = "D:20000101000000+00'00'";

class TtwCustomPDFEngine : public TtwCustomPlainsheetEngine {
 public:
  TtwCustomPDFEngine();
  ~TtwCustomPDFEngine() override;

  // ---- properties ---------------------------------------------------------------
  // (FileExtension, FileDescription, BackgroundColor, BackgroundImage,
  // BackgroundImageDisplayType and TextEffects are the base engine's.)
  bool BiDi = false;
  std::vector<std::string> FontEmbedExcludeList;  // face names never embedded
  TtwCompression Compression;
  TtwPDFFontEncoding FontEncoding = TtwPDFFontEncoding::feWinAnsiEncoding;
  TtwPDFEncryptionSettings Encryption;
  // Well-known faces become standard Type 1 fonts when nothing is embedded.
  bool StandardFontsWhenNotEmbedded = false;
  // Repeatable output: fixed creation date (kPDFDeterministicDate), file
  // identifier from name and date, seeded random bytes.
  bool Deterministic = false;
  // The stream written when Preferences().OutputToUserStream is set; the
  // caller keeps it open and owns it.
  TtwStream* UserStream = nullptr;
  // Font catalogue for the fonts (nullptr: the system's).
  platform::fonts::FontCatalog* FontCatalog = nullptr;

  TtwPDFPreferences& PDFPreferences();
  const TtwPDFPreferences& PDFPreferences() const;

  // Owner password generated for this document (empty when none was).
  const std::string& GeneratedOwnerPassword() const { return generated_owner_password_; }

  // ---- helpers usable without a document ----------------------------------------
  // Real number: fixed point, four decimals, "." separator; NaN as 0 and
  // magnitudes beyond 32767 clamped.
  static std::string F(double value);
  // "N 0 R".
  static std::string Ref(int object);
  // "<" + two upper-case hex digits per byte + ">".
  static std::string HexString(std::string_view bytes);
  // The PDF date "D:yyyymmddhhnnss+hh'mm'" of a moment (seconds since 1970)
  // in the local time zone, with its offset from UTC at that moment.
  static std::string PDFDate(std::int64_t seconds);
  // The text of a literal string: ( ) \ escaped, CR LF BS FF as \r \n \b \f,
  // other control bytes as three-digit octal escapes.
  static std::string EscapeLiteral(std::string_view bytes);
  // Colour components "r g b" (each component/255, four decimals).
  static std::string ColorComponents(TColor color);
  // Dash pattern of a pen style followed by " d " ("[]0 d " for solid).
  static std::string DashPattern(TPenStyle style);
  // UTF-16BE with byte order mark.
  static std::string UTF16BE(std::u16string_view text);

 protected:
  // ---- virtual operations of the writer --------------------------------------------
  virtual void WriteCatalog(std::string& body);
  virtual void WritePageDictionary(std::string& body);
  virtual void WriteEncryptDictionary();
  virtual void WriteTrailerEntries(std::string& text);
  // Encrypts the stream's bytes for an object when encryption is on.
  virtual void EncryptStream(TtwExtMemStream& stream, int object);
  // The text encrypted for an object when encryption is on, else unchanged.
  virtual std::string EncryptString(std::string_view text, int object);
  // CCITT fax data of a monochrome bitmap; nullptr in this class.
  virtual std::unique_ptr<TtwExtMemStream> EncodeCCITT(const TBitmap& bitmap,
                                                       TtwOutputImageFormat format);

  // ---- engine hooks ----------------------------------------------------------------
  void DoBeginDoc() override;
  void DoBeginPage() override;
  void DoEndPage() override;
  void DoEndDoc() override;
  std::unique_ptr<TtwPreferences> CreatePreferences() override;
  bool SupportsImageFormat(TtwOutputImageFormat format, std::string& message) override;

  // ---- render operations -----------------------------------------------------------
  void RenderText(TtwTextItem& item) override;
  // graphics side
  void RenderImage(TtwImageItem& item) override;
  void RenderImageStream(TtwImageStream& item) override;
  void RenderClip(TtwClipItem& item) override;
  void RenderPath(TtwPathItem& item) override;
  void RenderPolyPolygon(TtwPolyPolygonItem& item) override;
  void RenderPolyDraw(TtwPolyDrawItem& item) override;
  void RenderEndOfMetafile(TtwEOFItem& item) override;
  void RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) override;
  void RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2) override;
  void RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2, double corner_width, double corner_height) override;
  void RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                     double y2) override;
  void RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled,
                     const TPen& pen, const TBrush* brush) override;
  void RenderPolyShape(TtwPolyShapeItem& item, bool closed) override;
  void RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                 double y3, double x4, double y4) override;
  void RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                   double y2, double x3, double y3, double x4, double y4) override;
  void RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2,
                 double x3, double y3, double x4, double y4) override;
  void RenderPolyBezier(const std::vector<TtwPoint>& points, int count, const TPen& pen) override;

  // ---- helpers of the graphics side (called by the writer) --------------------------
  // Appends the page background to the content (called at page begin).
  void DrawPageBackground();
  // Writes the registered pattern objects (called at document end, after
  // the resources).
  void WritePatterns();
  // The pattern name of a hatched brush ("PH", "PV", ...), registering the
  // pattern (and allocating its number) on first use; "" for other brushes.
  std::string PatternName(const TBrush& brush);
  // The "/Img…" entries of the resource dictionary's XObject dictionary.
  std::string XObjectResourceEntries() const;

  // ---- serialisation primitives ------------------------------------------------------
  // The next object number.
  int AllocateObject();
  // Writes N 0 obj, the body (wrapped in << >> when it holds CR LF) and,
  // with with_end, endobj; records the offset.
  void WriteObject(int object, std::string_view body, bool with_end = true);
  // Writes raw bytes to the output.
  void WriteRaw(std::string_view bytes);
  std::int64_t OutputSize() const;
  // The bytes compressed at the compression level (unchanged when
  // compression is off).
  std::string CompressBytes(std::string_view data) const;
  // Writes a complete stream object: body entries (each ending in CR LF)
  // plus the length entries, the data compressed when compression is on
  // and `compress` is set, encrypted for the object; with compression a
  // separate length object follows.
  void WriteStreamObject(int object, std::string body, std::string_view data,
                         bool compress = true);
  // Appends a complete object (its text from "N 0 obj") to the page object
  // buffer and records its place; written after the page's content.
  void AppendPageObject(int object, std::string_view text);
  // A document information string: UTF-16BE, encrypted, as a hex string.
  std::string InfoString(std::u16string_view text, int object);

  // Coordinates: engine units (screen pixels) to points.
  double PointFactor() const;  // 72 / PPI
  double X(double x) const;
  double Y(double y) const;
  double W(double dx) const;
  double H(double dy) const;
  // F(X(x)) + " " + F(Y(y)).
  std::string P(double x, double y) const;
  std::string P(const TtwPoint& p) const { return P(p.X, p.Y); }

  // Colour operators: "r g b rg" (fill) or "r g b RG" (stroke).
  static std::string FillColor(TColor color);
  static std::string StrokeColor(TColor color);
  // Dash + F(width) + " w " + colour + " RG " ("" for a clear pen).
  std::string PenSettings(const TPen& pen) const;
  // A drawing wrapped as "\r\nq\r\n" + d + "\r\nQ", or "\r\n" + d + "\r\n"
  // while a clip is active.
  std::string WrapDrawing(std::string_view drawing) const;
  void AppendContent(std::string_view text) { content_ += text; }

  // ---- writer state (exists between begin and end of document) ------------------------
  TtwStream* out_ = nullptr;  // the output file (base engine's) or the user stream
  int next_object_ = 5;
  std::vector<std::int64_t> offsets_;  // by object number; -1 not written
  std::vector<std::optional<TtwPageInfo>> page_list_;
  TtwPageInfo* page_info_ = nullptr;  // the open page's
  int pages_written_ = 0;
  bool catalog_written_ = false;
  std::vector<std::unique_ptr<TtwPDFFont>> fonts_;
  // Per engine image index, the variants written.
  std::vector<std::vector<TtwPDFImageSettings>> image_table_;
  // Pattern name and object number, in registration order.
  std::vector<std::pair<std::string, int>> pattern_table_;
  std::string content_;       // the page's content stream
  std::string page_objects_;  // complete objects written during the page
  std::vector<std::pair<std::size_t, int>> page_object_offsets_;  // buffer offset, object
  std::string annotations_;   // " N 0 R" per annotation of the page
  int content_object_ = 0, content_length_object_ = 0;
  // Path state: drawing mode 0 building a path, 1 path ended, 2 immediate.
  std::string path_;
  int drawing_mode_ = 2;
  bool first_point_ = true;
  bool figure_closed_ = false;
  bool clip_active_ = false;
  bool path_clip_active_ = false;
  TtwPoint figure_start_;  // first point of the figure being built
  std::string creation_date_;
  std::unique_ptr<TtwPDFEncryption> crypt_;
  int encrypt_object_ = 0;
  int outline_root_ = 0;
  // The background picture's XObject number (-1 none) and placement (points).
  int background_object_ = -1;
  double background_w_ = 0, background_h_ = 0, background_x_ = 0, background_y_ = 0;

  // graphics
  // Fill settings of a brush: solid "r g b rg ", hatched "/CSP cs r g b /PH scn "
  // (registering the pattern); "" for no brush or a clear one.
  std::string BrushFill(const TBrush* brush);
  // Paints a path (PDF path operators) with a brush and a pen, or appends
  // it to the path being built. `closed` figures are stroked closed;
  // `evenOdd` picks the even-odd fill rule.
  void PaintPath(const std::string& path, const TPen& pen, const TBrush* brush, bool closed,
                 bool evenOdd = false);
  // The elliptic arc inside the box from the radial through (x3, y3) to the
  // radial through (x4, y4), counter-clockwise, as "m" and "c" operators;
  // "" when the numbers are not finite.
  std::string ArcPath(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4) const;
  // Clips: every clip lives in the page's outermost save level, which a new
  // clip or a reset replaces ("Q q" + the content prologue), so the content
  // stays balanced whatever the clip items say.
  void ReplaceClipLevel();
  void AppendClip(const std::string& path, bool evenOdd);
  // Image XObjects: the variant of image `index` for an item, written on
  // first use; returns its resource name ("3_0").
  std::string ImageXObjectName(TtwImageItem& item);
  void PlaceImage(const TtwImageItem& item, const std::string& name);
  void DrawImageFrame(const TtwImageItem& item);
  TtwPoint path_last_;  // current point of the path being built

 private:
  void ResetWriterState();
  void WriteCatalogObject();
  void BeginPageObjects(int page_number, const TtwPageSettings& settings);
  void FinishPage();
  void WritePageTree();
  void WriteResources();
  void WriteFonts();
  void WriteInfo();
  void WriteXrefAndTrailer();
  void CreateEncryption();
  TtwPDFFont& FontFor(const TFont& font);
  // Text operators over linked faces and shaped runs (twCustomPDFEngine_Linked.cpp);
  // false, with nothing written, when the item's face draws the text alone.
  bool LinkedTextOperators(TtwTextItem& item, const std::u16string& text, double size,
                           bool advances, std::string& out);
  std::string TextOperators(TtwTextItem& item, const std::u16string& text);
  std::string LinkAnnotations(TtwTextItem& item, const std::u16string& text, double x, double y);
  std::string LinkAction(const std::string& link, int object);

  std::string generated_owner_password_;
  std::set<char32_t> unshown_;  // characters no face has, already named in a warning
  TtwFileIdentifier file_id_{};
  std::int64_t written_ = 0;
};

}  // namespace qp

#pragma once
// TtwCustomDocumentEngine: the format-neutral document engine. It collects
// a document as pages of drawing items and, page by page, hands every item
// to virtual render operations that a concrete format engine overrides.
//
// Coordinates passed to the drawing operations are in MeasurementUnit and
// become page coordinates in screen pixels (kScreenPPI), offset by the
// current drawing area. Drawing operations do nothing without an open
// document.
//
// Output files are created through CreateOutputFile: they are written
// beside their final name and replace it only when the whole document was
// rendered without error; a cancelled or failed document leaves any earlier
// file of that name as it was.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/twBitmap.hpp"
#include "engine/twEngineErrors.hpp"
#include "engine/twEngineState.hpp"
#include "engine/twGraphic.hpp"
#include "engine/twItems.hpp"
#include "engine/twOutputFile.hpp"
#include "engine/twPageSettings.hpp"
#include "engine/twPages.hpp"
#include "engine/twPostActions.hpp"
#include "engine/twPreferences.hpp"
#include "engine/twSettings.hpp"
#include "engine/twStream.hpp"
#include "engine/twTypes.hpp"

namespace qp::platform::emf {
class MetafileCanvas;
}

namespace qp {

class TtwMetafileProcessor;

// Capability bits (TtwCustomDocumentEngine::Capabilities).
enum TtwCapability : std::uint16_t {
  capText = 1 << 0,
  capImages = 1 << 1,
  capShapes = 1 << 2,
  capHeaderFirstPageOnly = 1 << 3,
  capFooterFirstPageOnly = 1 << 4,
  capBackFirstPageOnly = 1 << 5,
  capFrontFirstPageOnly = 1 << 6,
  capScalesPictures = 1 << 7,
  capReserved8 = 1 << 8,
  capInputResolutionMetafiles = 1 << 9,
};

// Document status.
enum TtwEngineStatus : int {
  stIdle = 0,
  stDocumentOpen = 1,
  stDocumentFinished = 2,
  stSetupCancelled = 3,
  stFileCreateFailed = 4,
  stRenderFailed = 5,  // rendering or writing failed; no output file was written
};

// Modal results.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// One image-table entry: an owned picture, or a caller's stream (borrowed,
// detached when its page is freed), or empty.
struct TtwImageEntry {
  std::unique_ptr<TGraphic> Graphic;
  TtwStream* Stream = nullptr;
};

class TtwCustomDocumentEngine {
 public:
  using TtwNotifyEvent = std::function<void(TtwCustomDocumentEngine& sender)>;

  TtwCustomDocumentEngine();
  virtual ~TtwCustomDocumentEngine();
  TtwCustomDocumentEngine(const TtwCustomDocumentEngine&) = delete;
  TtwCustomDocumentEngine& operator=(const TtwCustomDocumentEngine&) = delete;

  // ---- properties ----------------------------------------------------------
  std::string FileExtension;    // set by each format, e.g. ".pdf"
  std::string FileDescription;  // set by each format
  int InputXRes = kScreenPPI;
  int InputYRes = kScreenPPI;
  TtwItemsToRender ItemsToRender = kAllItemsToRender;
  std::string PagesToRender;  // empty: every page

  TtwUnitType MeasurementUnit() const { return unit_; }
  void SetMeasurementUnit(TtwUnitType unit);
  TtwReferencePoint ReferencePoint() const { return reference_; }
  void SetReferencePoint(TtwReferencePoint rp);

  // Output file name without extension. Ignored while a document is open.
  const std::filesystem::path& FileName() const { return file_name_; }
  void SetFileName(const std::filesystem::path& name);

  // Options dialog shown at the start of a document; returns the modal result.
  std::function<int(TtwCustomDocumentEngine&)> SetupDialog;

  TtwNotifyEvent OnBeforeBeginDoc, OnAfterBeginDoc, OnBeforeEndDoc, OnAfterEndDoc;
  TtwNotifyEvent OnBeforeBeginPage, OnAfterBeginPage, OnBeforeEndPage, OnAfterEndPage;
  // When assigned, errors come here instead of being raised.
  std::function<void(TtwCustomDocumentEngine&, const std::exception&)> OnErrorMessage;
  std::function<void(TtwCustomDocumentEngine&, int row, int column, TPen&, TBrush&, TFont&,
                     TtwFrame&)>
      OnCellDraw;
  std::function<void(TtwCustomDocumentEngine&, const std::u16string& variable,
                     std::u16string& value)>
      OnCalcVariables;

  TtwEMailSettings EmailSettings;
  std::function<void(TtwCustomDocumentEngine&, TtwEMailSettings&, bool& continue_sending,
                     bool& cancel_email)>
      OnEMail;
  std::function<void(TtwCustomDocumentEngine&, const std::string& message)> OnEMailError;
  TtwNotifyEvent OnEMailConnected, OnEMailDisConnected, OnEMailSuccess;
  std::function<void(TtwCustomDocumentEngine&, int status, const std::string& text)>
      OnEMailStatus;

  // Post-actions; without them opening and mailing are skipped.
  IDocumentOpener* DocumentOpener = nullptr;
  IMailSender* MailSender = nullptr;

  // Current time for the date variables (seconds since 1970); the clock
  // when empty.
  std::function<std::int64_t()> Clock;

  // ---- drawing tools --------------------------------------------------------
  TFont Font;
  TFont HeaderFont;  // table headers
  TPen Pen;
  TBrush Brush;
  TtwTextEffects TextEffects;
  TtwFrame Frame;
  TtwBorder PageBorder;
  TtwImageSettings ImageSettings;
  TtwTextFormatting TextFormatting;
  TtwTableSettings TableSettings;
  TtwDocInfo DocInfo;
  TColor BackgroundColor = clWhite;
  std::unique_ptr<TGraphic> BackgroundImage;
  TtwBackgroundDisplayType BackgroundImageDisplayType = TtwBackgroundDisplayType::dtCenter;

  TtwPageSettings& Page() { return page_; }
  const TtwPageSettings& Page() const { return page_; }
  TtwPreferences& Preferences();
  const TtwPreferences& Preferences() const;

  // Sets the image output format when the engine supports it; otherwise
  // reports the engine's message (OnErrorMessage or a raised TtwException)
  // and keeps the value.
  void SetOutputImageFormat(TtwOutputImageFormat format);

  // ---- state ------------------------------------------------------------------
  bool Active() const { return active_; }
  int Status() const { return status_; }
  int PageCount() const { return page_count_; }
  int CurrentPage() const { return current_page_; }
  int CurrentBand() const { return band_; }
  std::uint16_t Capabilities() const { return capabilities_; }
  bool HasCapability(std::uint16_t bits) const { return (capabilities_ & bits) == bits; }
  const TtwRect& DrawingArea() const { return area_; }
  int TextAngle() const { return text_angle_; }
  std::uint8_t TextFlag() const { return text_flag_; }
  // Set by the output document when the user cancels.
  bool Aborted() const { return abort_; }
  void SetAbort(bool abort) { abort_ = abort; }
  bool TextSorting = false;
  double RowTolerance = 0;
  // The first error met while rendering the last document (empty if none).
  const std::string& RenderErrorMessage() const { return render_error_; }

  // Current item and text lists (of the current page or the open band);
  // empty lists without a document.
  TtwItemList& CurrentItems();
  TtwItemList& CurrentTextList();
  // The page record of page n (1-based); nullptr when not in memory.
  TtwPageItem* GetPage(int n);
  TtwBandItem* GetBand(int band);  // 1..4; nullptr without a document
  // The page canvas: what a caller draws there becomes items of the page
  // when the page is closed. nullptr without a document.
  platform::emf::MetafileCanvas* Canvas() { return canvas_.get(); }

  // Image table.
  int ImageCount() const { return static_cast<int>(images_.size()); }
  const TGraphic* GetImage(int index) const;  // nullptr out of range or empty
  TtwStream* GetImageStream(int index) const;  // nullptr unless a caller's stream
  int AppendImage(std::unique_ptr<TGraphic> graphic);  // returns the index
  int AppendImageStream(TtwStream& stream);            // borrowed

  // Adds an item with the add-item rule: with text sorting, plain text
  // items go to the text list, everything else to the item list.
  void AddItem(std::unique_ptr<TtwDocumentItem> item);

  // Unit conversion: a caller value to screen pixels (no offset), and a
  // caller point to a page point (offset by the drawing area).
  double ConvertX(double v) const;
  double ConvertY(double v) const;
  TtwPoint ConvertPoint(double x, double y) const;
  bool InsideArea(const TtwPoint& p) const;  // left <= x < right, top <= y < bottom
  TtwPoint ClampToArea(const TtwPoint& p) const;
  bool CanDraw(std::uint16_t capability, TtwItemToRender filter) const;

  // Output files: created beside the final name and committed when the
  // document ends well. Raises EFileCreateError (status 4, document closed)
  // when the file cannot be created. The stream stays valid until EndDoc
  // finishes.
  TtwStream& CreateOutputFile(const std::filesystem::path& name);
  const std::vector<std::filesystem::path>& OutputFiles() const { return output_names_; }

  // Whether page n is selected by PagesToRender.
  bool PageSelected(int n) const;

  // ---- document lifecycle ----------------------------------------------------
  virtual void BeginDoc();
  virtual void EndDoc();
  virtual void NewPage();

  // ---- drawing operations ----------------------------------------------------
  virtual void TextOutFormatted(const std::u16string& text, double x, double y);
  virtual void TextOutStepped(const std::u16string& text, bool forward, double x, double y);
  virtual void TextOut(const std::u16string& text, double x, double y);
  virtual void TableCellText(int column, const std::u16string& text);
  virtual double ParagraphText(const std::u16string& text);
  virtual void TextOutClipped(const TtwRect& rect, const std::u16string& text, double x, double y);
  virtual void TextBox(const TtwRect& rect, const std::u16string& text, std::uint8_t horz_alignment,
                       std::uint8_t vert_alignment);
  virtual void SetTextAngle(int degrees);
  virtual void SetTextFlag(std::uint8_t flag);
  virtual void DrawImageStream(const TtwRect& rect, int kind, TtwStream& stream, int parameter);
  virtual void DrawImageAt(const TGraphic& graphic, double x, double y);
  virtual void DrawImageRect(const TtwRect& rect, const TGraphic& graphic);
  virtual void DrawImageIndex(const TtwRect& rect, int index);
  virtual void TableCellImage(int column, const TGraphic& graphic, double width, double height);
  virtual int AddImage(const TGraphic& graphic);
  virtual void Line(double x1, double y1, double x2, double y2);
  virtual void Rectangle(bool filled, double x1, double y1, double x2, double y2);
  virtual void RoundRect(bool filled, double x1, double y1, double x2, double y2,
                         double corner_width, double corner_height);
  virtual void Ellipse(bool filled, double x1, double y1, double x2, double y2);
  virtual void Polygon(const std::vector<TtwPoint>& points, bool filled);
  virtual void Polyline(const std::vector<TtwPoint>& points);
  virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4);
  virtual void Pie(bool filled, double x1, double y1, double x2, double y2, double x3, double y3,
                   double x4, double y4);
  virtual void Chord(bool filled, double x1, double y1, double x2, double y2, double x3, double y3,
                     double x4, double y4);
  virtual void PolyBezier(const std::vector<TtwPoint>& points);
  virtual void BeginPara();
  virtual void EndPara();
  virtual std::vector<TtwColumn>& BeginTable(int columns, double x, double y);
  virtual double NewRow(double height);
  virtual double NewRowAuto();
  virtual void EndTable();
  virtual void PlayMetafile(const TMetafile& metafile);
  virtual void DrawGraphicRect(const TtwRect& rect, const TGraphic& graphic);
  virtual void PlayMetafileAt(const TMetafile& metafile, double x, double y);
  virtual void BeginHeader();
  virtual void EndHeader();
  virtual void BeginFooter();
  virtual void EndFooter();
  virtual void BeginBackBand();
  virtual void EndBackBand();
  virtual void BeginFrontBand();
  virtual void EndFrontBand();

  // ---- saved states -----------------------------------------------------------
  // Pushes a copy of the tools; returns its index (-1 without a document).
  virtual int SaveEngineState();
  // Copies entry index (-1: the last) back into the tools; the entry stays.
  // Raises EInvalidEngineState for an index below -1 or beyond the stack.
  virtual void RestoreEngineState(int index);
  virtual void ClearEngineStates();
  int EngineStateCount() const { return static_cast<int>(states_.size()); }

  // Makes page n current again (only without ProcessAfterEachPage).
  virtual void SetActivePage(int page);

  // ---- variables ----------------------------------------------------------------
  virtual std::u16string SubstituteVariables(const std::u16string& text, bool with_page_numbers);
  virtual std::u16string SubstitutePageVariables(const std::u16string& text);

  // Measures a string in a font (screen pixels): width and height.
  TtwPoint MeasureText(const std::u16string& text, const TFont& font) const;

  // Right-to-left reordering for formats that write visual-order text.
  virtual std::u16string ReorderBidiText(const std::u16string& text);

  // Turns a metafile into items of the current page at (x, y) (screen
  // pixels, offset by the drawing area).
  virtual void PlayMetafileIntoItems(const TMetafile& metafile, double y, double x);

  // Renders one item list in list order through the render operations.
  // An item whose rendering fails is skipped; the error is recorded
  // (RenderErrorMessage) and the document is reported as failed at EndDoc.
  void RenderItems(const TtwItemList& items);

  // The text a format writes for an item: its first line with the
  // variables substituted. Text recorded from a printed page
  // (FromMetafile) is taken as printed. When substitution changes the
  // length, the recorded advances no longer match and are dropped.
  std::u16string PrepareItemText(TtwTextItem& item);

 protected:
  // ---- format hooks and render operations ------------------------------------------
  virtual void DoBeginPage() {}
  virtual void DoEndPage() {}
  virtual void DoBeginDoc() {}
  virtual void DoEndDoc() {}
  virtual void RenderText(TtwTextItem& item);
  virtual void RenderTextBox(TtwTextBoxItem& item);
  virtual void RenderParagraph(TtwParagraphItem& item);
  virtual void RenderImage(TtwImageItem& item) { (void)item; }
  virtual void RenderImageStream(TtwImageStream& item) { (void)item; }
  virtual void RenderTable(TtwTableItem& item);
  virtual void RenderOtherItem(TtwDocumentItem& item) { (void)item; }
  virtual void RenderClip(TtwClipItem& item) { (void)item; }
  virtual void RenderPath(TtwPathItem& item) { (void)item; }
  virtual void RenderPolyPolygon(TtwPolyPolygonItem& item);
  virtual void RenderEndOfMetafile(TtwEOFItem& item) { (void)item; }
  virtual void RenderPolyDraw(TtwPolyDrawItem& item) { (void)item; }
  virtual void RenderLine(const TPen& pen, double x1, double y1, double x2, double y2);
  virtual void RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                               double x2, double y2);
  virtual void RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                               double x2, double y2, double corner_width, double corner_height);
  virtual void RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                             double y2);
  virtual void RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled,
                             const TPen& pen, const TBrush* brush);
  virtual void RenderPolyShape(TtwPolyShapeItem& item, bool closed);
  virtual void RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                         double y3, double x4, double y4);
  virtual void RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                         double y2, double x3, double y3, double x4, double y4);
  virtual void RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                           double y2, double x3, double y3, double x4, double y4);
  virtual void RenderPolyBezier(const std::vector<TtwPoint>& points, int count, const TPen& pen);
  virtual void RenderBitmap(const TBitmap& bitmap, double x, double y) {
    (void)bitmap, (void)x, (void)y;
  }
  virtual void DrawPageBorder();
  virtual void RenderTextList(TtwItemList& list);
  virtual void SortTextItems(TtwItemList& list);
  virtual bool SupportsImageFormat(TtwOutputImageFormat format, std::string& message);
  virtual int ShowSetupDialogDefault() { return mrOk; }
  virtual std::unique_ptr<TtwPreferences> CreatePreferences();
  virtual void AddOutputFilesToAttachments();

  // Reports an error: to OnErrorMessage when assigned, raised otherwise.
  template <class E>
  void Report(const E& error) {
    if (OnErrorMessage)
      OnErrorMessage(*this, error);
    else
      throw error;
  }

  // Opens and closes a band (1..4) for the band drawing operations.
  void OpenBand(int band);
  void CloseBand();
  void RecomputeArea();

  // For constructors of format engines.
  void SetCapabilities(std::uint16_t bits) { capabilities_ = bits; }
  // Recreates the preferences through CreatePreferences, keeping the
  // common fields (call from a descendant's constructor).
  void RecreatePreferences();

  TtwPageItem* CurrentPageItem() { return current_page_item_; }
  TtwMetafileProcessor* ActiveProcessor = nullptr;

 private:
  struct DocumentState;

  void Cleanup();
  void AbortDocument(int status);
  void ClosePageCanvas();
  void OpenPageCanvas();
  void RenderPage(int n);
  void RenderPageGuarded(int n);
  void FreePage(int n);
  void RenderBand(int band, bool sort);
  void RecordRenderError(const Error& error);
  void FinishOutputFiles(bool commit);
  void SendEMail();
  // Draws paths into a transparent bitmap placed with RenderBitmap.
  void BitmapFallback(const std::vector<std::vector<TtwPoint>>& paths, bool closed,
                      const TPen& pen, const TBrush* brush, bool widen);
  void MakeCurrent(TtwBandItem& band);

  TtwUnitType unit_ = TtwUnitType::muInches;
  TtwReferencePoint reference_ = TtwReferencePoint::rpBand;
  std::filesystem::path file_name_;
  TtwPageSettings page_;
  std::unique_ptr<TtwPreferences> preferences_;
  std::uint16_t capabilities_ = capText | capImages | capShapes;
  int status_ = stIdle;
  bool active_ = false;
  bool abort_ = false;
  int text_angle_ = 0;
  std::uint8_t text_flag_ = 0;
  std::string render_error_;
  ErrorKind render_error_kind_ = ErrorKind::internal;

  // Document state (between BeginDoc and the end of EndDoc).
  std::vector<std::unique_ptr<TtwPageItem>> pages_;  // index n-1; freed pages are null
  std::vector<std::unique_ptr<TtwBandItem>> bands_;  // header, footer, back, front
  std::vector<TtwImageEntry> images_;
  std::vector<TtwEngineState> states_;
  int initial_state_ = -1;
  std::vector<std::filesystem::path> output_names_;
  std::vector<std::unique_ptr<TtwOutputFile>> output_files_;
  std::unique_ptr<platform::emf::MetafileCanvas> canvas_;
  int page_count_ = 0;
  int current_page_ = 0;
  TtwPageItem* current_page_item_ = nullptr;
  TtwBandItem* current_ = nullptr;  // the page or the open band
  int band_ = bdPage;
  TtwRect area_;
  TtwItemList empty_list_;
  int busy_ = 0;  // depth of lifecycle operations running
  bool create_failed_ = false;
  // The open paragraph with its continuations (one per following page) and
  // the open table of the drawing operations.
  std::unique_ptr<TtwParagraphItem> para_;
  std::vector<std::unique_ptr<TtwParagraphItem>> para_more_;
  std::unique_ptr<TtwTableItem> table_;
};

}  // namespace qp

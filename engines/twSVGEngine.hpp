#pragma once
// TtwSVGEngine: the document engine that writes every page as one SVG 1.1
// file (UTF-8). Text items become `text` elements at the place the page
// puts them (the recorded advances place each run of characters), shapes
// become `line`, `rect`, `ellipse`, `polygon`, `polyline` and `path`
// elements, clips become `clipPath` groups, and pictures become `image`
// elements that refer to JPEG or PNG files written beside the page.
//
// Markup comes only from the engine: every text, name and address taken
// from the document is escaped (EscapeXML) and link and picture addresses
// are percent-encoded as URI references (EscapeURI) before they are written.
//
// A page is collected in memory and written when it ends: the XML
// declaration, the root with its namespaces, title and description, the
// definitions (hatch patterns, clip paths) and the content.
//
// Files: the page files are named by PageFileName (by default the file name
// followed by the page number and ".svg"); pictures are named after the
// file name, "_" + counter + "_I" (item pictures) or "_S" (pictures of the
// bitmap fallback). All of them are created through the engine's output
// files, so they enter the output-file list (delivery and clean-up see
// them) and replace earlier files only when the document ends well.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/twCustomPlainsheetEngine.hpp"

namespace qp {

namespace platform::fonts {
class Font;
}

// One picture file written for an image-table entry.
struct TtwSVGImageSettings : TtwImageSettings {
  std::string FileName;  // without directory, with extension
  double DispWidth = 0, DispHeight = 0;    // the item's box
  double ImageWidth = 0, ImageHeight = 0;  // the item's size when written
  int PixelWidth = 0, PixelHeight = 0;     // the file's pixel size
  TColor KeyColor = 0;                     // transparent colour of a PNG
};

class TtwSVGEngine : public TtwCustomPlainsheetEngine {
 public:
  TtwSVGEngine();
  ~TtwSVGEngine() override;

  // The stream written with Preferences().OutputToUserStream (the pages
  // follow one another in it); the caller owns it and keeps it open.
  TtwStream* UserStream = nullptr;
  // The file of page n; empty: FileName() + n + "." + FileExtension.
  std::function<std::filesystem::path(int page)> PageFileName;
  // Picture names skip numbers whose files exist, so that nothing of an
  // earlier job is replaced (the "add a number" file-exists option).
  bool KeepExistingFiles = false;

  // The number the next picture file gets; 1 after construction, never reset.
  int PictureCounter() const { return picture_counter_; }
  // The page file name without a user function.
  std::filesystem::path DefaultPageFileName(int page) const;

  // ---- helpers usable without a document ------------------------------------------
  // A number: at most three decimals, trailing zeros dropped, "." as
  // separator; not-a-number as 0 and magnitudes beyond 1e6 clamped.
  static std::string Number(double value);
  // UTF-8 text as XML character data or attribute value: & < > " ' as
  // entities; characters XML 1.0 forbids (C0 controls but tab, LF and CR,
  // U+FFFE, U+FFFF) dropped; invalid UTF-8 as U+FFFD.
  static std::string EscapeXML(std::string_view utf8);
  // UTF-16 text the same way (unpaired surrogates as U+FFFD).
  static std::string EscapeXML(std::u16string_view text);
  // A URI reference of a link or file name: bytes outside the unreserved
  // and reserved sets of RFC 3986 (and "%" itself, "#" in file names)
  // percent-encoded as UTF-8 octets. Not XML-escaped.
  static std::string EscapeURI(std::string_view utf8, bool file_name = false);
  // "#RRGGBB".
  static std::string Color(TColor color);

 protected:
  void DoBeginDoc() override;
  void DoBeginPage() override;
  void DoEndPage() override;
  void DoEndDoc() override;
  bool SupportsImageFormat(TtwOutputImageFormat format, std::string& message) override;

  void RenderText(TtwTextItem& item) override;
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
  void RenderBitmap(const TBitmap& bitmap, double x, double y) override;

 private:
  // ---- page buffer (twSVGEngine.cpp)
  void Append(std::string_view text) { body_ += text; }
  // "x,y" of a point.
  static std::string P(double x, double y);
  static std::string P(const TtwPoint& p) { return P(p.X, p.Y); }
  void DrawBackground();
  std::string PageHeader(double w, double h) const;

  // ---- shapes and paths (twSVGEngine_Shapes.cpp)
  // The fill attributes of a brush (registering a hatch pattern); "fill=\"none\"" for none.
  std::string Fill(const TBrush* brush, bool evenOdd);
  // The stroke attributes of a pen; "" for a clear pen.
  static std::string Stroke(const TPen& pen);
  std::string HatchPattern(const TBrush& brush);
  // Paints path data, or adds it to the path being built.
  void PaintPath(const std::string& d, const TPen& pen, const TBrush* brush, bool closed,
                 bool evenOdd = false);
  // Writes an element (e.g. "<rect x=..."), closing it with the style.
  void PaintElement(const std::string& open, const TPen& pen, const TBrush* brush, bool closed);
  // The elliptic arc from the radial through (x3, y3) to the radial through
  // (x4, y4), counter-clockwise; the whole ellipse when both radials are
  // one. "M" then "A" commands; "" for numbers that are not finite.
  static std::string ArcPath(double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4);
  bool Building() const { return building_; }

  // ---- clips (twSVGEngine_Shapes.cpp)
  // Defines a clip path of path data and opens a group clipped by it.
  void OpenClip(const std::string& d, bool evenOdd);
  void CloseClips();
  // Opens a group clipped to a rectangle (text clipped by its box).
  void OpenClipRect(const TtwRect& r);
  // The id of a clip path of path data, defined on first use in the page.
  std::string ClipId(const std::string& d, bool evenOdd);

  // ---- text (twSVGEngine_Text.cpp)
  struct FontInfo {
    std::shared_ptr<const platform::fonts::Font> font;       // at the item's size
    std::shared_ptr<const platform::fonts::Font> reference;  // at kReferenceEm, for advances
    double em = 0;      // font size in pixels
    double ascent = 0;  // pixels from the top of the cell to the baseline
    double height = 0;  // cell height in pixels
  };
  const FontInfo& FontFor(const TFont& font);
  // font-family (the face asked for, the face found here, the generic
  // family), font-size and the style attributes.
  static std::string FontAttributes(const TFont& font, double em, const std::string& resolved);

  // ---- pictures (twSVGEngine_Images.cpp)
  // Creates a picture file named base + "_" + counter + suffix; returns its name.
  std::string WritePicture(std::string_view suffix, std::string_view bytes);
  void PlacePicture(const TtwImageItem& item, const std::string& file);
  void DrawImageFrame(const TtwImageItem& item);

  // ---- state
  TtwStream* out_ = nullptr;  // the open page's stream
  std::string body_;          // the page's content
  std::string defs_;          // the page's definitions
  std::map<std::string, std::string> patterns_;            // hatch key -> id
  std::map<std::tuple<std::string, bool>, std::string> clips_;  // clip path -> id
  int clip_depth_ = 0;        // clip groups open
  int next_id_ = 0;           // ids of the page
  double page_w_ = 0, page_h_ = 0;
  // Path building: between begin path and end path shapes join path_.
  bool building_ = false;
  bool first_point_ = true;
  std::string path_;
  TtwPoint path_last_, figure_start_;
  // Picture files per image-table index.
  std::vector<std::vector<TtwSVGImageSettings>> variants_;
  std::string background_file_;
  int picture_counter_ = 1;
  std::map<std::tuple<std::string, std::int32_t, std::uint8_t, std::uint8_t>, FontInfo> fonts_;
};

}  // namespace qp

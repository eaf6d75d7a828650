#pragma once
// TtwCustomGraphicsEngine: the base of the formats that need each page as
// one picture (PNG, TIFF, BMP, GIF, JPEG, EMF, WMF). Every page's items are
// drawn onto an enhanced metafile the size of the page (the page metafile);
// a format turns it into its file in its DoEndPage, after calling this one.
//
// A picture format asks for the page picture, the page metafile rendered at
// round(W × ScaleX) × round(H × ScaleY) pixels, either whole (RenderPicture)
// or in bands of rows (RenderPictureRows) so that large pages need little
// memory.
//
// Handing a page over: an image item whose picture is a TMetafile covering
// the whole page (DrawImageAt(metafile, 0, 0) with the page sized to the
// metafile) stays vector: the page metafile takes the page's reference
// device and frame, and its records are copied in. A metafile placed
// anywhere else is rendered to pixels at the output scale.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/metafile_renderer.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp {

class TtwCustomGraphicsEngine : public TtwCustomDocumentEngine {
 public:
  // Sender; the page's file name without extension (may be replaced); page number.
  using TtwOnNeedFileNameEvent =
      std::function<void(TtwCustomGraphicsEngine& sender, std::filesystem::path& file_name, int page_no)>;

  TtwCustomGraphicsEngine();
  ~TtwCustomGraphicsEngine() override;

  bool Monochrome = false;
  TPixelFormat PixelFormat = TPixelFormat::pf24bit;
  // Smooth edges in the page picture; unset: on, except for monochrome
  // pictures.
  std::optional<bool> Antialias;
  // Picture pixels per page pixel. Must be finite and positive; the page
  // picture may not exceed 65535 pixels a side.
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  TtwOnNeedFileNameEvent OnNeedFileName;
  // The stream written when Preferences().OutputToUserStream is set; every
  // page's data is appended to it.
  TtwStream* UserStream = nullptr;
  // Most bytes of pixels held at once while a page picture is made.
  std::size_t PictureMemoryBudget = std::size_t{64} << 20;

  // The file name of page n: FileName followed by n, passed through
  // OnNeedFileName, with "." and the extension added.
  std::filesystem::path PageFileName(int page);

  // The finished page metafile of the page last ended (valid from the
  // base DoEndPage to the next page).
  const std::vector<std::uint8_t>& PageMetafile() const { return page_metafile_; }
  // Width and height of the page metafile in page pixels.
  int PageWidth() const { return page_width_; }
  int PageHeight() const { return page_height_; }

 protected:
  void DoBeginDoc() override;
  void DoBeginPage() override;
  void DoEndPage() override;
  void DoEndDoc() override;

  void RenderText(TtwTextItem& item) override;
  void RenderImage(TtwImageItem& item) override;
  void RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) override;
  void RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2) override;
  void RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2, double corner_width, double corner_height) override;
  void RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                     double y2) override;
  void RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled, const TPen& pen,
                     const TBrush* brush) override;
  void RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                 double y3, double x4, double y4) override;
  void RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2,
                 double x3, double y3, double x4, double y4) override;
  void RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                   double y2, double x3, double y3, double x4, double y4) override;
  void RenderPolyBezier(const std::vector<TtwPoint>& points, int count, const TPen& pen) override;

  // ---- for the picture formats ---------------------------------------------
  // The render options of the page picture: its size by the scales,
  // antialiasing off when monochrome, the background colour. Throws
  // OverLimit for a picture without pixels, beyond 65535 pixels a side, or
  // for a scale that is not a finite positive number.
  mfp::RenderOptions PictureOptions() const;
  // The page picture whole (throws OverLimit when it does not fit the
  // memory budget) or in bands of rows from the top.
  TBitmap RenderPicture() const;
  void RenderPictureRows(const mfp::RenderBand& band) const;
  // Where page n goes: the user's stream with OutputToUserStream, otherwise
  // a new output file named PageFileName(n) (EFileCreateError when it
  // cannot be created).
  TtwStream& OpenPageStream(int page);
  // The page canvas while a page is rendered (nullptr otherwise).
  platform::emf::MetafileCanvas* PageCanvas() { return page_canvas_.get(); }

 private:
  void SelectTools(const TPen* pen, const TBrush* brush);
  void ReleaseTools();
  void DrawBitmap(const TBitmap& bitmap, double x, double y, double w, double h);
  void DrawBackground();
  bool EmbedsWhole(const TtwImageItem& item, const TMetafile& metafile) const;

  std::unique_ptr<platform::emf::MetafileCanvas> page_canvas_;
  std::vector<std::uint8_t> page_metafile_;
  platform::emf::CanvasSetup setup_;  // reference device and frame of the page canvas
  int page_width_ = 0, page_height_ = 0;
  std::uint32_t pen_ = 0, brush_ = 0;  // objects selected for the current shape
};

}  // namespace qp

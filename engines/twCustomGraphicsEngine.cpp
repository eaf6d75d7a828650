/*
 * Records each page as an enhanced metafile in memory and turns that metafile into pixels on
 * request. DoBeginPage chooses the device and frame, creates page_canvas_ and paints the
 * background; the Render methods then add records to that canvas, and DoEndPage closes it into
 * page_metafile_. RenderPicture and RenderPictureRows read page_metafile_, so they work only
 * between the end of a page and the start of the next page or the end of the document. Without a
 * canvas the Render methods record nothing.
 */
#include "engines/twCustomGraphicsEngine.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/metafile_objects.hpp"
#include "engine/metafile_rop.hpp"
#include "engine/twImageBitmap.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/error.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp {

namespace emf = platform::emf;

namespace {

// A device of exactly kScreenPPI pixels per inch both ways (1920 px on
// 508 mm, 960 px on 254 mm), so page pixels are device pixels.
constexpr emf::ReferenceDevice kPageDevice{1920, 960, 508, 254};

// Rounds to the nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3). NaN and
// infinities become 0, and the clamp keeps the result inside 32 bits.
std::int32_t R(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
}

emf::PointL P(double x, double y) { return {R(x), R(y)}; }

// GDI rectangles exclude their right and bottom edges; corners in any order.
emf::RectL Box(double x1, double y1, double x2, double y2) {
  return {R(std::min(x1, x2)), R(std::min(y1, y2)), R(std::max(x1, x2)), R(std::max(y1, y2))};
}

emf::LogBrush LogBrushOf(const TBrush& b) {
  emf::LogBrush l;
  l.color = b.Color & 0xFFFFFF;
  switch (b.Style) {
    case TBrushStyle::bsSolid: l.style = emf::BS_SOLID; break;
    case TBrushStyle::bsClear: l.style = emf::BS_NULL; break;
    default:
      l.style = emf::BS_HATCHED;
      // The hatch number is the style's distance from bsHorizontal, which itself gives 0, so the
      // order of the TBrushStyle values decides which pattern is drawn.
      l.hatch = static_cast<std::uint32_t>(b.Style) - static_cast<std::uint32_t>(TBrushStyle::bsHorizontal);
      break;
  }
  return l;
}

// A 24-bit top-down DIB of the bitmap.
emf::Dib DibOf(const TBitmap& bmp) {
  emf::Dib dib;
  dib.info.assign(40, 0);
  // Stores the low n bytes of v, lowest first, as the bitmap header requires on any host.
  auto put = [&dib](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) dib.info[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Each row is padded to a multiple of 4 bytes: a width of 5 needs 15 and gets 16. The padding
  // stays zero from the assign below.
  const std::size_t stride = (static_cast<std::size_t>(bmp.Width()) * 3 + 3) & ~std::size_t{3};
  put(0, 40, 4);
  put(4, static_cast<std::uint32_t>(bmp.Width()), 4);
  // A negative height marks the rows as running from the top down, which lets the loop below copy
  // them in their own order.
  put(8, static_cast<std::uint32_t>(-bmp.Height()), 4);
  put(12, 1, 2);
  put(14, 24, 2);
  put(20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(bmp.Height())), 4);
  dib.bits.assign(stride * static_cast<std::size_t>(bmp.Height()), 0);
  for (int y = 0; y < bmp.Height(); ++y) {
    std::uint8_t* out = dib.bits.data() + stride * static_cast<std::size_t>(y);
    for (TColor c : bmp.Row(y)) {
      *out++ = GetBValue(c);
      *out++ = GetGValue(c);
      *out++ = GetRValue(c);
    }
  }
  return dib;
}

// The system window colour of this platform: white.
constexpr TColor kWindowColor = clWhite;

}  // namespace

TtwCustomGraphicsEngine::TtwCustomGraphicsEngine() = default;
TtwCustomGraphicsEngine::~TtwCustomGraphicsEngine() = default;

// Builds the name as base, page number, extension: "out", page 3 and "bmp" give "out3.bmp".
// OnNeedFileName runs before the extension is appended, so the extension follows whatever name is
// then in base.
std::filesystem::path TtwCustomGraphicsEngine::PageFileName(int page) {
  std::filesystem::path base = FileName();
  base += std::to_string(page);
  if (OnNeedFileName) OnNeedFileName(*this, base, page);
  std::string ext = FileExtension;
  // A leading dot is dropped, so "bmp" and ".bmp" lead to the same file name.
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (!ext.empty()) base += "." + ext;
  return base;
}

// With OutputToUserStream set, every page gets the same stream, which the caller has to supply; a
// null one raises EFileCreateError. Otherwise each call creates the file named by PageFileName.
TtwStream& TtwCustomGraphicsEngine::OpenPageStream(int page) {
  if (Preferences().OutputToUserStream) {
    if (!UserStream) throw EFileCreateError();
    return *UserStream;
  }
  return CreateOutputFile(PageFileName(page));
}

// ---- the page metafile -----------------------------------------------------------

void TtwCustomGraphicsEngine::DoBeginDoc() {
  TtwCustomDocumentEngine::DoBeginDoc();
  // Clears whatever a document that did not reach DoEndDoc may have left behind.
  page_canvas_.reset();
  page_metafile_.clear();
}

void TtwCustomGraphicsEngine::DoEndDoc() {
  page_canvas_.reset();
  page_metafile_.clear();
  // clear keeps the capacity, so this asks for the memory of the last page to be given back as
  // well.
  page_metafile_.shrink_to_fit();
  TtwCustomDocumentEngine::DoEndDoc();
}

// Tells whether a metafile's records can be copied into the page unchanged. Copied records keep
// their own coordinates, so the item must be unframed, unturned and within half a pixel of the
// page rectangle, and the metafile must have the device and frame the canvas was created with. On
// a page 794 wide, an item 793.6 wide passes and one 793.5 wide does not.
bool TtwCustomGraphicsEngine::EmbedsWhole(const TtwImageItem& item, const TMetafile& metafile) const {
  if (item.ImageSettings.DrawFrame || item.ImageSettings.Angle % 360 != 0) return false;
  if (std::abs(item.X) >= 0.5 || std::abs(item.Y) >= 0.5 || std::abs(item.Width - page_width_) >= 0.5 ||
      std::abs(item.Height - page_height_) >= 0.5)
    return false;
  const auto header = emf::read_header(metafile.Data());
  if (!header) return false;
  const emf::CanvasSetup s = emf::adopt_setup(*header);
  return s.frame == setup_.frame && s.device.width_px == setup_.device.width_px &&
         s.device.height_px == setup_.device.height_px && s.device.width_mm == setup_.device.width_mm &&
         s.device.height_mm == setup_.device.height_mm;
}

void TtwCustomGraphicsEngine::DoBeginPage() {
  TtwCustomDocumentEngine::DoBeginPage();
  const TtwPageItem* page = GetPage(CurrentPage());
  // If the page has no item list, its size comes from the engine's current page settings.
  const TtwPageSettings& settings = page ? page->Page : Page();
  // The clamp comes before the rounding so that the value fits an int.
  page_width_ = static_cast<int>(std::lround(std::clamp(settings.WidthPx(), 0.0, 1e9)));
  page_height_ = static_cast<int>(std::lround(std::clamp(settings.HeightPx(), 0.0, 1e9)));
  page_metafile_.clear();

  // The page canvas takes the device and frame of a metafile that covers
  // the whole page, so that its records can be copied in unchanged.
  setup_ = emf::CanvasSetup{};
  setup_.device = kPageDevice;
  // Frames are in hundredths of a millimetre, 2540 to the inch, and the division drops the
  // fraction: 794 px at 96 per inch give 21007.
  setup_.frame = emf::RectL{0, 0, static_cast<std::int32_t>(page_width_ * 2540LL / kScreenPPI),
                            static_cast<std::int32_t>(page_height_ * 2540LL / kScreenPPI)};
  if (page) {
    for (const auto& owned : page->Items) {
      const auto* image = dynamic_cast<const TtwImageItem*>(owned.get());
      if (!image || dynamic_cast<const TtwImageStream*>(image)) continue;
      const auto* metafile = dynamic_cast<const TMetafile*>(GetImage(image->ImageIndex));
      if (!metafile) continue;
      const auto header = emf::read_header(metafile->Data());
      if (!header || image->ImageSettings.DrawFrame || image->ImageSettings.Angle % 360 != 0) continue;
      // The same half-pixel test as in EmbedsWhole; the two have to agree, or the canvas would
      // adopt a setup whose metafile is then not embedded.
      if (std::abs(image->X) >= 0.5 || std::abs(image->Y) >= 0.5 ||
          std::abs(image->Width - page_width_) >= 0.5 || std::abs(image->Height - page_height_) >= 0.5)
        continue;
      const emf::CanvasSetup adopted = emf::adopt_setup(*header);
      // A frame without area would leave nothing to map the page onto.
      if (adopted.frame->right <= adopted.frame->left || adopted.frame->bottom <= adopted.frame->top) continue;
      setup_ = adopted;
      // The first match decides the setup. A later full-page metafile with another device or frame
      // fails EmbedsWhole and is drawn as a bitmap instead.
      break;
    }
  }
  page_canvas_ = std::make_unique<emf::MetafileCanvas>(setup_);

  // Page pixels onto the device: the page rectangle fills the frame.
  const auto& d = setup_.device;
  // Device pixels per hundredth of a millimetre, about 0.0378 for kPageDevice; multiplied by the
  // frame they give its place and size in device pixels.
  const double px_x = double(d.width_px) / d.width_mm / 100.0, px_y = double(d.height_px) / d.height_mm / 100.0;
  const double fl = setup_.frame->left * px_x, ft = setup_.frame->top * px_y;
  const double fw = (setup_.frame->right - setup_.frame->left) * px_x;
  const double fh = (setup_.frame->bottom - setup_.frame->top) * px_y;
  // The mapping is left out when page pixels already equal device pixels. A truncated frame can
  // switch it on as well: 21007 gives about 793.97, which rounds back to an extent of 794, so the
  // scale stays one to one.
  if (page_width_ > 0 && page_height_ > 0 &&
      (std::abs(fl) > 1e-6 || std::abs(ft) > 1e-6 || std::abs(fw - page_width_) > 1e-3 ||
       std::abs(fh - page_height_) > 1e-3)) {
    // The mode has to be set before the extents, because GDI ignores extents in its fixed modes
    // such as MM_TEXT.
    page_canvas_->set_map_mode(emf::MM_ANISOTROPIC);
    page_canvas_->set_window_ext({page_width_, page_height_});
    page_canvas_->set_viewport_org(P(fl, ft));
    page_canvas_->set_viewport_ext({std::max(1, R(fw)), std::max(1, R(fh))});
  }
  // The background is recorded first so that all items lie on top of it.
  DrawBackground();
}

void TtwCustomGraphicsEngine::DrawBackground() {
  auto& c = *page_canvas_;
  const std::uint32_t brush = c.create_brush(emf::LogBrush{emf::BS_SOLID, BackgroundColor & 0xFFFFFF, 0});
  c.select_object(brush);
  c.select_object(emf::NULL_PEN);
  // With a null pen GDI fills one pixel less at the right and bottom, so the extra 1 brings the
  // fill to the last column and row.
  c.rectangle({0, 0, page_width_ + 1, page_height_ + 1});
  // The stock objects replace the brush before it is deleted, since GDI does not allow deleting a
  // selected object.
  c.select_object(emf::WHITE_BRUSH);
  c.select_object(emf::BLACK_PEN);
  c.delete_object(brush);

  if (!BackgroundImage || BackgroundImage->Empty()) return;
  const int w = BackgroundImage->Width(), h = BackgroundImage->Height();
  const auto* bitmap = dynamic_cast<const TBitmap*>(BackgroundImage.get());
  const auto* metafile = dynamic_cast<const TMetafile*>(BackgroundImage.get());
  if (!bitmap && !metafile) return;  // encoded pictures are not decoded here
  TBitmap picture;
  if (metafile) {
    mfp::RenderOptions o;
    // The metafile is rendered at its own size, one picture pixel per page pixel.
    o.width = w;
    o.height = h;
    o.memory_budget = PictureMemoryBudget;
    picture = mfp::render_metafile(metafile->Data(), o).picture;
    // From here bitmap points at the local picture, which must stay alive until the drawing below
    // is done.
    bitmap = &picture;
  }
  using enum TtwBackgroundDisplayType;
  const auto t = BackgroundImageDisplayType;
  if (t == dtTile) {
    // The tiles composed into one picture of the page.
    if (page_width_ <= 0 || page_height_ <= 0) return;
    TBitmap tiled(page_width_, page_height_);
    // On a page 100 wide, tiles of 40 start at 0, 40 and 80, the last one reaching past the edge.
    for (int y = 0; y < page_height_; y += h)
      for (int x = 0; x < page_width_; x += w) tiled.Draw(*bitmap, x, y);
    DrawBitmap(tiled, 0, 0, page_width_, page_height_);
    return;
  }
  // Types not listed below keep 0 and so align left or top. A picture larger than the page gets a
  // negative offset: 1000 on 800, centred, starts at -100 and shows its middle.
  int x = 0, y = 0;
  if (t == dtTopCenter || t == dtCenter || t == dtBottomCenter) x = (page_width_ - w) / 2;
  if (t == dtTopRight || t == dtCenterRight || t == dtBottomRight) x = page_width_ - w;
  if (t == dtCenterLeft || t == dtCenter || t == dtCenterRight) y = (page_height_ - h) / 2;
  if (t == dtBottomLeft || t == dtBottomCenter || t == dtBottomRight) y = page_height_ - h;
  DrawBitmap(*bitmap, x, y, w, h);
}

void TtwCustomGraphicsEngine::DoEndPage() {
  // The base class runs while the canvas still exists, so anything it draws at the end of a page
  // is still recorded.
  TtwCustomDocumentEngine::DoEndPage();
  if (!page_canvas_) return;
  page_metafile_ = page_canvas_->finish();
  // Once the canvas is gone, late Render calls return without drawing, while page_metafile_ stays
  // available for rendering.
  page_canvas_.reset();
}

// ---- the page picture ----------------------------------------------------------------

mfp::RenderOptions TtwCustomGraphicsEngine::PictureOptions() const {
  if (!std::isfinite(ScaleX) || !std::isfinite(ScaleY) || ScaleX <= 0 || ScaleY <= 0)
    throw OverLimit("the picture scale must be a positive number (ScaleX " + std::to_string(ScaleX) +
                    ", ScaleY " + std::to_string(ScaleY) + ")");
  const double w = std::round(page_width_ * ScaleX), h = std::round(page_height_ * ScaleY);
  // The size is tested as a double, before the casts to int, so a huge or infinite product is
  // caught here. The cap at 1e15 keeps the message's own conversion in range.
  if (!(w >= 1 && h >= 1 && w <= TBitmap::kMaxSide && h <= TBitmap::kMaxSide))
    throw OverLimit("a page picture of " + std::to_string(static_cast<long long>(std::min(w, 1e15))) + " x " +
                    std::to_string(static_cast<long long>(std::min(h, 1e15))) +
                    " pixels is outside 1..65535 pixels a side");
  mfp::RenderOptions o;
  o.width = static_cast<int>(w);
  o.height = static_cast<int>(h);
  // An explicit Antialias setting wins; if unset, smoothing is on except for monochrome output.
  o.antialias = Antialias.value_or(!Monochrome);
  o.background = BackgroundColor & 0xFFFFFF;
  o.memory_budget = PictureMemoryBudget;
  return o;
}

TBitmap TtwCustomGraphicsEngine::RenderPicture() const {
  const mfp::RenderOptions o = PictureOptions();
  // The metafile is empty until DoEndPage has run and again after DoEndDoc.
  if (page_metafile_.empty()) throw InternalError("no page metafile to render");
  return mfp::render_metafile(page_metafile_, o).picture;
}

// Like RenderPicture, but the picture is handed to the callback in bands, so a caller can write
// large pages without keeping all the rows.
void TtwCustomGraphicsEngine::RenderPictureRows(const mfp::RenderBand& band) const {
  const mfp::RenderOptions o = PictureOptions();
  if (page_metafile_.empty()) throw InternalError("no page metafile to render");
  mfp::render_metafile_rows(page_metafile_, o, band);
}

// ---- items ----------------------------------------------------------------------------

void TtwCustomGraphicsEngine::SelectTools(const TPen* pen, const TBrush* brush) {
  auto& c = *page_canvas_;
  if (pen) {
    pen_ = c.create_pen(emf::LogPen{mfp::pen_style_code(pen->Style), std::max(0, pen->Width), pen->Color & 0xFFFFFF});
    c.select_object(pen_);
  }
  if (brush) {
    brush_ = c.create_brush(LogBrushOf(*brush));
    c.select_object(brush_);
  } else {
    c.select_object(emf::NULL_BRUSH);
  }
}

// Selects the stock brush and pen first, so that the objects to be deleted are no longer in use.
// Zeroing the handles keeps the next call from deleting them again when that shape has no pen or
// brush of its own.
void TtwCustomGraphicsEngine::ReleaseTools() {
  auto& c = *page_canvas_;
  c.select_object(emf::WHITE_BRUSH);
  c.select_object(emf::BLACK_PEN);
  if (pen_) c.delete_object(pen_);
  if (brush_) c.delete_object(brush_);
  pen_ = brush_ = 0;
}

void TtwCustomGraphicsEngine::DrawBitmap(const TBitmap& bitmap, double x, double y, double w, double h) {
  if (bitmap.Empty() || !page_canvas_) return;
  // The last two values are width and height, not edges as in Box. A size below one pixel is
  // raised to 1, so thin pictures do not vanish.
  const emf::RectL dest{R(x), R(y), std::max(1, R(w)), std::max(1, R(h))};
  const emf::RectL src{0, 0, bitmap.Width(), bitmap.Height()};
  if (!bitmap.Transparent) {
    page_canvas_->stretch_dibits(dest, src, DibOf(bitmap));
    return;
  }
  // Pixels of the transparent colour leave the page as it is: a mask (white
  // there, black elsewhere) ANDed in, then the picture (black there) ORed.
  TBitmap mask = bitmap, picture = bitmap;
  mask.Transparent = picture.Transparent = false;
  for (int row = 0; row < bitmap.Height(); ++row) {
    auto m = mask.Row(row), p = picture.Row(row);
    for (std::size_t i = 0; i < m.size(); ++i) {
      // m[i] still holds the original pixel here, so the comparison has to come before the mask
      // value overwrites it.
      const bool clear = m[i] == bitmap.TransparentColor;
      m[i] = clear ? clWhite : 0;
      if (clear) p[i] = 0;
    }
  }
  // The mask must go first. Under a clear pixel the page is ANDed with white and ORed with 0, so
  // it stays; elsewhere it is blackened and then takes the picture's colour.
  page_canvas_->stretch_dibits(dest, src, DibOf(mask), mfp::kSrcAnd);
  page_canvas_->stretch_dibits(dest, src, DibOf(picture), mfp::kSrcPaint);
}

void TtwCustomGraphicsEngine::RenderText(TtwTextItem& item) {
  TtwCustomDocumentEngine::RenderText(item);
  if (!page_canvas_) return;
  // The prepared text, not the item's own, is what gets measured and drawn below.
  const std::u16string text = PrepareItemText(item);
  if (text.empty()) return;
  auto& c = *page_canvas_;

  emf::LogFontW f;
  f.height = item.Font.Height;
  f.weight = item.Font.Has(fsBold) ? 700 : 400;
  f.italic = item.Font.Has(fsItalic);
  f.underline = item.Font.Has(fsUnderline);
  f.strike_out = item.Font.Has(fsStrikeOut);
  f.char_set = item.Font.Charset;
  f.face_name = platform::codepage::utf8_to_utf16(item.Font.Name);
  // Only unclipped text is turned; clipped text is drawn level whatever its Angle. The font takes
  // tenths of a degree, so 45 becomes 450.
  if (!item.ClipOn) {
    f.escapement = f.orientation = (item.Angle % 360) * 10;
    f.out_precision = 7;  // TrueType only
  }
  const std::uint32_t font = c.create_font(f);
  c.select_object(font);
  c.set_text_color(item.Font.Color & 0xFFFFFF);
  c.set_text_align(emf::TA_LEFT | emf::TA_TOP);

  const bool plain = item.Brush.Style == TBrushStyle::bsSolid || item.Brush.Style == TBrushStyle::bsClear;
  // The text background can only be one plain colour, so a hatched brush needs a rectangle of its
  // own. That rectangle is upright and would not match turned text, which therefore gets the brush
  // colour as a plain background.
  if (plain || item.Angle != 0) {
    // A clear brush never paints; a solid one only where it differs from
    // the window colour.
    if (item.Brush.Style == TBrushStyle::bsClear || (item.Brush.Color & 0xFFFFFF) == kWindowColor) {
      c.set_bk_mode(emf::TRANSPARENT);
    } else {
      c.set_bk_mode(emf::OPAQUE);
      c.set_bk_color(item.Brush.Color & 0xFFFFFF);
    }
  } else {
    const TtwPoint extent = MeasureText(text, item.Font);
    TPen clear;
    clear.Style = TPenStyle::psClear;
    SelectTools(&clear, &item.Brush);
    c.rectangle(Box(item.X, item.Y, item.X + extent.X, item.Y + extent.Y));
    ReleaseTools();
    c.set_bk_mode(emf::TRANSPARENT);
  }

  // Recorded advances, rounded along the run so they do not drift.
  std::vector<std::int32_t> dx;
  // Advances are used only if there is exactly one per UTF-16 unit of the prepared text; otherwise
  // dx stays empty.
  if (item.Advances.size() == text.size()) {
    double at = 0;
    std::int32_t placed = 0;
    for (double a : item.Advances) {
      at += std::isfinite(a) ? a : 0;
      // Each step is the difference of two rounded positions: advances of 5.4, 5.4 and 5.4 give 5,
      // 6 and 5, ending at 16, where rounding each alone would end at 15.
      dx.push_back(R(at) - placed);
      placed = R(at);
    }
  }
  std::optional<emf::RectL> clip;
  std::uint32_t options = 0;
  if (item.ClipOn) {
    clip = Box(item.ClipRect.Left, item.ClipRect.Top, item.ClipRect.Right, item.ClipRect.Bottom);
    options |= emf::ETO_CLIPPED;
  }
  c.ext_text_out(P(item.X, item.Y), options, clip, text, dx);
  // The font is deselected before it is deleted, and the background mode and colour return to the
  // GDI defaults. Text colour and alignment are not restored, since each text item sets them
  // itself.
  c.select_object(emf::SYSTEM_FONT);
  c.delete_object(font);
  c.set_bk_mode(emf::OPAQUE);
  c.set_bk_color(kWindowColor);
}

// Draws a picture either by copying its metafile records or as a bitmap. The bitmap path builds
// the pixels, then adds the frame, then turns the result, so the frame turns with the picture; x,
// y, w and h follow each step in page pixels.
void TtwCustomGraphicsEngine::RenderImage(TtwImageItem& item) {
  if (!page_canvas_) return;
  const TGraphic* picture = GetImage(item.ImageIndex);
  // The negated comparisons also turn away a NaN size, which a test for <= 0 would let through.
  if (!picture || picture->Empty() || !(item.Width > 0) || !(item.Height > 0)) return;

  if (const auto* metafile = dynamic_cast<const TMetafile*>(picture)) {
    if (EmbedsWhole(item, *metafile)) {
      page_canvas_->append_metafile(metafile->Data());
      return;
    }
  }

  TBitmap bitmap;
  if (const auto* metafile = dynamic_cast<const TMetafile*>(picture)) {
    // Pixels at the output scale, so nothing is lost when the page is rendered.
    mfp::RenderOptions o;
    // An item 200 wide at ScaleX 3 is rendered 600 pixels wide. The clamp limits the enlargement
    // to 64 times.
    o.width = std::max(1, R(item.Width * std::clamp(ScaleX, 0.0, 64.0)));
    o.height = std::max(1, R(item.Height * std::clamp(ScaleY, 0.0, 64.0)));
    o.background = item.Brush.Color & 0xFFFFFF;
    o.antialias = Antialias.value_or(!Monochrome);
    o.memory_budget = PictureMemoryBudget;
    if (o.width > TBitmap::kMaxSide || o.height > TBitmap::kMaxSide)
      throw OverLimit("a picture of " + std::to_string(o.width) + " x " + std::to_string(o.height) + " pixels");
    bitmap = mfp::render_metafile(metafile->Data(), o).picture;
  } else {
    bitmap = BuildImageBitmap(item, *picture, HasCapability(capScalesPictures));
  }
  if (bitmap.Empty()) return;
  double x = item.X, y = item.Y, w = item.Width, h = item.Height;

  if (item.ImageSettings.DrawFrame) {
    // The frame's sides add the pen's width; left and top shift the picture.
    const int pw = std::max(1, item.Pen.Width);
    const auto& fr = item.Frame;
    const int l = fr.DrawLeft ? pw : 0, t = fr.DrawTop ? pw : 0, r = fr.DrawRight ? pw : 0,
              b = fr.DrawBottom ? pw : 0;
    // Converts pen widths from page pixels to bitmap pixels. A bitmap of 400 on a width of 200
    // gives 2, so a pen of 3 adds 6 bitmap pixels on a side.
    const double kx = bitmap.Width() / w, ky = bitmap.Height() / h;
    const int L = R(l * kx), T = R(t * ky), Rr = R(r * kx), B = R(b * ky);
    TBitmap framed(bitmap.Width() + L + Rr, bitmap.Height() + T + B);
    // The whole area takes the pen colour and the picture is laid over it, so only the sides that
    // were widened remain visible as a frame.
    framed.Fill(item.Pen.Color & 0xFFFFFF);
    framed.Draw(bitmap, L, T);
    bitmap = std::move(framed);
    // The frame grows outwards: with 3 on both sides, x moves left by 3 and a width of 200 becomes
    // 206, so the picture keeps its place and scale.
    x -= l, y -= t, w += l + r, h += t + b;
  }

  // Brings negative angles into 0..359, so -90 becomes 270.
  const int angle = ((item.ImageSettings.Angle % 360) + 360) % 360;
  if (angle != 0) {
    // Turned about its centre onto a picture filled with the background colour.
    const double a = angle * 3.14159265358979323846 / 180.0, ca = std::cos(a), sa = std::sin(a);
    const int bw = bitmap.Width(), bh = bitmap.Height();
    // The size of the upright box around the turned picture: 200 x 100 turned by 90 degrees needs
    // 100 x 200, by 45 degrees 212 x 212.
    const int nw = std::max(1, R(std::abs(bw * ca) + std::abs(bh * sa)));
    const int nh = std::max(1, R(std::abs(bw * sa) + std::abs(bh * ca)));
    TBitmap turned(nw, nh);
    turned.Fill(BackgroundColor & 0xFFFFFF);
    for (int ty = 0; ty < nh; ++ty) {
      for (int tx = 0; tx < nw; ++tx) {
        // Counter-clockwise on the page (y down): the inverse turn finds the source.
        const double dx = tx + 0.5 - nw / 2.0, dy = ty + 0.5 - nh / 2.0;
        // For 200 x 100 turned by 90 degrees, target (0, 0) has dx = -49.5 and dy = -99.5, which
        // leads to source (199, 0): the top right corner moves to the top left. Going from target
        // to source gives every target pixel a value, without holes.
        const double sx = dx * ca - dy * sa + bw / 2.0, sy = dx * sa + dy * ca + bh / 2.0;
        const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
        // Targets that fall outside the source keep the background colour, which fills the corners
        // of the box.
        if (ix >= 0 && iy >= 0 && ix < bw && iy < bh) turned.SetPixel(tx, ty, bitmap.Pixel(ix, iy));
      }
    }
    const double kx = w / bw, ky = h / bh;
    // The centre stays fixed while the size changes: 200 x 100 at (0, 0), turned by 90 degrees,
    // becomes 100 x 200 at (50, -50).
    const double cx = x + w / 2, cy = y + h / 2;
    w = nw * kx, h = nh * ky;
    x = cx - w / 2, y = cy - h / 2;
    bitmap = std::move(turned);
  }
  DrawBitmap(bitmap, x, y, w, h);
}

void TtwCustomGraphicsEngine::RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) {
  if (!page_canvas_) return;
  // The null brush only replaces the current one here; a line has no area to fill.
  SelectTools(&pen, nullptr);
  page_canvas_->move_to(P(x1, y1));
  page_canvas_->line_to(P(x2, y2));
  ReleaseTools();
}

// A null brush gives the outline alone, as it does in the other closed shapes below, because
// SelectTools then selects the empty brush.
void TtwCustomGraphicsEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                                              double x2, double y2) {
  if (!page_canvas_) return;
  SelectTools(&pen, brush);
  page_canvas_->rectangle(Box(x1, y1, x2, y2));
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                                              double x2, double y2, double corner_width,
                                              double corner_height) {
  if (!page_canvas_) return;
  SelectTools(&pen, brush);
  // GDI takes the width and height of the whole corner ellipse, so the corner's radii are half
  // these values.
  page_canvas_->round_rect(Box(x1, y1, x2, y2), {R(corner_width), R(corner_height)});
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                                            double x2, double y2) {
  if (!page_canvas_) return;
  SelectTools(&pen, brush);
  page_canvas_->ellipse(Box(x1, y1, x2, y2));
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderPolygon(const std::vector<TtwPoint>& points, int count, bool filled,
                                            const TPen& pen, const TBrush* brush) {
  if (!page_canvas_) return;
  // The count is limited to the points present: 10 with 4 points uses 4, and a negative count
  // becomes 0 and draws nothing.
  const auto n = std::min<std::size_t>(points.size(), static_cast<std::size_t>(std::max(0, count)));
  if (n == 0) return;
  std::vector<emf::PointL> pts;
  pts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pts.push_back(P(points[i].X, points[i].Y));
  // Without filled the brush is ignored and an open line is drawn; it closes only if the last
  // point repeats the first. The filled form is closed by GDI itself.
  SelectTools(&pen, filled ? brush : nullptr);
  if (filled)
    page_canvas_->polygon(pts);
  else
    page_canvas_->polyline(pts);
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                        double x3, double y3, double x4, double y4) {
  if (!page_canvas_) return;
  SelectTools(&pen, nullptr);
  // The box holds the full ellipse. The two points give only the directions from its centre where
  // the arc starts and ends, so they need not lie on the curve.
  page_canvas_->arc(Box(x1, y1, x2, y2), P(x3, y3), P(x4, y4));
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                                        double y2, double x3, double y3, double x4, double y4) {
  if (!page_canvas_) return;
  SelectTools(&pen, brush);
  // The same start and end directions as for an arc, with both ends joined to the centre.
  page_canvas_->pie(Box(x1, y1, x2, y2), P(x3, y3), P(x4, y4));
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1,
                                          double x2, double y2, double x3, double y3, double x4, double y4) {
  if (!page_canvas_) return;
  SelectTools(&pen, brush);
  // Here the two ends of the arc are joined by a straight line instead of through the centre.
  page_canvas_->chord(Box(x1, y1, x2, y2), P(x3, y3), P(x4, y4));
  ReleaseTools();
}

void TtwCustomGraphicsEngine::RenderPolyBezier(const std::vector<TtwPoint>& points, int count, const TPen& pen) {
  if (!page_canvas_) return;
  const auto n = std::min<std::size_t>(points.size(), static_cast<std::size_t>(std::max(0, count)));
  // One curve needs a start, two control points and an end. Each further curve adds three points
  // and begins where the last one ended, so 7 points make two curves.
  if (n < 4) return;
  std::vector<emf::PointL> pts;
  for (std::size_t i = 0; i < n; ++i) pts.push_back(P(points[i].X, points[i].Y));
  SelectTools(&pen, nullptr);
  page_canvas_->poly_bezier(pts);
  ReleaseTools();
}

}  // namespace qp

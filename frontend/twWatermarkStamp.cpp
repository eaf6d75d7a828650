/*
 * Turns the items of a watermark profile into ordinary text and image items on an engine's current
 * page. The factory at the end returns a stamper only when there is something to stamp; its user
 * asks PageSelected about a page and then calls Stamp, which hands each item to the text or the
 * image path. Both paths build a placement request, let Place clean the offsets and compute the
 * position, and add the finished item to the engine. Decoded pictures and warnings already given
 * are kept in the stamper, so a long job reads each picture path once and logs each message once.
 */
#include "frontend/twWatermarkStamp.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/metafile_dib.hpp"
#include "engine/picture_file.hpp"
#include "engine/twMeasure.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/error.hpp"
#include "platform/log/logger.hpp"

namespace qp::frontend {

namespace fs = std::filesystem;
using profiles::TtwWatermarkImageItem;
using profiles::TtwWatermarkTextItem;

namespace {

// Largest picture file read.
constexpr std::uintmax_t kMaxPictureFile = std::uintmax_t{256} << 20;

// A colour the picture does not use, for its transparent pixels.
TColor UnusedColor(const mfp::MfpBitmap& pic) {
  // Candidates are in Windows order (blue in the high byte) while the picture's pixels have red
  // there, so red and blue are swapped before comparing: 0x00FEFE is looked for as 0xFFFEFE00.
  // Alpha is forced to full on both sides, so the colours hidden under clear pixels count as used
  // too.
  for (TColor candidate : {0xFE00FEu, 0x01FE01u, 0xFE01FEu, 0x00FEFEu}) {
    const std::uint32_t argb = 0xFF000000u | (candidate & 0xFF) << 16 | (candidate & 0xFF00) |
                               (candidate >> 16 & 0xFF);
    if (std::none_of(pic.pixels.begin(), pic.pixels.end(),
                     [argb](std::uint32_t p) { return (p | 0xFF000000u) == argb; }))
      return candidate;
  }
  return 0xFE00FE;
}

// 0xAARRGGBB pixels to an engine bitmap (Windows colours); pixels under
// half opaque become the transparent key.
TBitmap ToBitmap(const mfp::MfpBitmap& pic) {
  // The bitmap has no alpha channel, so partial opacity is lost: alpha 127 becomes the key, alpha
  // 128 a fully opaque pixel. The first pass must finish before any pixel is written, because the
  // key has to differ from colours that may come later in the picture.
  TBitmap out(pic.width, pic.height);
  bool any_clear = false;
  for (std::uint32_t p : pic.pixels) any_clear = any_clear || (p >> 24) < 0x80;
  const TColor key = any_clear ? UnusedColor(pic) : 0;
  for (int y = 0; y < pic.height; ++y) {
    auto row = out.Row(y);
    for (int x = 0; x < pic.width; ++x) {
      const std::uint32_t p = pic.at(x, y);
      row[static_cast<std::size_t>(x)] =
          (p >> 24) < 0x80 ? key : ((p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF));
    }
  }
  // With no clear pixel the key is 0, which is also black; Transparent stays false then, so black
  // areas are not taken for holes.
  out.Transparent = any_clear;
  out.TransparentColor = key;
  return out;
}

// The way back from ToBitmap, needed because turning works on alpha pixels: key-coloured pixels
// get alpha 0 and all others full alpha. Pixels are appended row by row from the top, the order in
// which ToBitmap wrote them.
mfp::MfpBitmap ToPixels(const TBitmap& b) {
  mfp::MfpBitmap out;
  out.width = b.Width();
  out.height = b.Height();
  out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < b.Height(); ++y)
    for (TColor c : b.Row(y)) {
      const bool clear = b.Transparent && c == b.TransparentColor;
      out.pixels.push_back((clear ? 0u : 0xFF000000u) | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  return out;
}

TFont FontOf(const profiles::TtwFontText& f) {
  TFont font;
  font.Name = f.face.empty() ? "Arial" : f.face;
  // Size 0 means 10 and a negative size counts by its absolute value, so -12 gives 12; the result
  // is held within 1 to 1600.
  font.SetSize(std::clamp(f.size == 0 ? 10 : std::abs(f.size), 1, 1600));
  font.Charset = static_cast<std::uint8_t>(f.charset & 0xFF);
  // System colours (negative) fall back to black.
  font.Color = f.color < 0 ? 0 : static_cast<TColor>(f.color) & 0xFFFFFF;
  font.Style = static_cast<TFontStyles>((f.bold ? fsBold : 0) | (f.italic ? fsItalic : 0) |
                                        (f.underline ? fsUnderline : 0) | (f.strikeout ? fsStrikeOut : 0));
  return font;
}

// The item's fill behind the text: a clear fill, or a white one (the
// window colour, which paints nothing on a white page), leaves the page
// visible behind the letters.
TBrush BrushOf(std::int32_t style, std::int32_t color) {
  TBrush brush;
  // The colour is settled before the style, since a negative colour becomes white and so turns a
  // solid fill into a clear one as well. Styles outside 0 to 7 are clear.
  brush.Color = color < 0 ? clWhite : static_cast<TColor>(color) & 0xFFFFFF;
  brush.Style = style >= 0 && style <= 7 ? static_cast<TBrushStyle>(style) : TBrushStyle::bsClear;
  if (brush.Style == TBrushStyle::bsSolid && brush.Color == clWhite) brush.Style = TBrushStyle::bsClear;
  return brush;
}

double Offset(double v, const std::string& name, std::vector<std::string>& warnings) {
  // Tested before the range, because a NaN compares false with everything and would pass the limit
  // below. Infinity also ends up as 0 here, not at the limit.
  if (!std::isfinite(v)) {
    warnings.push_back("watermark item \"" + name + "\": an offset that is not a number counts as 0");
    return 0;
  }
  if (std::abs(v) > kWatermarkMaxOffset) {
    warnings.push_back("watermark item \"" + name + "\": an offset beyond the page is clamped");
    return std::clamp(v, -kWatermarkMaxOffset, kWatermarkMaxOffset);
  }
  return v;
}

}  // namespace

// Gives the decoded picture, or nullopt with the reason in why. File errors and qp::Error from the
// decoder both become such a reason, so one bad picture does not stop the job. The file size is
// checked before reading, so an oversized file is never loaded into memory.
std::optional<TBitmap> twLoadWatermarkPicture(const std::string& path, std::string& why) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    why = "the picture file does not exist";
    return std::nullopt;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxPictureFile) {
    why = ec ? "the picture file cannot be read" : "the picture file is too large";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read the stream's buffer directly and do not set its state, so this catches a
  // file that failed to open.
  if (!in && !in.eof()) {
    why = "the picture file cannot be read";
    return std::nullopt;
  }
  std::optional<mfp::MfpBitmap> pic;
  try {
    pic = std::move(mfp::decode_picture(bytes).pixels);
  } catch (const qp::Error& e) {
    why = e.what();
    return std::nullopt;
  }
  // Checked before ToBitmap creates a bitmap of this size. The factors are widened before
  // multiplying so that the product does not overflow an int.
  if (pic->width > TBitmap::kMaxSide || pic->height > TBitmap::kMaxSide ||
      std::size_t(pic->width) * std::size_t(pic->height) > TBitmap::kMaxPixels) {
    why = "the picture is too large";
    return std::nullopt;
  }
  return ToBitmap(*pic);
}

TtwWatermarkStamper::TtwWatermarkStamper(std::vector<profiles::TtwWatermarkItem> items, std::int32_t range,
                                         std::string_view page_list, bool overlay)
    : items_(std::move(items)), range_(range), overlay_(overlay) {
  std::vector<std::string> warnings;
  // The page list is parsed only for the custom range; with any other range its text is ignored
  // and gives no warnings.
  if (range_ == wprCustom) pages_ = TtwWatermarkPageList(page_list, &warnings);
  for (const auto& w : warnings) WarnOnce(w);
}

bool TtwWatermarkStamper::PageSelected(int page, int page_count) const {
  return !items_.empty() && twWatermarkPageSelected(range_, pages_, page, page_count);
}

// Compares the whole text, so the same fault in two items with different names is logged twice,
// while one item stamped on a hundred pages is logged once.
void TtwWatermarkStamper::WarnOnce(const std::string& text) {
  if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
  warned_.push_back(text);
  log::warning(text, ErrorKind::damaged);
}

// A failed load is cached too, as an empty entry, so a missing file is not tried again on every
// page. The pointer refers to the cached picture, which later pages use again: callers copy it and
// do not change it.
const TBitmap* TtwWatermarkStamper::Picture(const std::string& path) {
  auto it = pictures_.find(path);
  if (it == pictures_.end()) {
    std::string why;
    auto picture = twLoadWatermarkPicture(path, why);
    if (!picture) WarnOnce("watermark picture \"" + path + "\" skipped: " + why);
    it = pictures_.emplace(path, std::move(picture)).first;
  }
  return it->second ? &*it->second : nullptr;
}

void TtwWatermarkStamper::Stamp(TtwCustomDocumentEngine& engine) {
  // The engine's tools are put back whatever an item does.
  const TFont font = engine.Font;
  const TBrush brush = engine.Brush;
  const TPen pen = engine.Pen;
  const TtwImageSettings images = engine.ImageSettings;
  const int angle = engine.TextAngle();
  const std::uint8_t flag = engine.TextFlag();
  struct Restore {
    TtwCustomDocumentEngine& e;
    const TFont& font;
    const TBrush& brush;
    const TPen& pen;
    const TtwImageSettings& images;
    int angle;
    std::uint8_t flag;
    // Runs on every way out of Stamp, including exceptions the loop does not catch. It holds
    // references to the copies above, so it must be declared after them in order to be destroyed
    // first.
    ~Restore() {
      e.Font = font;
      e.Brush = brush;
      e.Pen = pen;
      e.ImageSettings = images;
      e.SetTextAngle(angle);
      e.SetTextFlag(flag);
    }
  } restore{engine, font, brush, pen, images, angle, flag};
  for (const auto& item : items_) {
    try {
      if (const auto* text = std::get_if<TtwWatermarkTextItem>(&item)) StampText(engine, *text);
      if (const auto* image = std::get_if<TtwWatermarkImageItem>(&item)) StampImage(engine, *image);
    } catch (const qp::Error& e) {
      // One item that cannot be drawn costs that item only.
      WarnOnce(std::string("a watermark item was skipped: ") + e.what());
    }
  }
}

// Writes the cleaned offsets into the caller's request before placing it; whatever the caller set
// there is overwritten.
TtwStampPlacement TtwWatermarkStamper::Place(TtwStampRequest& r, double x, double y, const std::string& name) {
  std::vector<std::string> warnings;
  r.OffsetX = Offset(x, name, warnings);
  r.OffsetY = Offset(y, name, warnings);
  for (const auto& w : warnings) WarnOnce(w);
  return twPlaceStamp(r);
}

void TtwWatermarkStamper::StampText(TtwCustomDocumentEngine& engine, const TtwWatermarkTextItem& item) {
  std::u16string text = platform::codepage::utf8_to_utf16(item.text);
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  // Also true for an empty text, so neither empty nor blank items are measured or added.
  if (std::all_of(text.begin(), text.end(), blank)) return;
  if (!engine.CanDraw(capText, irText)) return;
  const TFont font = FontOf(item.font);
  // Measured unturned; the angle goes into the request and the placement works out the turned box.
  // The text is moved into the item further down, so measuring has to come first.
  const TtwTextSize size = MeasureTextSize(text, font);
  TtwStampRequest r{engine.Page().WidthPx(), engine.Page().HeightPx(), size.Width, size.Height,
                    twNormalizeWatermarkAngle(item.angle), twTextAnchor(item.horiz_pos),
                    twTextAnchor(item.vert_pos), 0, 0, true};
  const TtwStampPlacement p = Place(r, item.x, item.y, item.name);

  // Added as an item of its own: text reaching over the page edge is cut by
  // the edge, not left out as text placed outside the drawing area is.
  // At whole pixels, where a picture format can put it too.
  auto t = std::make_unique<TtwTextItem>();
  t->X = std::round(p.X);
  t->Y = std::round(p.Y);
  t->Lines.Add(std::move(text));
  t->Angle = r.Angle;
  t->Font = font;
  t->Brush = BrushOf(item.fill_style, item.fill_color);
  engine.AddItem(std::move(t));
}

void TtwWatermarkStamper::StampImage(TtwCustomDocumentEngine& engine, const TtwWatermarkImageItem& item) {
  if (!engine.CanDraw(capImages, irImage)) return;
  if (item.image.empty()) {
    // The watermark profiles keep only paths of files that exist.
    WarnOnce("watermark item \"" + item.name + "\" skipped: its picture file does not exist");
    return;
  }
  const TBitmap* picture = Picture(item.image);
  if (!picture) return;
  const double W = engine.Page().WidthPx(), H = engine.Page().HeightPx();
  const TtwStampSize box = twWatermarkImageBox(W, H, item.width, item.height, item.aspect_ratio,
                                               item.cover_page, picture->Width(), picture->Height());
  // Written as a negated test so that a NaN size is refused as well. Both sides being at least 1
  // also keeps the divisions by the box size below valid.
  if (!(box.Width >= 1 && box.Height >= 1) || box.Width > 4 * kWatermarkMaxOffset ||
      box.Height > 4 * kWatermarkMaxOffset) {
    WarnOnce("watermark picture \"" + item.image + "\" skipped: its box has no area or is too large");
    return;
  }
  // A picture covering the page is not turned, whatever its angle says, but its offsets still
  // apply.
  TtwStampRequest r{W, H, box.Width, box.Height, item.cover_page ? 0 : twNormalizeWatermarkAngle(item.angle),
                    twImageAnchor(item.horiz_pos), twImageAnchor(item.vert_pos), 0, 0, false};
  const TtwStampPlacement p = Place(r, item.x, item.y, item.name);

  // A turned picture is turned here into its upright box, its corners
  // transparent, so that every format draws the same pixels upright.
  std::unique_ptr<TBitmap> drawn;
  if (r.Angle == 0) {
    drawn = std::make_unique<TBitmap>(*picture);
  } else {
    // Turned at the picture's own detail (the box in picture pixels).
    const double k = std::max(picture->Width() / box.Width, picture->Height() / box.Height);
    // Three corners of the box describe the turned picture: its origin, the end of its top edge
    // and the end of its left edge. They are turned about (0, 0), since only shape and size matter
    // here; the position on the page comes from the placement.
    mfp::MfpPoint o, ox, oy;
    twTurnedPoint(0, 0, r.Angle, 0, 0, o.x, o.y);
    twTurnedPoint(0, 0, r.Angle, box.Width * k, 0, ox.x, ox.y);
    twTurnedPoint(0, 0, r.Angle, 0, box.Height * k, oy.x, oy.y);
    mfp::MfpRect bounds;
    const auto turned = mfp::turned_picture(ToPixels(*picture), o, ox, oy, bounds);
    if (!turned || turned->width > TBitmap::kMaxSide || turned->height > TBitmap::kMaxSide) {
      WarnOnce("watermark picture \"" + item.image + "\" skipped: too large to turn");
      return;
    }
    drawn = std::make_unique<TBitmap>(ToBitmap(*turned));
  }
  const int index = engine.AppendImage(std::move(drawn));
  // Transparency is read from the bitmap the engine holds, as drawn has been moved away. When the
  // engine gives back no TBitmap, no item is added.
  const TBitmap* stored = dynamic_cast<const TBitmap*>(engine.GetImage(index));
  if (!stored) return;
  auto image = std::make_unique<TtwImageItem>();
  image->ImageIndex = index;
  // The item takes the upright rectangle around the turned box, matching the pixels turned above:
  // a 200 x 100 box at 90 degrees covers 100 x 200.
  image->X = p.Left;
  image->Y = p.Top;
  image->Width = p.Right - p.Left;
  image->Height = p.Bottom - p.Top;
  image->Box = {p.Left, p.Top, p.Right, p.Bottom};
  image->Frame.DrawLeft = image->Frame.DrawRight = image->Frame.DrawTop = image->Frame.DrawBottom = false;
  image->ImageSettings = engine.ImageSettings;
  // The pixels are already turned, so an angle left over from the engine's settings would turn
  // them a second time.
  image->ImageSettings.Angle = 0;
  image->ImageSettings.DrawFrame = false;
  image->ImageSettings.Center = false;
  image->ImageSettings.UseSourceDPI = false;
  // The bitmap may have far more pixels than the rectangle, so it is stretched to fill it exactly.
  // The aspect ratio was settled with the box and must not be applied again.
  image->ImageSettings.Stretch = true;
  image->ImageSettings.KeepAspectRatio = false;
  image->ImageSettings.Transparent = stored->Transparent;
  image->ImageSettings.ImagePixelFormat = TPixelFormat::pf24bit;
  image->Brush.Style = TBrushStyle::bsClear;
  image->Brush.Color = stored->Transparent ? stored->TransparentColor : clWhite;
  if (stored->Transparent) image->Brush.Style = TBrushStyle::bsSolid;
  engine.AddItem(std::move(image));
}

// A null result means no watermark, and callers must expect it. A choice that is switched off,
// empty or exactly "None" is silent; a named profile that yields no items is logged, since the
// user asked for a stamp and gets none.
std::unique_ptr<TtwWatermarkStamper> twMakeWatermarkStamper(const profiles::TtwWatermarkManager& manager,
                                                             const TtwWatermarkChoice& choice) {
  if (!choice.Enabled || choice.Profile.empty() || choice.Profile == "None") return nullptr;
  auto items = manager.GetTemplates(choice.Profile);
  if (items.empty()) {
    log::warning("watermark profile \"" + choice.Profile + "\" not found or empty: no watermark",
                 ErrorKind::unavailable);
    return nullptr;
  }
  return std::make_unique<TtwWatermarkStamper>(std::move(items), choice.PageRange, choice.PageList,
                                               choice.Overlay);
}

}  // namespace qp::frontend

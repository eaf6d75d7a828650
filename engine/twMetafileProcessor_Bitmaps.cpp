// Metafile processor: blits. Pictures are combined with their raster
// operation on pixels; a picture drawn again at the same place (mask and
// picture) joins the one before, and bands of scan lines join into one
// picture. Each picture is kept twice while it is built, over a black and
// over a white page: pixels that come out black over black and white over
// white are the page showing through and become transparent.
#include <algorithm>
#include <cmath>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "engine/metafile_rop.hpp"

namespace qp {
namespace emf = platform::emf;
using mfp::MfpBitmap;
using mfp::MfpRect;

namespace {

// Pixels are 32-bit values with alpha in the top byte, then red, green and blue. These two opaque
// colours are the pages each picture is built over.
constexpr std::uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// TColor holds red in its low byte while pixels hold it above green and blue, so the channels are
// swapped and full alpha is added: RGB(255, 0, 0) is 0x0000FF and becomes 0xFFFF0000.
std::uint32_t pixel_of(TColor c) {
  return kBlack | (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}
TColor color_of(std::uint32_t px) {
  return RGB(static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8), static_cast<std::uint8_t>(px));
}

// Just over half a page pixel, so edges that differ only by rounding still count as the same
// place: 100 and 100.5 match, 100 and 101 do not.
bool near(double a, double b) { return std::fabs(a - b) < 0.51; }

// Sorting the corners loses the information that a destination was mirrored, so mirroring has to
// be applied to the pixels before a rectangle comes through here.
MfpRect normalized(const MfpRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Expects a normalized rectangle. An empty one (left equal to right) is refused as well as one
// with infinite or NaN edges.
bool usable(const MfpRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom) && r.right > r.left && r.bottom > r.top;
}

// Appends (below) or prepends (above) the rows of b to a of the same width.
bool join_rows(MfpBitmap& a, const MfpBitmap& b, bool below) {
  // Rows lie one after another in a single array, so only equal widths can be joined. Both
  // refusals come before the insertion and leave a unchanged.
  if (a.width != b.width) return false;
  if (static_cast<std::uint64_t>(a.pixels.size()) + b.pixels.size() > mfp::kMaxDibPixels) return false;
  if (below) a.pixels.insert(a.pixels.end(), b.pixels.begin(), b.pixels.end());
  else a.pixels.insert(a.pixels.begin(), b.pixels.begin(), b.pixels.end());
  a.height += b.height;
  return true;
}

}  // namespace

// Turns the pending picture into an image item. pending_ is emptied first, so a second call does
// nothing. Until this runs, the last picture exists only in pending_ and is not on the page.
void TtwMetafileProcessor::FlushImage() {
  if (!pending_) return;
  auto p = std::move(pending_);
  const MfpBitmap& ob = p->over_black;
  const MfpBitmap& ow = p->over_white;
  auto bmp = std::make_unique<TBitmap>(ob.width, ob.height);
  bool any_clear = false;
  std::vector<bool> clear(ob.pixels.size());
  // There are 16 * 16 * 16 = 4096 buckets. A bucket counts as used if even one pixel falls in it,
  // so a colour from an unused bucket cannot equal a pixel of the picture.
  std::vector<bool> used(1u << 12);  // colours seen, by their top 4 bits per channel
  for (std::size_t i = 0; i < ob.pixels.size(); ++i) {
    // An untouched pixel passes this test, and so does one drawn with an operation that keeps the
    // page, such as white combined by AND: black stays black and white stays white. A pixel
    // painted black is black over both pages and stays opaque.
    clear[i] = (ob.pixels[i] & 0xFFFFFF) == 0 && (ow.pixels[i] & 0xFFFFFF) == 0xFFFFFF;
    any_clear = any_clear || clear[i];
    std::uint32_t c = ow.pixels[i];
    // Packs the top four bits of red, green and blue into a 12-bit index: 0xFF12AB7C gives 0x1A7.
    used[((c >> 12) & 0xF00) | ((c >> 8) & 0xF0) | ((c >> 4) & 0xF)] = true;
  }
  TColor key = 0;
  if (any_clear) {
    // A transparent colour the picture does not use.
    std::size_t k = 0;
    static const std::uint32_t preferred[] = {0xF0F, 0x0FF, 0xF0E, 0x1F1};
    for (auto pk : preferred)
      if (!used[pk]) { k = pk; break; }
    // Zero in k means that nothing has been found yet, so this search runs only when all the
    // preferred colours are in use.
    for (std::size_t i = 0; !k && i < used.size(); ++i)
      if (!used[i]) k = i;
    // Multiplying by 17 repeats the four bits in both halves of the byte, so the colour falls back
    // into its own bucket: 0xF0E becomes RGB(255, 0, 238).
    key = RGB(static_cast<std::uint8_t>(((k >> 8) & 0xF) * 17), static_cast<std::uint8_t>(((k >> 4) & 0xF) * 17),
              static_cast<std::uint8_t>((k & 0xF) * 17));
    bmp->Transparent = true;
    bmp->TransparentColor = key;
  }
  for (std::int32_t y = 0; y < ob.height; ++y) {
    auto row = bmp->Row(y);
    for (std::int32_t x = 0; x < ob.width; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(ob.width) + static_cast<std::size_t>(x);
      // Where the two pages gave different colours and the pixel is not clear, the result over
      // white is taken, as a page is normally white.
      row[static_cast<std::size_t>(x)] = clear[i] ? key : color_of(ow.pixels[i]);
    }
  }
  auto item = std::make_unique<TtwImageItem>();
  item->ImageSettings = engine_.ImageSettings;
  // The bitmap keeps the size of its source while the item has the size of the page rectangle, so
  // it has to be stretched.
  item->ImageSettings.Stretch = true;
  // The key colour goes to the item's brush as well as to the bitmap, and both have to carry the
  // same value.
  if (any_clear) {
    item->ImageSettings.Transparent = true;
    item->Brush.Color = key;
  }
  item->X = p->dest.left;
  item->Y = p->dest.top;
  item->Width = p->dest.right - p->dest.left;
  item->Height = p->dest.bottom - p->dest.top;
  item->Box = {p->dest.left, p->dest.top, p->dest.right, p->dest.bottom};
  item->Pen.Style = TPenStyle::psClear;
  // The engine takes over the bitmap and the item refers to it only by the index returned, so the
  // bitmap has to be handed over before the item is added.
  item->ImageIndex = engine_.AppendImage(std::move(bmp));
  engine_.CurrentItems().push_back(std::move(item));
}

// Adds one decoded picture to the pending image or starts a new one. The cases are tried in order:
// turned picture, same place as the last, neighbouring band, new picture. Only the last flushes
// what was pending, so page order is kept.
void TtwMetafileProcessor::PlacePicture(const MfpBitmap& picture, const MfpRect& dest_in,
                                        std::uint32_t rop, bool band) {
  MfpRect dest = normalized(dest_in);
  if (turned_ && !band) {
    // Under a turning world transform the picture is drawn through it.
    MfpRect box;
    // A copy is needed because turned_ has to be empty during the nested call; otherwise that call
    // would enter this branch again without end.
    const Turned t = *turned_;
    auto turned = mfp::turned_picture(picture, t.origin, t.x_end, t.y_end, box);
    if (!turned) return Skip(0);
    turned_.reset();
    PlacePicture(*turned, box, rop, false);
    turned_ = t;  // a mask-and-picture pair draws twice through the same corners
    return;
  }
  if (!usable(dest) || picture.empty()) return Skip(0);
  // The raster operation gets a single pattern colour for the whole picture, so a patterned or
  // hatched brush takes part only through its Color.
  std::uint32_t pattern = pixel_of(DrawnBrush().Color);
  auto combine = [&](PendingImage& p, const MfpBitmap& src) {
    // One index runs over the source and both pages, so src must have exactly the size of the
    // pending image.
    for (std::size_t i = 0; i < src.pixels.size(); ++i) {
      std::uint32_t s = src.pixels[i];
      // Alpha is a switch here, not a blend: 127 leaves the page as it is, 128 draws the pixel
      // fully.
      if ((s >> 24) < 0x80) continue;  // transparent source pixels leave the page
      // Both pages get the same operation and source, and only the page operand differs. Comparing
      // the two results later shows where the operation let the page through.
      p.over_black.pixels[i] = mfp::rop3(rop, pattern, s, p.over_black.pixels[i]);
      p.over_white.pixels[i] = mfp::rop3(rop, pattern, s, p.over_white.pixels[i]);
    }
  };
  // A picture drawn again at the place of the one before joins it (mask and picture).
  if (pending_ && !band && !pending_->band && near(pending_->dest.left, dest.left) &&
      near(pending_->dest.top, dest.top) && near(pending_->dest.right, dest.right) &&
      near(pending_->dest.bottom, dest.bottom)) {
    // The first picture decides the resolution. A second one of another size is scaled to it, so a
    // 64 x 64 mask followed by a 32 x 32 picture stays 64 x 64.
    if (picture.width == pending_->over_black.width && picture.height == pending_->over_black.height) {
      combine(*pending_, picture);
    } else if (auto scaled = mfp::resize(picture, pending_->over_black.width, pending_->over_black.height)) {
      combine(*pending_, *scaled);
    }
    return;
  }
  // Starts both pages at the size of the picture and draws it on them. The result is null when
  // either page cannot be made, and callers have to allow for that.
  auto fresh = [&]() {
    auto p = std::make_unique<PendingImage>();
    auto ob = mfp::make_bitmap(picture.width, picture.height, kBlack);
    auto ow = mfp::make_bitmap(picture.width, picture.height, kWhite);
    if (!ob || !ow) return std::unique_ptr<PendingImage>();
    p->over_black = std::move(*ob);
    p->over_white = std::move(*ow);
    p->dest = dest;
    p->band = band;
    combine(*p, picture);
    return p;
  };
  // A band of scan lines joins the band above or below it when their columns match.
  if (band && pending_ && pending_->band && near(pending_->dest.left, dest.left) &&
      near(pending_->dest.right, dest.right) && pending_->over_black.width == picture.width) {
    // Bands may arrive in either direction. With rows 50 to 60 pending, a band at 60 to 70 goes
    // below and one at 40 to 50 goes above.
    bool below = near(dest.top, pending_->dest.bottom), above = near(dest.bottom, pending_->dest.top);
    if (below || above) {
      auto p = fresh();
      // Both pages have the same size, so the second join succeeds whenever the first does and the
      // two stay in step. If joining is refused, the band starts a new picture below.
      if (p && join_rows(pending_->over_black, p->over_black, below) &&
          join_rows(pending_->over_white, p->over_white, below)) {
        if (below) pending_->dest.bottom = dest.bottom;
        else pending_->dest.top = dest.top;
        return;
      }
    }
  }
  // The older picture has to reach the page before pending_ is replaced, or it would be lost.
  FlushImage();
  pending_ = fresh();
}

// Handles blits without a source picture, which fill the destination with the brush, black or
// white. These become shape items, not pictures.
void TtwMetafileProcessor::PatternBlit(const MfpRect& dest_in, std::uint32_t rop) {
  MfpRect dest = normalized(dest_in);
  if (!usable(dest)) return Skip(0);
  if (turned_) {
    // A turned rectangle of the brush: a polygon.
    const auto t = *turned_;
    turned_.reset();
    if (!shapes_on_ || rop != mfp::kPatCopy || DrawnBrush().Style == TBrushStyle::bsClear) return;
    // The fourth corner of the parallelogram follows from the other three: origin (10, 10), x_end
    // (20, 20) and y_end (0, 20) give (10, 30).
    const mfp::MfpPoint far{t.x_end.x + t.y_end.x - t.origin.x, t.x_end.y + t.y_end.y - t.origin.y};
    auto s = std::make_unique<TtwShapeItem>();
    s->Kind = skPolygon;
    s->Pen.Style = TPenStyle::psClear;
    s->Brush = std::make_unique<TBrush>(DrawnBrush());
    // The corners go round the outline. Listing the two end corners next to each other would make
    // the sides cross.
    s->Points = {{t.origin.x, t.origin.y}, {t.x_end.x, t.x_end.y}, {far.x, far.y}, {t.y_end.x, t.y_end.y}};
    s->Count = 4;
    AddItem(std::move(s));
    return;
  }
  // Comes before the shapes_on_ test, so a thin bar can still be taken as a rule of the last text
  // when shapes are switched off.
  if (FoldRule(dest)) return;
  if (!shapes_on_) return;
  TBrush brush = DrawnBrush();
  switch (rop) {
    case mfp::kPatCopy: break;
    case mfp::kBlackness: brush = TBrush{}; brush.Color = clBlack; break;
    case mfp::kWhiteness: brush = TBrush{}; brush.Color = clWhite; break;
    default: return Skip(emf::EMR_BITBLT);  // operations on the page's pixels cannot be expressed
  }
  // Has to follow the switch: black and white fills replace the brush and do not depend on the
  // selected one being visible.
  if (brush.Style == TBrushStyle::bsClear) return;
  auto s = std::make_unique<TtwShapeItem>();
  s->Kind = skRectangle;
  s->Pen.Style = TPenStyle::psClear;
  s->Brush = std::make_unique<TBrush>(brush);
  s->Points = {{dest.left, dest.top}, {dest.right, dest.bottom}};
  s->Count = 2;
  AddItem(std::move(s));
}

void TtwMetafileProcessor::Blit(const emf::Dib& dib, std::int32_t xs, std::int32_t ys, std::int32_t cxs,
                                std::int32_t cys, const MfpRect& dest, std::uint32_t rop,
                                std::optional<std::uint32_t> transparent) {
  if (!images_on_) return;
  // HandleBitmap passes this value as a marker, not as a raster operation. It is replaced by a
  // plain copy before any pixels are combined.
  bool alpha = rop == 0xFFFFFFFF;  // AlphaBlend with per-pixel alpha
  auto pic = mfp::decode_dib(dib.info, dib.bits, std::nullopt, alpha);
  if (!pic) return Skip(0);
  if (alpha) {
    rop = mfp::kSrcCopy;
    for (auto& px : pic->pixels) {
      std::uint32_t a = px >> 24;
      // Premultiplied colours back to plain ones; half-transparent pixels count as drawn.
      if (a && a < 255) {
        // With alpha 128 a stored channel of 64 becomes 64 * 255 / 128 = 127. The limit of 255
        // keeps a channel larger than its alpha from spilling into the next one.
        auto un = [&](int shift) { return std::min<std::uint32_t>(255, ((px >> shift) & 0xFF) * 255 / a) << shift; };
        px = (a << 24) | un(16) | un(8) | un(0);
      }
    }
  }
  if (transparent) {
    // The key arrives in TColor order and is converted to pixel order. Matching ignores alpha, and
    // a match gets alpha 0, which PlacePicture leaves undrawn.
    std::uint32_t key = pixel_of(*transparent & 0xFFFFFF) & 0xFFFFFF;
    for (auto& px : pic->pixels)
      if ((px & 0xFFFFFF) == key) px &= 0x00FFFFFF;
  }
  // A source extent of zero or less selects the whole picture.
  MfpBitmap part = (cxs > 0 && cys > 0) ? mfp::crop(*pic, xs, ys, cxs, cys) : *pic;
  if (part.empty()) return Skip(0);
  PlacePicture(part, dest, rop, false);
}

// Places one run of scan lines of a larger picture. Rows are counted from the top of the whole
// picture, the band is cut to the visible source rectangle, and the rest goes to PlacePicture as a
// band to be joined with its neighbours.
void TtwMetafileProcessor::Bands(const emf::SetDibitsRecord& r) {
  if (!images_on_) return;
  emf::DibHeader h;
  // INT32_MIN is refused because it has no positive counterpart in 32 bits.
  if (!emf::parse_dib_header(r.dib, h) || h.height == 0 || h.height == INT32_MIN) return Skip(0);
  if (r.scans == 0 || r.scans > 0x7FFFFFFF) return Skip(0);
  auto band = mfp::decode_dib(r.dib.info, r.dib.bits, r.scans);
  if (!band) return Skip(0);
  // The band's first row counted from the top of the whole picture.
  std::int64_t full = std::llabs(static_cast<long long>(h.height));
  bool top_down = h.height < 0;
  // For a bottom-up picture of 100 rows, a band of 10 rows starting at scan 20 begins at row 100 -
  // 20 - 10 = 70. In a top-down picture it begins at row 20.
  std::int64_t first = top_down ? std::int64_t(r.start_scan) : full - std::int64_t(r.start_scan) - band->height;
  // The visible source rectangle (x_src, y_src, cx_src, cy_src); y_src counts from the bottom for bottom-up pictures.
  std::int64_t src_top = top_down ? r.y_src : full - std::int64_t(r.y_src) - r.cy_src;
  std::int64_t from = std::max<std::int64_t>(first, src_top);
  std::int64_t to = std::min<std::int64_t>(first + band->height, src_top + r.cy_src);
  if (to <= from || r.cx_src <= 0) return Skip(0);
  // The crop works in rows of the band, so the band's own first row is subtracted.
  MfpBitmap part = mfp::crop(*band, r.x_src, static_cast<std::int32_t>(from - first), r.cx_src,
                             static_cast<std::int32_t>(to - from));
  if (part.empty()) return Skip(0);
  // y_dest belongs to the first visible row. With y_dest 5, src_top 0 and from 70, the band starts
  // at 75.
  double top = r.y_dest + double(from - src_top);
  mfp::MfpPoint a = Page(r.x_dest, top), b = Page(r.x_dest + double(part.width), top + double(part.height));
  PlacePicture(part, {a.x, a.y, b.x, b.y}, mfp::kSrcCopy, true);
}

bool TtwMetafileProcessor::HandleBitmap(const Record& r, std::uint32_t type) {
  // The corners belong to one record only; left over from an earlier blit they would turn this
  // one.
  turned_.reset();
  // The sums are made in double so that large coordinates cannot overflow. The rectangle may come
  // out reversed when an extent is negative or an axis is flipped.
  auto dest_rect = [&](std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) {
    mfp::MfpPoint a = Page(x, y), b = Page(double(x) + cx, double(y) + cy);
    if (dc_.transform.rotates())
      turned_ = Turned{a, Page(double(x) + cx, y), Page(x, double(y) + cy)};
    return MfpRect{a.x, a.y, b.x, b.y};
  };
  switch (type) {
    case emf::EMR_BITBLT: case emf::EMR_STRETCHBLT: case emf::EMR_ALPHABLEND:
    case emf::EMR_TRANSPARENTBLT: {
      const auto& b = std::get<emf::BltRecord>(r);
      MfpRect dest = dest_rect(b.x_dest, b.y_dest, b.cx_dest, b.cy_dest);
      if (b.src.empty()) {
        if (type == emf::EMR_BITBLT || type == emf::EMR_STRETCHBLT) PatternBlit(dest, b.rop);
        return true;
      }
      // BITBLT does not scale, so its source extent is that of the destination.
      std::int32_t cxs = type == emf::EMR_BITBLT ? b.cx_dest : b.cx_src;
      std::int32_t cys = type == emf::EMR_BITBLT ? b.cy_dest : b.cy_src;
      std::uint32_t rop = b.rop;
      std::optional<std::uint32_t> key;
      if (type == emf::EMR_ALPHABLEND) {
        // BLENDFUNCTION: AC_SRC_ALPHA in the top byte means per-pixel alpha.
        rop = ((b.rop >> 24) & 1) ? 0xFFFFFFFF : mfp::kSrcCopy;
      } else if (type == emf::EMR_TRANSPARENTBLT) {
        // For this record the rop field carries the transparent colour, and the operation is a
        // plain copy.
        key = b.rop;
        rop = mfp::kSrcCopy;
      }
      Blit(b.src, b.x_src, b.y_src, cxs, cys, dest, rop, key);
      return true;
    }
    case emf::EMR_MASKBLT: {
      const auto& m = std::get<emf::MaskBltRecord>(r);
      MfpRect dest = dest_rect(m.x_dest, m.y_dest, m.cx_dest, m.cy_dest);
      if (m.src.empty()) {
        PatternBlit(dest, m.rop & 0x00FFFFFF);
        return true;
      }
      // The foreground operation applies where the mask is set, the background one elsewhere.
      std::uint32_t fore = m.rop & 0x00FFFFFF, back = (m.rop >> 8) & 0x00FF0000;
      // A rop of 0xAACC0020 splits into the foreground operation 0xCC0020 and the background
      // operation 0xAA0000.
      if (m.mask.empty() || fore == back) {
        Blit(m.src, m.x_src, m.y_src, m.cx_dest, m.cy_dest, dest, fore, std::nullopt);
        return true;
      }
      auto src = mfp::decode_dib(m.src.info, m.src.bits);
      auto mask = mfp::decode_dib(m.mask.info, m.mask.bits);
      // The comma expression marks the record as having made nothing and still returns true,
      // because the type itself is handled here.
      if (!src || !mask) return Skip(type), true;
      MfpBitmap s = mfp::crop(*src, m.x_src, m.y_src, m.cx_dest, m.cy_dest);
      MfpBitmap k = mfp::crop(*mask, m.x_mask, m.y_mask, m.cx_dest, m.cy_dest);
      if (s.empty() || k.width != s.width || k.height != s.height) return Skip(type), true;
      // Two passes: the foreground pixels, then the background ones.
      MfpBitmap fg = s, bg = s;
      for (std::size_t i = 0; i < s.pixels.size(); ++i) {
        bool set = (k.pixels[i] & 0xFFFFFF) != 0;
        if (set) bg.pixels[i] &= 0x00FFFFFF;
        else fg.pixels[i] &= 0x00FFFFFF;
      }
      // Each pixel is opaque in just one of the two passes. Both go to the same destination, so
      // the second joins the pending image of the first.
      PlacePicture(fg, dest, fore, false);
      PlacePicture(bg, dest, back, false);
      return true;
    }
    case emf::EMR_STRETCHDIBITS: {
      const auto& s = std::get<emf::StretchDibitsRecord>(r);
      MfpRect dest = dest_rect(s.x_dest, s.y_dest, s.cx_dest, s.cy_dest);
      if (s.dib.empty()) {
        PatternBlit(dest, s.rop);
        return true;
      }
      emf::DibHeader h;
      std::int32_t ys = s.y_src;
      // In a bottom-up picture of 100 rows, y_src 10 with cy_src 30 starts at row 100 - 10 - 30 =
      // 60 from the top.
      if (emf::parse_dib_header(s.dib, h) && h.height > 0)
        ys = static_cast<std::int32_t>(std::int64_t(h.height) - s.y_src - s.cy_src);  // from the bottom
      // Negative destination extents mirror the picture.
      MfpRect d = dest;
      if (!images_on_) return true;
      auto pic = mfp::decode_dib(s.dib.info, s.dib.bits);
      if (!pic) return Skip(type), true;
      MfpBitmap part = (s.cx_src > 0 && s.cy_src > 0) ? mfp::crop(*pic, s.x_src, ys, s.cx_src, s.cy_src) : *pic;
      if (part.empty()) return Skip(type), true;
      // Turned pictures carry their mirroring in their corners.
      bool mx = (!turned_ && d.right < d.left) != (s.cx_src < 0);
      bool my = (!turned_ && d.bottom < d.top) != (s.cy_src < 0);
      if (mx || my) {
        // A negative size asks resize for a mirrored copy. This has to happen before PlacePicture,
        // which sorts the corners of the destination.
        auto m = mfp::resize(part, mx ? -part.width : part.width, my ? -part.height : part.height);
        if (!m) return Skip(type), true;
        part = std::move(*m);
      }
      PlacePicture(part, d, s.rop, false);
      return true;
    }
    case emf::EMR_SETDIBITSTODEVICE:
      Bands(std::get<emf::SetDibitsRecord>(r));
      return true;
    default:
      return false;
  }
}

}  // namespace qp

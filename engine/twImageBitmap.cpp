/*
 * Works out where a picture sits in its item and renders the bitmap for it. PlaceImage stores
 * position and size in the item; BuildImageBitmap reads that size back when it has to scale, so
 * the placement must be done first.
 */
#include "engine/twImageBitmap.hpp"

#include <algorithm>
#include <cmath>

namespace qp {

void PlaceImage(TtwImageItem& item, const TtwRect& box, int pictureWidth, int pictureHeight) {
  const TtwImageSettings& s = item.ImageSettings;
  item.Box = box;
  item.X = std::min(box.Left, box.Right);
  item.Y = std::min(box.Top, box.Bottom);
  const double boxW = std::abs(box.Right - box.Left);
  const double boxH = std::abs(box.Bottom - box.Top);
  double w = boxW, h = boxH;
  const double pw = pictureWidth, ph = pictureHeight;
  if (s.UseSourceDPI) {
    if (s.SourceDPI > 0) {
      w = pw * kScreenPPI / s.SourceDPI;
      h = ph * kScreenPPI / s.SourceDPI;
    }
  } else if (s.KeepAspectRatio && pw > 0 && ph > 0) {
    const bool fitsUnstretched = !s.Stretch && pw <= boxW && ph <= boxH;
    if (!fitsUnstretched) {
      // A 200x100 picture in a 100x100 box has a = 2 and becomes 100x50; a 100x200 one has a = 0.5
      // and becomes 50x100.
      const double a = pw / ph;
      if (pw > ph) {
        if (boxH < boxW / a) {
          w = boxH * a;
        } else {
          h = boxW / a;
        }
      } else if (boxW < boxH * a) {
        h = boxW / a;
      } else {
        w = boxH * a;
      }
    }
  }
  if (s.Center) {
    // A picture larger than the box, possible with the source DPI, gives a negative shift and
    // overhangs equally on both sides.
    item.X += (boxW - w) / 2;
    item.Y += (boxH - h) / 2;
  }
  item.Width = std::round(w);
  item.Height = std::round(h);
}

TBitmap BuildImageBitmap(const TtwImageItem& item, const TGraphic& picture, bool formatScalesPictures) {
  const TColor fill = item.Brush.Color & 0xFFFFFF;
  if (picture.Width() <= 0 || picture.Height() <= 0) return {};
  TBitmap bmp(picture.Width(), picture.Height(), item.ImageSettings.ImagePixelFormat);
  bmp.Fill(fill);
  if (item.ImageSettings.Transparent) {
    bmp.Transparent = true;
    bmp.TransparentColor = fill;
  }
  const auto* source = dynamic_cast<const TBitmap*>(&picture);
  if (formatScalesPictures && !item.ImageSettings.UseSourceDPI) {
    if (source) bmp.Draw(*source, 0, 0);
    return bmp;
  }
  const double w = std::round(item.Width), h = std::round(item.Height);
  // The negated form also rejects NaN, and the limits keep the int casts below in range. A width
  // of 0.4 rounds to 0 and gives an empty bitmap.
  if (!(w >= 1 && h >= 1 && w <= TBitmap::kMaxSide && h <= TBitmap::kMaxSide)) return {};
  bmp.SetSize(static_cast<int>(w), static_cast<int>(h), fill);
  bmp.Fill(fill);
  if (source) bmp.StretchDraw(*source, 0, 0, bmp.Width(), bmp.Height());
  return bmp;
}

}  // namespace qp

#pragma once
// Placing a picture in an image item and building the bitmap a format
// draws for the item.
#include "engine/twBitmap.hpp"
#include "engine/twGraphic.hpp"
#include "engine/twItems.hpp"

namespace qp {

// Sets the item's X, Y, Width, Height and Box for a picture of pixel size
// (pictureWidth, pictureHeight) given the box (page pixels, any corner
// order), following the item's image settings:
//  - use-source-DPI: the picture's own size at its resolution,
//    pixels * kScreenPPI / SourceDPI (the box size when SourceDPI <= 0);
//  - keep-aspect (with a picture of positive size): fitted into the box
//    with the picture's aspect ratio, unless stretch is off and the picture
//    fits into the box, which keeps the box size;
//  - otherwise the box size.
// Width and height are rounded; centre-in-box moves X and Y by half the
// room left (before rounding).
void PlaceImage(TtwImageItem& item, const TtwRect& box, int pictureWidth, int pictureHeight);

// The bitmap of an image item: the picture's size in the settings' pixel
// format, filled with the item's brush colour (and transparent in that
// colour with the transparent flag). When the format scales pictures itself
// and the size does not come from the source resolution, the picture is
// drawn at its own size; otherwise the bitmap takes the item's rounded size
// and the picture is stretched into it. Pictures that are not bitmaps leave
// the fill only. An item or picture without area gives an empty bitmap.
TBitmap BuildImageBitmap(const TtwImageItem& item, const TGraphic& picture, bool formatScalesPictures);

}  // namespace qp

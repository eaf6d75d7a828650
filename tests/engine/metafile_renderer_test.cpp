// The pixel renderer: small pictures checked pixel by pixel against the
// pixels GDI gives for the same records on a bitmap (worked out from GDI's
// rules: right and bottom box edges left out, pens along pixel centres,
// lines without their last pixel, pixel-exact clips), without smoothing.
#include "engine/metafile_renderer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/metafile_rop.hpp"
#include "engine/twJPEGEncoder.hpp"
#include "engine/twPNGEncoder.hpp"
#include "platform/metafile/canvas.hpp"
#include "tests/engine/mfp_play.hpp"
#include "tests/support/dib_builder.hpp"

namespace qp::mfp {
namespace {

namespace emf = platform::emf;
using Records = std::vector<emf::Record>;

// A ColorRef keeps red in its low byte and blue in its third, the reverse of the usual RRGGBB
// notation.
constexpr emf::ColorRef kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// One pixel of the target for every page pixel: a reference device of 1 mm
// pixels and a frame of w × h of them.
emf::MetafileCanvas canvas(int w, int h) {
  // The frame is in hundredths of a millimetre, so w * 100 is w millimetres, which is w pixels on
  // this device. A render of w × h pixels is then at scale 1, and the coordinates in the probes
  // are pixel coordinates.
  emf::CanvasSetup s;
  s.device = {1000, 1000, 1000, 1000};
  s.frame = emf::RectL{0, 0, w * 100, h * 100};
  return emf::MetafileCanvas(s);
}

// Smoothing is off by default because the probes compare whole pixels; blended edge colours would
// come out of letter() as '?'.
TBitmap render(const std::vector<std::uint8_t>& emf, int w, int h, bool antialias = false) {
  RenderOptions o;
  o.width = w;
  o.height = h;
  o.antialias = antialias;
  return render_metafile(emf, o).picture;
}

// The top byte is masked off, so only the colour itself is compared. A colour outside this list
// becomes '?', which matches no expected row and so shows up as a failure.
char letter(TColor c) {
  switch (c & 0xFFFFFF) {
    case 0xFFFFFF: return '.';
    case 0x000000: return '#';
    case 0x0000FF: return 'r';
    case 0xFF0000: return 'b';
    case 0x00FF00: return 'g';
    case 0xFFFF00: return 'c';  // cyan
    case 0xFF00FF: return 'm';
    case 0x00FFFF: return 'y';
    default: return '?';
  }
}

// Rows run top to bottom and end in a newline, so a failed comparison prints both pictures as
// readable grids.
std::string picture_text(const TBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) out.push_back(letter(b.Pixel(x, y)));
    out.push_back('\n');
  }
  return out;
}

// The canvas calls are recorded first and the records pushed to the second argument are added to
// the finished metafile, so these play after the canvas calls whatever their order in the lambda.
// State set on the canvas, such as a brush or colours, is still in force for them. The expected
// rows also set the target's size: their number is the height and the length of the first is the
// width, so there must be at least one row and they must be equally long.
struct Probe {
  const char* name;
  std::function<void(emf::MetafileCanvas&, Records&)> draw;
  std::vector<std::string> expected;  // rows of letters (see letter())
};

emf::Dib picture24(int w, int h, const std::vector<emf::ColorRef>& top_down) {
  emf::Dib d;
  // A negative height marks the DIB as top-down, so the first row of bits is the top row of the
  // list.
  d.info = test::dib_header(w, -h, 24);
  // DIB rows are padded to a multiple of four bytes: one pixel takes 3 bytes and a stride of 4,
  // two pixels take 6 and a stride of 8.
  const int stride = (w * 3 + 3) & ~3;
  d.bits.assign(static_cast<std::size_t>(stride * h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const emf::ColorRef c = top_down[static_cast<std::size_t>(y * w + x)];
      auto* p = &d.bits[static_cast<std::size_t>(y * stride + x * 3)];
      p[0] = static_cast<std::uint8_t>(c >> 16);  // blue
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
    }
  return d;
}

// Fills in no source picture, so by itself it suits raster operations that need just the brush and
// the page; blt() adds the source to it.
emf::BltRecord pat_blt(int x, int y, int cx, int cy, std::uint32_t rop) {
  emf::BltRecord b;
  b.type = emf::EMR_BITBLT;
  b.x_dest = x;
  b.y_dest = y;
  b.cx_dest = cx;
  b.cy_dest = cy;
  b.rop = rop;
  return b;
}

// The source extent is passed apart from the destination extent, so a probe can scale the picture,
// or mirror it with a negative cx or cy.
emf::StretchDibitsRecord stretch(int x, int y, int cx, int cy, const emf::Dib& d, int sw, int sh,
                                 std::uint32_t rop = emf::SRCCOPY) {
  emf::StretchDibitsRecord s;
  s.x_dest = x;
  s.y_dest = y;
  s.cx_dest = cx;
  s.cy_dest = cy;
  s.cx_src = sw;
  s.cy_src = sh;
  s.rop = rop;
  s.dib = d;
  return s;
}

// With the null pen no outline covers the edge pixels, so the red area shows exactly which pixels
// a fill takes.
void red_brush_no_pen(emf::MetafileCanvas& c) {
  c.select_object(c.create_brush({emf::BS_SOLID, kRed}));
  c.select_object(emf::NULL_PEN);
}

// Covers the full 8 × 8 page, so what stays white in a probe was held back by the clip or the
// hatch, not by the shape.
const std::vector<emf::PointL> kWhole{{0, 0}, {8, 0}, {8, 8}, {0, 8}};

// Compared exactly by RendererProbe, so these probes must use pure colours that letter() knows.
const Probe kProbes[] = {
    {"RectangleLeavesOutItsRightAndBottomEdges",
     [](auto& c, auto&) {
       c.select_object(c.create_brush({emf::BS_SOLID, kRed}));
       // The box covers pixels 1 to 5 each way, since 6 is left out. The default black pen takes
       // the outermost ring, which leaves 2 to 4 for the brush.
       c.rectangle({1, 1, 6, 6});
     },
     {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#rrr#..", ".#####..", "........", "........"}},
    {"RectangleWithoutPenIsOnePixelSmaller",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       // Without a pen GDI drops one more row and column: the fill covers pixels 1 to 4, where the
       // outlined box reached 5.
       c.rectangle({1, 1, 6, 6});
     },
     {"........", ".rrrr...", ".rrrr...", ".rrrr...", ".rrrr...", "........", "........", "........"}},
    {"PolygonFillCoversPixelsInside",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       // A polygon fill goes by pixel centres: 1.5 to 5.5 lie inside 1 to 6, so five pixels are
       // filled, one more each way than the penless rectangle with the same numbers.
       c.polygon({{1, 1}, {6, 1}, {6, 6}, {1, 6}});
     },
     {"........", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", "........", "........"}},
    {"PolygonOutlineTakesItsCornerPixels",
     [](auto& c, auto&) {
       c.select_object(c.create_brush({emf::BS_SOLID, kRed}));
       // The pen runs through the corner points themselves, so pixel 6 is drawn too and the
       // outline is six pixels wide, against five for the rectangle.
       c.polygon({{1, 1}, {6, 1}, {6, 6}, {1, 6}});
     },
     {"........", ".######.", ".#rrrr#.", ".#rrrr#.", ".#rrrr#.", ".#rrrr#.", ".######.", "........"}},
    {"LineLeavesOutItsLastPixel",
     [](auto& c, auto&) {
       c.move_to({1, 2});
       c.line_to({6, 2});
       c.move_to({0, 3});
       // The diagonal takes (0,3), (1,4), (2,5) and (3,6); its end point (4,7) stays white, as
       // pixel 6 does on the horizontal line.
       c.line_to({4, 7});
     },
     {"........", "........", ".#####..", "#.......", ".#......", "..#.....", "...#....", "........"}},
    {"IntersectClipRect",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.intersect_clip_rect({2, 2, 5, 5});
       c.polygon(kWhole);
     },
     {"........", "........", "..rrr...", "..rrr...", "..rrr...", "........", "........", "........"}},
    {"ExcludeClipRect",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.exclude_clip_rect({2, 2, 5, 5});
       c.polygon(kWhole);
     },
     {"rrrrrrrr", "rrrrrrrr", "rr...rrr", "rr...rrr", "rr...rrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr"}},
    {"ClipRegionsCombinedByExclusiveOr",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.select_clip_region({{0, 0, 4, 4}}, emf::RGN_COPY);
       // Order matters: the copy first replaces the clip, then the second square is XORed into it.
       // Their shared pixels, 2 to 3 each way, drop out of the clip.
       c.select_clip_region({{2, 2, 6, 6}}, emf::RGN_XOR);
       c.polygon(kWhole);
     },
     {"rrrr....", "rrrr....", "rr..rr..", "rr..rr..", "..rrrr..", "..rrrr..", "........", "........"}},
    {"ClipOfManyRectanglesUnited",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.select_clip_region({{0, 0, 1, 8}, {3, 0, 4, 8}, {6, 6, 8, 8}}, emf::RGN_COPY);
       c.polygon(kWhole);
     },
     {"r..r....", "r..r....", "r..r....", "r..r....", "r..r....", "r..r....", "r..r..rr", "r..r..rr"}},
    {"ClipPathOfATriangle",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       // Between begin_path and end_path the triangle goes into the path instead of onto the page,
       // and the path must be closed off before it can be selected as a clip. Its slanted edge is
       // x + y = 8, so a pixel is in when the sum of its column and row is below 7. Row 0 gets
       // seven pixels and row 7 none; centres exactly on the edge are left out.
       c.begin_path();
       c.polygon({{0, 0}, {8, 0}, {0, 8}});
       c.end_path();
       c.select_clip_path(emf::RGN_COPY);
       c.polygon(kWhole);
     },
     {"rrrrrrr.", "rrrrrr..", "rrrrr...", "rrrr....", "rrr.....", "rr......", "r.......", "........"}},
    {"RestoreDCBringsBackTheClip",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.save_dc();
       c.intersect_clip_rect({0, 0, 2, 2});
       // -1 means the most recently saved state. The brush was selected before the save, so it
       // survives the restore; were the clip to stay, just the left two columns would turn red.
       c.restore_dc(-1);
       c.polygon({{0, 0}, {8, 0}, {8, 2}, {0, 2}});
     },
     {"rrrrrrrr", "rrrrrrrr", "........", "........", "........", "........", "........", "........"}},
    {"AnisotropicMapping",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       // The mode comes first because GDI ignores the extents in its fixed mapping modes. Here 80
       // × 40 units map to 8 × 8 pixels, so x is divided by 10 and y by 5: (10,5) lands on (1,1)
       // and (60,30) on (6,6).
       c.set_map_mode(emf::MM_ANISOTROPIC);
       c.set_window_ext({80, 40});
       c.set_viewport_ext({8, 8});
       c.polygon({{10, 5}, {60, 5}, {60, 30}, {10, 30}});
     },
     {"........", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", "........", "........"}},
    {"LometricMappingTurnsTheYAxisUp",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.set_map_mode(emf::MM_LOMETRIC);  // a unit is 0.1 mm, one tenth of a pixel here
       // Negative y lies below the origin in this mode: -10 to -60 becomes rows 1 to 5, and x 10
       // to 30 becomes columns 1 and 2.
       c.polygon({{10, -10}, {30, -10}, {30, -60}, {10, -60}});
     },
     {"........", ".rr.....", ".rr.....", ".rr.....", ".rr.....", ".rr.....", "........", "........"}},
    {"WindowOriginMovesThePicture",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       // The window origin is the logical point shown at the page's corner, so it is subtracted: 0
       // - (-3) puts the square at column 3, and 0 - (-2) at row 2.
       c.set_window_org({-3, -2});
       c.polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
     },
     {"........", "........", "...rr...", "...rr...", "........", "........", "........", "........"}},
    {"WorldTransformScales",
     [](auto& c, auto&) {
       red_brush_no_pen(c);
       c.set_world_transform({2, 0, 0, 2, 0, 0});
       c.polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
     },
     {"........", "........", "..rrrr..", "..rrrr..", "..rrrr..", "..rrrr..", "........", "........"}},
    {"HatchOverTransparentBackground",
     [](auto& c, auto&) {
       c.select_object(c.create_brush({emf::BS_HATCHED, kRed, emf::HS_CROSS}));
       c.select_object(emf::NULL_PEN);
       // Only the hatch lines, column 4 and row 3 of the pattern, are painted; the gaps keep the
       // white page.
       c.set_bk_mode(emf::TRANSPARENT);
       c.polygon(kWhole);
     },
     {"....r...", "....r...", "....r...", "rrrrrrrr", "....r...", "....r...", "....r...", "....r..."}},
    {"HatchOverOpaqueBackground",
     [](auto& c, auto&) {
       c.select_object(c.create_brush({emf::BS_HATCHED, kRed, emf::HS_FDIAGONAL}));
       c.select_object(emf::NULL_PEN);
       // No background mode is set, so the default, opaque, applies and the gaps between the hatch
       // lines are filled with this blue.
       c.set_bk_color(kBlue);
       c.polygon({{0, 0}, {8, 0}, {8, 4}, {0, 4}});
     },
     {"rbbbbbbb", "brbbbbbb", "bbrbbbbb", "bbbrbbbb", "........", "........", "........", "........"}},
    {"PatCopyDstInvertBlacknessPatInvert",
     [](auto& c, auto& r) {
       c.select_object(c.create_brush({emf::BS_SOLID, kRed}));
       r.push_back(pat_blt(0, 0, 2, 2, kPatCopy));
       r.push_back(pat_blt(2, 0, 2, 2, kDstInvert));
       r.push_back(pat_blt(4, 0, 2, 2, kBlackness));
       // The page is still white here, so red XOR white, 0x0000FF ^ 0xFFFFFF, gives 0xFFFF00,
       // cyan.
       r.push_back(pat_blt(6, 0, 2, 2, kPatInvert));
       r.push_back(pat_blt(0, 0, 1, 1, kPatInvert));  // red over red: black
     },
     {"#r####cc", "rr####cc", "........", "........"}},
    {"StretchedPictureByNearestPixel",
     [](auto&, auto& r) { r.push_back(stretch(0, 0, 4, 4, picture24(2, 2, {kRed, kGreen, kBlue, 0}), 2, 2)); },
     {"rrgg..", "rrgg..", "bb##..", "bb##..", "......", "......"}},
    {"MirroredByNegativeDestinationExtent",
     [](auto&, auto& r) { r.push_back(stretch(4, 0, -4, 2, picture24(2, 1, {kRed, kGreen}), 2, 1)); },
     {"ggrr..", "ggrr..", "......", "......", "......", "......"}},
    {"SrcAndAndSrcInvertOnThePage",
     [](auto& c, auto& r) {
       red_brush_no_pen(c);
       c.polygon({{0, 0}, {2, 0}, {2, 4}, {0, 4}});
       // Yellow ANDed: red stays red, white turns yellow; then blue XORed: red turns magenta.
       r.push_back(stretch(0, 0, 4, 2, picture24(1, 1, {0x00FFFF}), 1, 1, kSrcAnd));
       // On the white right half, white XOR blue leaves 0x00FFFF, which is yellow again, so the
       // two right columns look the same in both halves by different routes.
       r.push_back(stretch(0, 2, 4, 2, picture24(1, 1, {kBlue}), 1, 1, kSrcInvert));
     },
     {"rryy", "rryy", "mmyy", "mmyy"}},
    {"MixModeNotInvertsThePage",
     [](auto& c, auto& r) {
       red_brush_no_pen(c);
       c.polygon({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
       // This mode inverts the page and ignores the brush colour. The second polygon covers
       // columns 2 to 5: red at 2 and 3 turns cyan, white at 4 and 5 turns black.
       r.push_back(emf::ValueRecord{emf::EMR_SETROP2, 6});  // R2_NOT
       r.push_back(emf::PolyRecord{emf::EMR_POLYGON16, {}, {{2, 0}, {6, 0}, {6, 2}, {2, 2}}});
     },
     {"rrcc##", "rrcc##", "......"}},
    {"MixModeXorPen",
     [](auto& c, auto& r) {
       c.select_object(c.create_brush({emf::BS_SOLID, kRed}));
       c.select_object(emf::NULL_PEN);
       c.polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
       // The brush is XORed with the page: at column 1 red meets red and gives black, at column 2
       // red meets white and gives cyan.
       r.push_back(emf::ValueRecord{emf::EMR_SETROP2, 7});  // R2_XORPEN
       r.push_back(emf::PolyRecord{emf::EMR_POLYGON16, {}, {{1, 0}, {3, 0}, {3, 1}, {1, 1}}});
     },
     {"r#c", "..."}},
};

// A DIB whose bits are a PNG (BI_PNG) or JPEG (BI_JPEG) file of the picture.
emf::Dib compressed(const TBitmap& picture, bool png) {
  emf::Dib d;
  const auto file = png ? EncodePNG(picture, clWhite) : EncodeJPEG(picture, 100);
  // The bit count is 0 for these two compressions, as the embedded file carries its own depth.
  d.info = test::dib_header(picture.Width(), -picture.Height(), 0, png ? 5 : 4);
  d.bits.assign(file->Bytes().begin(), file->Bytes().end());
  // Only the low 16 bits of the size are written, so the encoded file must stay below 65536 bytes;
  // the two-pixel pictures used here do.
  d.info[20] = static_cast<std::uint8_t>(d.bits.size());  // biSizeImage
  d.info[21] = static_cast<std::uint8_t>(d.bits.size() >> 8);
  return d;
}

// The type set by pat_blt() is overwritten. The rop field does not hold a raster operation for two
// of the types: it carries the key colour for a transparent blit and the blend function for an
// alpha blend.
emf::BltRecord blt(std::uint32_t type, int x, int y, int cx, int cy, const emf::Dib& src, int sw, int sh,
                   std::uint32_t rop) {
  emf::BltRecord b = pat_blt(x, y, cx, cy, rop);
  b.type = type;
  b.cx_src = sw;
  b.cy_src = sh;
  b.src = src;
  return b;
}

TBitmap two_by_one(TColor a, TColor b) {
  TBitmap t(2, 1);
  t.SetPixel(0, 0, a);
  t.SetPixel(1, 0, b);
  return t;
}

// Takes one byte a row, so w may be at most 8; the highest bit is the leftmost pixel. Three zero
// bytes pad each row to the four that a DIB needs.
emf::Dib mask_1bit(int w, int h, const std::vector<std::uint8_t>& rows) {
  emf::Dib d;
  d.info = test::dib_header(w, -h, 1);
  d.info.insert(d.info.end(), {0, 0, 0, 0, 255, 255, 255, 0});  // 0 black, 1 white
  for (auto r : rows) d.bits.insert(d.bits.end(), {r, 0, 0, 0});
  return d;
}

// Kept apart from kProbes because RendererPictureProbe compares these with a tolerance for
// near-black and near-white, which the JPEG probe needs.
const Probe kPictureProbes[] = {
    {"PngDib",
     [](auto&, auto& r) { r.push_back(stretch(0, 0, 4, 1, compressed(two_by_one(kRed, kBlue), true), 2, 1)); },
     {"rrbb", "...."}},
    {"JpegDib",
     // JPEG keeps these colours within a few levels: checked as black and white.
     [](auto&, auto& r) { r.push_back(stretch(0, 0, 4, 1, compressed(two_by_one(clBlack, clWhite), false), 2, 1)); },
     {"##..", "...."}},
    {"TransparentBltLeavesTheKeyColourOut",
     [](auto& c, auto& r) {
       red_brush_no_pen(c);
       c.polygon({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
       // The source doubles in both directions: its blue pixel covers columns 0 and 1, and its
       // green one, equal to the key, leaves the red page at 2 and 3.
       r.push_back(blt(emf::EMR_TRANSPARENTBLT, 0, 0, 4, 2, picture24(2, 1, {kBlue, kGreen}), 2, 1, kGreen));
     },
     {"bbrr", "bbrr", "...."}},
    {"MaskBltForegroundWhereTheMaskIsSet",
     [](auto& c, auto& r) {
       red_brush_no_pen(c);
       c.polygon({{0, 0}, {4, 0}, {4, 1}, {0, 1}});
       emf::MaskBltRecord m;
       m.x_dest = 0;
       m.y_dest = 0;
       m.cx_dest = 4;
       m.cy_dest = 1;
       // The background operation's code moves into the top byte and the foreground one stays
       // below it: 0x00550000 << 8 | 0x00CC0020 is 0x55CC0020. Where the mask is 1 the blue source
       // is copied, and where it is 0 the red page is inverted to cyan.
       m.rop = (kDstInvert & 0x00FF0000) << 8 | kSrcCopy;  // MAKEROP4(SRCCOPY, DSTINVERT)
       m.src = picture24(4, 1, {kBlue, kBlue, kBlue, kBlue});
       m.mask = mask_1bit(4, 1, {0xA0});  // 1 0 1 0
       r.push_back(m);
     },
     {"bcbc", "...."}},
    {"AlphaBlendWithConstantAlpha",
     [](auto& c, auto& r) {
       // The black pixels give the opaque blend something to cover; on a page white throughout,
       // white drawn over it would prove nothing.
       c.select_object(c.create_brush({emf::BS_SOLID, 0}));  // black page half
       c.select_object(emf::NULL_PEN);
       c.polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
       // Full white over black and over white at alpha 255: white everywhere.
       r.push_back(blt(emf::EMR_ALPHABLEND, 0, 0, 4, 1, picture24(1, 1, {0xFFFFFF}), 1, 1, 0x00FF0000));
       // Blue at alpha 0: nothing.
       r.push_back(blt(emf::EMR_ALPHABLEND, 0, 1, 4, 1, picture24(1, 1, {kBlue}), 1, 1, 0x00000000));
     },
     {"....", "...."}},
    {"PlgBltOntoATurnedParallelogram",
     [](auto&, auto& r) {
       emf::PlgBltRecord p;
       p.dest[0] = {2, 0};  // the picture's top-left, top-right and bottom-left
       // The picture's width runs down the page from (2,0) to (2,2) and its height runs left to
       // (0,0). Its red left pixel therefore becomes row 0 and the blue one row 1, both across
       // columns 0 and 1.
       p.dest[1] = {2, 2};
       p.dest[2] = {0, 0};
       p.cx_src = 2;
       p.cy_src = 1;
       p.src = picture24(2, 1, {kRed, kBlue});
       r.push_back(p);
     },
     {"rr..", "bb..", "...."}},
    {"InsideFramePenKeepsItsWidthInTheBox",
     [](auto&, auto& r) {
       // The create and select records must name the same object index. The box covers pixels 0 to
       // 7; three pixels of pen on each side leave two in the middle, and the blank ninth row
       // shows that the pen doesn't spill out.
       r.push_back(emf::CreatePenRecord{50, {emf::PS_INSIDEFRAME, 3, kRed}});
       r.push_back(emf::ValueRecord{emf::EMR_SELECTOBJECT, 50});
       r.push_back(emf::RectRecord{emf::EMR_RECTANGLE, {0, 0, 8, 8}});
     },
     {"rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "rrr..rrr", "rrr..rrr", "rrrrrrrr", "rrrrrrrr", "rrrrrrrr", "........"}},
    {"FloodFillUpToTheBorder",
     [](auto& c, auto& r) {
       c.select_object(emf::NULL_BRUSH);
       c.rectangle({1, 1, 7, 7});
       // Selected after the rectangle is drawn, so the red comes from the flood alone. The fill
       // spreads from (3,3) until it meets the black outline and covers pixels 2 to 5 each way.
       c.select_object(c.create_brush({emf::BS_SOLID, kRed}));
       r.push_back(emf::FloodFillRecord{{3, 3}, 0, 0});  // FLOODFILLBORDER, black
     },
     {"........", ".######.", ".#rrrr#.", ".#rrrr#.", ".#rrrr#.", ".#rrrr#.", ".######.", "........"}},
    {"MonochromePatternBrushTakesTextAndBackgroundColours",
     [](auto& c, auto& r) {
       c.set_text_color(kRed);
       c.set_bk_color(kBlue);
       c.select_object(emf::NULL_PEN);
       emf::CreateDibBrushRecord b;
       b.type = emf::EMR_CREATEMONOBRUSH;
       b.handle = 50;
       // A monochrome brush ignores its colour table: 1 bits take the background colour and 0 bits
       // the text colour. 0xF0 thus gives four blue pixels, then four red.
       b.dib = mask_1bit(8, 8, std::vector<std::uint8_t>(8, 0xF0));  // white left half, black right half
       r.push_back(b);
       r.push_back(emf::ValueRecord{emf::EMR_SELECTOBJECT, 50});
       r.push_back(emf::PolyRecord{emf::EMR_POLYGON16, {}, {{0, 0}, {8, 0}, {8, 1}, {0, 1}}});
     },
     {"bbbbrrrr", "........"}},
    {"BlackOnWhiteShrinkKeepsBlack",
     [](auto&, auto& r) {
       // Three pixels fall on each target pixel; the one black one is neither's nearest.
       const auto pic = picture24(6, 1, {0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF});
       r.push_back(stretch(0, 0, 2, 1, pic, 6, 1));  // COLORONCOLOR: the nearest pixels, both white
       // Affects just the blit after it. Pixels that fall together are now ANDed, so the black one
       // at source column 2 turns target pixel 0 black, while pixel 1 merges three white ones.
       r.push_back(emf::ValueRecord{emf::EMR_SETSTRETCHBLTMODE, 1});  // BLACKONWHITE
       r.push_back(stretch(0, 1, 2, 1, pic, 6, 1));
     },
     {"..", "#."}},
};

// A fixture of its own, since a parameterised suite runs one test body over its table and the two
// tables are compared differently.
class RendererPictureProbe : public ::testing::TestWithParam<Probe> {};

TEST_P(RendererPictureProbe, PixelsAreGdis) {
  const Probe& p = GetParam();
  const int h = static_cast<int>(p.expected.size()), w = static_cast<int>(p.expected[0].size());
  auto c = canvas(w, h);
  Records extra;
  p.draw(c, extra);
  // finish() ends the canvas's recording, so draw() has to run before it; the extra records are
  // then added to the finished bytes.
  const TBitmap b = render(test::with_records(c.finish(), extra), w, h);
  std::string want, got;
  for (const auto& row : p.expected) want += row + "\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      TColor px = b.Pixel(x, y);
      // Lossy pictures: near-black and near-white count as black and white.
      if (GetRValue(px) < 8 && GetGValue(px) < 8 && GetBValue(px) < 8) px = 0;
      // All three channels must be near the limit, so pure red, green or blue pass through both
      // checks unchanged.
      if (GetRValue(px) > 247 && GetGValue(px) > 247 && GetBValue(px) > 247) px = 0xFFFFFF;
      got.push_back(letter(px));
    }
    got.push_back('\n');
  }
  EXPECT_EQ(got, want);
}

// The probe's name becomes part of the test name, so googletest needs it to be unique in the table
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Gdi, RendererPictureProbe, ::testing::ValuesIn(kPictureProbes),
                         [](const auto& probe) { return std::string(probe.param.name); });

TEST(RendererGradient, HorizontalRectangleRunsBetweenItsCornerColours) {
  auto c = canvas(64, 1);
  emf::GradientFillRecord g;
  g.mode = 0;  // GRADIENT_FILL_RECT_H
  // Vertex channels are 16 bits wide, with the 8-bit value in the high byte: 0xFF00 stands for
  // 255. The first vertex is red at the left edge, the second blue at x 64, just past the last
  // pixel.
  g.vertices = {{0, 0, 0xFF00, 0, 0, 0}, {64, 1, 0, 0, 0xFF00, 0}};
  g.indices = {0, 1};
  const TBitmap b = render(test::with_records(c.finish(), {g}), 64, 1);
  EXPECT_GT(GetRValue(b.Pixel(0, 0)), 240);
  EXPECT_LT(GetBValue(b.Pixel(0, 0)), 15);
  EXPECT_GT(GetBValue(b.Pixel(63, 0)), 240);
  // Column 32 is halfway across, where red has fallen to about 255 / 2; the margin of 8 allows for
  // rounding and for where in the pixel the colour is sampled.
  EXPECT_NEAR(GetRValue(b.Pixel(32, 0)), 127, 8);
  // Red may stay level but must not rise from left to right, which catches bands or jumps that the
  // three sampled columns would miss.
  for (int x = 1; x < 64; ++x) EXPECT_LE(GetRValue(b.Pixel(x, 0)), GetRValue(b.Pixel(x - 1, 0)));
}

class RendererProbe : public ::testing::TestWithParam<Probe> {};

TEST_P(RendererProbe, PixelsAreGdis) {
  const Probe& p = GetParam();
  const int h = static_cast<int>(p.expected.size()), w = static_cast<int>(p.expected[0].size());
  auto c = canvas(w, h);
  Records extra;
  p.draw(c, extra);
  const auto bytes = test::with_records(c.finish(), extra);
  std::string want;
  for (const auto& row : p.expected) want += row + "\n";
  // No tolerance here: a colour off by a single level prints as '?' and fails.
  EXPECT_EQ(picture_text(render(bytes, w, h)), want);
}

INSTANTIATE_TEST_SUITE_P(Gdi, RendererProbe, ::testing::ValuesIn(kProbes),
                         [](const auto& probe) { return std::string(probe.param.name); });

}  // namespace
}  // namespace qp::mfp

#pragma once
// Constants and plain geometry/attribute structures of enhanced metafiles.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qp::platform::emf {

// Record type numbers.
enum RecordType : std::uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13, EMR_EOF = 14, EMR_SETPIXELV = 15, EMR_SETMAPPERFLAGS = 16,
  EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22, EMR_SETCOLORADJUSTMENT = 23,
  EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27,
  EMR_SETMETARGN = 28, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46,
  EMR_PIE = 47, EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49, EMR_SETPALETTEENTRIES = 50,
  EMR_RESIZEPALETTE = 51, EMR_REALIZEPALETTE = 52, EMR_EXTFLOODFILL = 53, EMR_LINETO = 54,
  EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57, EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_GDICOMMENT = 70, EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72, EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_MASKBLT = 78, EMR_PLGBLT = 79,
  EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_POLYTEXTOUTA = 96,
  EMR_POLYTEXTOUTW = 97, EMR_SETICMMODE = 98, EMR_CREATECOLORSPACE = 99,
  EMR_SETCOLORSPACE = 100, EMR_DELETECOLORSPACE = 101, EMR_GLSRECORD = 102,
  EMR_GLSBOUNDEDRECORD = 103, EMR_PIXELFORMAT = 104, EMR_DRAWESCAPE = 105,
  EMR_EXTESCAPE = 106, EMR_SMALLTEXTOUT = 108, EMR_FORCEUFIMAPPING = 109,
  EMR_NAMEDESCAPE = 110, EMR_COLORCORRECTPALETTE = 111, EMR_SETICMPROFILEA = 112,
  EMR_SETICMPROFILEW = 113, EMR_ALPHABLEND = 114, EMR_SETLAYOUT = 115,
  EMR_TRANSPARENTBLT = 116, EMR_GRADIENTFILL = 118, EMR_SETLINKEDUFIS = 119,
  EMR_SETTEXTJUSTIFICATION = 120, EMR_COLORMATCHTOTARGETW = 121,
  EMR_CREATECOLORSPACEW = 122,
};

inline constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
inline constexpr std::uint32_t kEmfVersion = 0x00010000;

// ExtTextOut options.
inline constexpr std::uint32_t ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004,
    ETO_GLYPH_INDEX = 0x0010, ETO_RTLREADING = 0x0080, ETO_NO_RECT = 0x0100,
    ETO_SMALL_CHARS = 0x0200, ETO_NUMERICSLOCAL = 0x0400, ETO_NUMERICSLATIN = 0x0800,
    ETO_IGNORELANGUAGE = 0x1000, ETO_PDY = 0x2000, ETO_REVERSE_INDEX_MAP = 0x10000;

// Text alignment.
inline constexpr std::uint32_t TA_NOUPDATECP = 0, TA_LEFT = 0, TA_TOP = 0, TA_UPDATECP = 1,
    TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24, TA_RTLREADING = 256;

// Mapping modes.
inline constexpr std::uint32_t MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
    MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;

// Background modes, polygon fill modes, world-transform modification modes.
inline constexpr std::uint32_t TRANSPARENT = 1, OPAQUE = 2;
inline constexpr std::uint32_t ALTERNATE = 1, WINDING = 2;
inline constexpr std::uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3,
    MWT_SET = 4;
inline constexpr std::uint32_t GM_COMPATIBLE = 1, GM_ADVANCED = 2;

// Region combination modes.
inline constexpr std::uint32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// Pen styles (the low four bits), end caps, joins and type.
inline constexpr std::uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8,
    PS_STYLE_MASK = 0x0F, PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100,
    PS_ENDCAP_FLAT = 0x200, PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000,
    PS_JOIN_MITER = 0x2000, PS_COSMETIC = 0x00000, PS_GEOMETRIC = 0x10000;

// Brush styles and hatches.
inline constexpr std::uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3,
    BS_INDEXED = 4, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6, BS_PATTERN8X8 = 7,
    BS_DIBPATTERN8X8 = 8, BS_MONOPATTERN = 9;
inline constexpr std::uint32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5;

// Stock objects: the object index with the top bit set.
inline constexpr std::uint32_t kStockFlag = 0x80000000;
enum StockObject : std::uint32_t {
  WHITE_BRUSH = 0x80000000, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
  WHITE_PEN, BLACK_PEN, NULL_PEN, OEM_FIXED_FONT = 0x8000000A, ANSI_FIXED_FONT,
  ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_PALETTE, SYSTEM_FIXED_FONT,
  DEFAULT_GUI_FONT, DC_BRUSH, DC_PEN,
};

// DIB colour usage, compression.
inline constexpr std::uint32_t DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
inline constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3,
    BI_JPEG = 4, BI_PNG = 5;

// Raster operations used by the canvas.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;

// Identifier of the comment kinds carried in EMR_GDICOMMENT.
inline constexpr std::uint32_t kCommentEmfPlus = 0x2B464D45;  // "EMF+"
inline constexpr std::uint32_t kCommentPublic = 0x43494447;   // "GDIC"

// ---- geometry -------------------------------------------------------------
using ColorRef = std::uint32_t;  // 0x00BBGGRR

struct PointL {
  std::int32_t x = 0, y = 0;
  bool operator==(const PointL&) const = default;
};
using SizeL = PointL;
struct RectL {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RectL&) const = default;
};
struct XForm {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
  bool operator==(const XForm&) const = default;
};

// ---- objects --------------------------------------------------------------
struct LogPen {
  std::uint32_t style = PS_SOLID;
  std::int32_t width = 0;  // x of the recorded POINTL; y is ignored
  ColorRef color = 0;
  bool operator==(const LogPen&) const = default;
};
struct LogBrush {
  std::uint32_t style = BS_SOLID;
  ColorRef color = 0;
  std::uint32_t hatch = 0;
  bool operator==(const LogBrush&) const = default;
};
struct LogFontW {
  std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
  std::uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 1, out_precision = 0,
               clip_precision = 0, quality = 0, pitch_and_family = 0;
  std::u16string face_name;  // at most 32 units; stops at the first NUL
  bool operator==(const LogFontW&) const = default;
};
inline constexpr std::size_t kLogFontSize = 92;

struct PaletteEntry {
  std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
  bool operator==(const PaletteEntry&) const = default;
};
struct ColorAdjustment {
  std::array<std::uint16_t, 12> values{};  // the 24 bytes of COLORADJUSTMENT
  bool operator==(const ColorAdjustment&) const = default;
};

// A region as recorded in RGNDATA: its bounds and its rectangles.
struct Region {
  RectL bounds;
  std::vector<RectL> rects;
  bool operator==(const Region&) const = default;
};

// A device-independent bitmap carried by a record: BITMAPINFO and bits.
struct Dib {
  std::vector<std::uint8_t> info;  // BITMAPINFOHEADER (or core header) + colour table
  std::vector<std::uint8_t> bits;
  bool empty() const { return info.empty(); }
  bool operator==(const Dib&) const = default;
};
struct DibHeader {
  std::uint32_t size = 0;
  std::int32_t width = 0, height = 0;
  std::uint16_t planes = 0, bit_count = 0;
  std::uint32_t compression = 0, size_image = 0, clr_used = 0;
};
// The fields of the DIB's header; false when the header is too short. The
// old-style core header's width and height are unsigned 16-bit values
// (such pictures are always bottom-up).
bool parse_dib_header(std::span<const std::uint8_t> info, DibHeader& out);
inline bool parse_dib_header(const Dib& dib, DibHeader& out) { return parse_dib_header(dib.info, out); }

// Pictures larger than this many pixels are refused, wherever they come from
// (records, the driver's bitmap entry point).
inline constexpr std::uint64_t kMaxDibPixels = std::uint64_t(1) << 26;

struct TriVertex {
  std::int32_t x = 0, y = 0;
  std::uint16_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const TriVertex&) const = default;
};

}  // namespace qp::platform::emf

#pragma once
// Constants of the Windows metafile format: the placeable-header key, the
// header fields and the numbers of every META_* record function.
#include <cstdint>
#include <string_view>

#include "platform/error.hpp"

namespace qp::platform::wmf {

// Raised by the writer for records it cannot encode (damaged records by
// default, or over one of the format's limits); the reader never throws for
// damaged input and reports damage in its result instead.
class WmfError : public PlatformError {
 public:
  explicit WmfError(const std::string& what, ErrorKind kind = ErrorKind::damaged)
      : PlatformError(what, kind) {}
};

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableSize = 22;   // bytes
inline constexpr std::size_t kHeaderSize = 18;      // bytes (9 words)
inline constexpr std::uint16_t kHeaderWords = 9;
inline constexpr std::uint16_t kMemoryMetafile = 1;
inline constexpr std::uint16_t kDiskMetafile = 2;
inline constexpr std::uint16_t kVersion1 = 0x0100;  // no device-independent bitmaps
inline constexpr std::uint16_t kVersion3 = 0x0300;
inline constexpr std::uint32_t kMinRecordWords = 3; // size (2 words) + function

// ExtTextOut options that matter to the record layout.
inline constexpr std::uint16_t kEtoOpaque = 0x0002;
inline constexpr std::uint16_t kEtoClipped = 0x0004;

// The record functions. The low byte identifies the function; the high byte
// is the number of parameter words of the fixed part of the record.
enum class Function : std::uint16_t {
  Eof = 0x0000,
  RealizePalette = 0x0035,
  SetPalEntries = 0x0037,
  SetBkMode = 0x0102,
  SetMapMode = 0x0103,
  SetRop2 = 0x0104,
  SetRelAbs = 0x0105,
  SetPolyFillMode = 0x0106,
  SetStretchBltMode = 0x0107,
  SetTextCharExtra = 0x0108,
  RestoreDC = 0x0127,
  ResizePalette = 0x0139,
  DibCreatePatternBrush = 0x0142,
  SetLayout = 0x0149,
  SetBkColor = 0x0201,
  SetTextColor = 0x0209,
  OffsetViewportOrg = 0x0211,
  LineTo = 0x0213,
  MoveTo = 0x0214,
  OffsetClipRgn = 0x0220,
  FillRegion = 0x0228,
  SetMapperFlags = 0x0231,
  SelectPalette = 0x0234,
  Polygon = 0x0324,
  Polyline = 0x0325,
  SetTextJustification = 0x020A,
  SetWindowOrg = 0x020B,
  SetWindowExt = 0x020C,
  SetViewportOrg = 0x020D,
  SetViewportExt = 0x020E,
  OffsetWindowOrg = 0x020F,
  ScaleWindowExt = 0x0410,
  ScaleViewportExt = 0x0412,
  ExcludeClipRect = 0x0415,
  IntersectClipRect = 0x0416,
  Ellipse = 0x0418,
  FloodFill = 0x0419,
  FrameRegion = 0x0429,
  AnimatePalette = 0x0436,
  TextOut = 0x0521,
  PolyPolygon = 0x0538,
  ExtFloodFill = 0x0548,
  Rectangle = 0x041B,
  SetPixel = 0x041F,
  RoundRect = 0x061C,
  PatBlt = 0x061D,
  SaveDC = 0x001E,
  Pie = 0x081A,
  StretchBlt = 0x0B23,
  Escape = 0x0626,
  InvertRegion = 0x012A,
  PaintRegion = 0x012B,
  SelectClipRegion = 0x012C,
  SelectObject = 0x012D,
  SetTextAlign = 0x012E,
  Arc = 0x0817,
  Chord = 0x0830,
  BitBlt = 0x0922,
  ExtTextOut = 0x0A32,
  SetDibToDev = 0x0D33,
  DibBitBlt = 0x0940,
  DibStretchBlt = 0x0B41,
  StretchDib = 0x0F43,
  DeleteObject = 0x01F0,
  CreatePalette = 0x00F7,
  CreatePatternBrush = 0x01F9,
  CreatePenIndirect = 0x02FA,
  CreateFontIndirect = 0x02FB,
  CreateBrushIndirect = 0x02FC,
  CreateRegion = 0x06FF,
};

// "META_LINETO" for 0x0213; empty for a number that names no function.
std::string_view function_name(std::uint16_t function);
// The name, or "META_UNKNOWN_0xNNNN" for a number that names no function.
std::string function_label(std::uint16_t function);

// True for the records that take a slot in the object table.
bool creates_object(std::uint16_t function);

}  // namespace qp::platform::wmf

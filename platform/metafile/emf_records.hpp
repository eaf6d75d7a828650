#pragma once
// Typed EMF records. Records that share a layout share a struct and carry
// their type number; every other type is kept as a GenericRecord.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.hpp"
#include "platform/metafile/emf_types.hpp"

namespace qp::platform::emf {

struct HeaderRecord {
  RectL bounds;  // device units, inclusive
  RectL frame;   // .01 mm, inclusive
  std::uint32_t signature = kEmfSignature, version = kEmfVersion;
  std::uint32_t bytes = 0, records = 0;
  std::uint16_t handles = 0, reserved = 0;
  std::uint32_t pal_entries = 0;
  SizeL device;       // reference device in pixels
  SizeL millimeters;  // reference device in millimetres
  std::uint32_t size_of_fixed = 108;  // 88, 100 (with pixel format) or 108 (with micrometres)
  std::uint32_t open_gl = 0;
  SizeL micrometers;
  std::u16string description;          // the description units, NULs included
  std::vector<std::uint8_t> pixel_format;  // PIXELFORMATDESCRIPTOR, when present
  bool operator==(const HeaderRecord&) const = default;
};

struct EofRecord {
  std::vector<PaletteEntry> palette;
  bool operator==(const EofRecord&) const = default;
};

struct CommentRecord {  // EMR_GDICOMMENT
  std::vector<std::uint8_t> data;
  bool operator==(const CommentRecord&) const = default;
};

// Records without parameters: SAVEDC, REALIZEPALETTE, SETMETARGN, BEGINPATH, ENDPATH,
// CLOSEFIGURE, ABORTPATH, FLATTENPATH, WIDENPATH.
struct NoArgRecord {
  std::uint32_t type = 0;
  bool operator==(const NoArgRecord&) const = default;
};

// Records of one 32-bit value: SETMAPMODE, SETBKMODE, SETPOLYFILLMODE, SETROP2,
// SETSTRETCHBLTMODE, SETTEXTALIGN, SETTEXTCOLOR, SETBKCOLOR, SETMAPPERFLAGS, SETICMMODE,
// SETARCDIRECTION, SETMITERLIMIT, SELECTOBJECT, DELETEOBJECT, SELECTPALETTE,
// RESTOREDC (signed), SELECTCLIPPATH, REALIZEPALETTE excluded.
struct ValueRecord {
  std::uint32_t type = 0;
  std::uint32_t value = 0;
  std::int32_t as_int() const { return static_cast<std::int32_t>(value); }
  bool operator==(const ValueRecord&) const = default;
};

// Records of one point or size: SETWINDOWORGEX, SETWINDOWEXTEX, SETVIEWPORTORGEX,
// SETVIEWPORTEXTEX, SETBRUSHORGEX, MOVETOEX, LINETO, OFFSETCLIPRGN.
struct PointRecord {
  std::uint32_t type = 0;
  PointL point;
  bool operator==(const PointRecord&) const = default;
};

// SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX.
struct ScaleExtRecord {
  std::uint32_t type = 0;
  std::int32_t x_num = 1, x_denom = 1, y_num = 1, y_denom = 1;
  bool operator==(const ScaleExtRecord&) const = default;
};

// SETWORLDTRANSFORM (mode unused) and MODIFYWORLDTRANSFORM.
struct TransformRecord {
  std::uint32_t type = 0;
  XForm xform;
  std::uint32_t mode = 0;
  bool operator==(const TransformRecord&) const = default;
};

// Records of one rectangle: INTERSECTCLIPRECT, EXCLUDECLIPRECT, RECTANGLE, ELLIPSE,
// FILLPATH, STROKEPATH, STROKEANDFILLPATH (their bounds).
struct RectRecord {
  std::uint32_t type = 0;
  RectL rect;
  bool operator==(const RectRecord&) const = default;
};

struct RoundRectRecord {
  RectL box;
  SizeL corner;
  bool operator==(const RoundRectRecord&) const = default;
};

// ARC, ARCTO, CHORD, PIE.
struct ArcRecord {
  std::uint32_t type = 0;
  RectL box;
  PointL start, end;
  bool operator==(const ArcRecord&) const = default;
};

struct AngleArcRecord {
  PointL center;
  std::uint32_t radius = 0;
  float start_angle = 0, sweep_angle = 0;
  bool operator==(const AngleArcRecord&) const = default;
};

// POLYLINE, POLYGON, POLYBEZIER, POLYBEZIERTO, POLYLINETO and their 16-bit forms
// (points are widened to 32 bits; the type tells the stored width).
struct PolyRecord {
  std::uint32_t type = 0;
  RectL bounds;
  std::vector<PointL> points;
  bool operator==(const PolyRecord&) const = default;
};

// POLYPOLYLINE, POLYPOLYGON and their 16-bit forms.
struct PolyPolyRecord {
  std::uint32_t type = 0;
  RectL bounds;
  std::vector<std::uint32_t> counts;
  std::vector<PointL> points;
  bool operator==(const PolyPolyRecord&) const = default;
};

// POLYDRAW, POLYDRAW16.
struct PolyDrawRecord {
  std::uint32_t type = 0;
  RectL bounds;
  std::vector<PointL> points;
  std::vector<std::uint8_t> kinds;  // PT_MOVETO, PT_LINETO, PT_BEZIERTO | PT_CLOSEFIGURE
  bool operator==(const PolyDrawRecord&) const = default;
};

struct SetPixelRecord {
  PointL point;
  ColorRef color = 0;
  bool operator==(const SetPixelRecord&) const = default;
};

struct FloodFillRecord {
  PointL start;
  ColorRef color = 0;
  std::uint32_t mode = 0;
  bool operator==(const FloodFillRecord&) const = default;
};

struct ColorAdjustmentRecord {
  ColorAdjustment adjustment;
  bool operator==(const ColorAdjustmentRecord&) const = default;
};

struct CreatePenRecord {
  std::uint32_t handle = 0;
  LogPen pen;
  bool operator==(const CreatePenRecord&) const = default;
};

struct ExtCreatePenRecord {
  std::uint32_t handle = 0;
  std::uint32_t style = 0, width = 0, brush_style = 0;
  ColorRef color = 0;
  std::uint32_t hatch = 0;
  std::vector<std::uint32_t> style_entries;
  Dib pattern;
  bool operator==(const ExtCreatePenRecord&) const = default;
};

struct CreateBrushRecord {
  std::uint32_t handle = 0;
  LogBrush brush;
  bool operator==(const CreateBrushRecord&) const = default;
};

// CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT.
struct CreateDibBrushRecord {
  std::uint32_t type = 0;
  std::uint32_t handle = 0, usage = 0;
  Dib dib;
  bool operator==(const CreateDibBrushRecord&) const = default;
};

struct CreateFontRecord {
  std::uint32_t handle = 0;
  LogFontW font;
  std::vector<std::uint8_t> extra;  // the bytes after LOGFONTW (full name, style, script …)
  bool operator==(const CreateFontRecord&) const = default;
};

struct CreatePaletteRecord {
  std::uint32_t handle = 0;
  std::uint16_t version = 0x300;
  std::vector<PaletteEntry> entries;
  bool operator==(const CreatePaletteRecord&) const = default;
};

struct SetPaletteEntriesRecord {
  std::uint32_t handle = 0, start = 0;
  std::vector<PaletteEntry> entries;
  bool operator==(const SetPaletteEntriesRecord&) const = default;
};

struct ResizePaletteRecord {
  std::uint32_t handle = 0, entries = 0;
  bool operator==(const ResizePaletteRecord&) const = default;
};

struct ExtSelectClipRgnRecord {
  std::uint32_t mode = RGN_COPY;
  std::optional<Region> region;  // absent: the clip is reset (RGN_COPY with no data)
  bool operator==(const ExtSelectClipRgnRecord&) const = default;
};

// FILLRGN (brush), FRAMERGN (brush, size), INVERTRGN, PAINTRGN.
struct RegionRecord {
  std::uint32_t type = 0;
  RectL bounds;
  std::uint32_t brush = 0;
  SizeL frame_size;
  Region region;
  bool operator==(const RegionRecord&) const = default;
};

struct GradientFillRecord {
  RectL bounds;
  std::uint32_t mode = 0;  // GRADIENT_FILL_RECT_H 0, _V 1, TRIANGLE 2
  std::vector<TriVertex> vertices;
  std::vector<std::uint32_t> indices;  // 2 per rectangle or 3 per triangle
  bool operator==(const GradientFillRecord&) const = default;
};

// One string of EXTTEXTOUTA/W or POLYTEXTOUTA/W (EmrText).
struct TextRun {
  PointL reference;
  std::uint32_t options = 0;
  RectL rect;                   // absent from the file when ETO_NO_RECT is set
  std::u16string text;          // wide records: UTF-16 units (glyph ids with ETO_GLYPH_INDEX)
  std::string ansi;             // ANSI records: the bytes
  std::vector<std::int32_t> dx; // one per character, two (dx, dy) with ETO_PDY; may be empty
  std::size_t chars() const { return text.empty() ? ansi.size() : text.size(); }
  bool operator==(const TextRun&) const = default;
};

// EXTTEXTOUTA, EXTTEXTOUTW.
struct TextOutRecord {
  std::uint32_t type = EMR_EXTTEXTOUTW;
  RectL bounds;
  std::uint32_t graphics_mode = GM_COMPATIBLE;
  float ex_scale = 0, ey_scale = 0;
  TextRun run;
  bool operator==(const TextOutRecord&) const = default;
};

// POLYTEXTOUTA, POLYTEXTOUTW.
struct PolyTextOutRecord {
  std::uint32_t type = EMR_POLYTEXTOUTW;
  RectL bounds;
  std::uint32_t graphics_mode = GM_COMPATIBLE;
  float ex_scale = 0, ey_scale = 0;
  std::vector<TextRun> runs;
  bool operator==(const PolyTextOutRecord&) const = default;
};

struct SmallTextOutRecord {
  PointL reference;
  std::uint32_t options = 0;  // ETO_SMALL_CHARS: 8-bit characters; ETO_NO_RECT: no bounds
  std::uint32_t graphics_mode = GM_COMPATIBLE;
  float ex_scale = 0, ey_scale = 0;
  RectL bounds;
  std::u16string text;  // 8-bit characters are widened unit by unit
  bool operator==(const SmallTextOutRecord&) const = default;
};

// BITBLT, STRETCHBLT, ALPHABLEND (rop = BLENDFUNCTION), TRANSPARENTBLT (rop = colour).
// BITBLT stores no source extent: cx_src/cy_src are 0 for it.
struct BltRecord {
  std::uint32_t type = EMR_BITBLT;
  RectL bounds;
  std::int32_t x_dest = 0, y_dest = 0, cx_dest = 0, cy_dest = 0;
  std::uint32_t rop = 0;
  std::int32_t x_src = 0, y_src = 0, cx_src = 0, cy_src = 0;
  XForm xform_src;
  ColorRef bk_color_src = 0;
  std::uint32_t usage_src = 0;
  Dib src;  // empty for pattern-only operations
  bool operator==(const BltRecord&) const = default;
};

struct MaskBltRecord {
  RectL bounds;
  std::int32_t x_dest = 0, y_dest = 0, cx_dest = 0, cy_dest = 0;
  std::uint32_t rop = 0;
  std::int32_t x_src = 0, y_src = 0;
  XForm xform_src;
  ColorRef bk_color_src = 0;
  std::uint32_t usage_src = 0;
  Dib src;
  std::int32_t x_mask = 0, y_mask = 0;
  std::uint32_t usage_mask = 0;
  Dib mask;
  bool operator==(const MaskBltRecord&) const = default;
};

struct PlgBltRecord {
  RectL bounds;
  PointL dest[3];
  std::int32_t x_src = 0, y_src = 0, cx_src = 0, cy_src = 0;
  XForm xform_src;
  ColorRef bk_color_src = 0;
  std::uint32_t usage_src = 0;
  Dib src;
  std::int32_t x_mask = 0, y_mask = 0;
  std::uint32_t usage_mask = 0;
  Dib mask;
  bool operator==(const PlgBltRecord&) const = default;
};

struct SetDibitsRecord {  // EMR_SETDIBITSTODEVICE
  RectL bounds;
  std::int32_t x_dest = 0, y_dest = 0, x_src = 0, y_src = 0, cx_src = 0, cy_src = 0;
  std::uint32_t usage = 0, start_scan = 0, scans = 0;
  Dib dib;
  bool operator==(const SetDibitsRecord&) const = default;
};

struct StretchDibitsRecord {
  RectL bounds;
  std::int32_t x_dest = 0, y_dest = 0, x_src = 0, y_src = 0, cx_src = 0, cy_src = 0;
  std::uint32_t usage = DIB_RGB_COLORS, rop = SRCCOPY;
  std::int32_t cx_dest = 0, cy_dest = 0;
  Dib dib;
  bool operator==(const StretchDibitsRecord&) const = default;
};

// Any other record: the bytes after type and size.
struct GenericRecord {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const GenericRecord&) const = default;
};

using Record = std::variant<
    GenericRecord, HeaderRecord, EofRecord, CommentRecord, NoArgRecord, ValueRecord,
    PointRecord, ScaleExtRecord, TransformRecord, RectRecord, RoundRectRecord, ArcRecord,
    AngleArcRecord, PolyRecord, PolyPolyRecord, PolyDrawRecord, SetPixelRecord,
    FloodFillRecord, ColorAdjustmentRecord, CreatePenRecord, ExtCreatePenRecord,
    CreateBrushRecord, CreateDibBrushRecord, CreateFontRecord, CreatePaletteRecord,
    SetPaletteEntriesRecord, ResizePaletteRecord, ExtSelectClipRgnRecord, RegionRecord,
    GradientFillRecord, TextOutRecord, PolyTextOutRecord, SmallTextOutRecord, BltRecord,
    MaskBltRecord, PlgBltRecord, SetDibitsRecord, StretchDibitsRecord>;

// The type number of a record.
std::uint32_t record_type(const Record& r);

// "EMR_POLYLINE16"; "EMR_UNKNOWN_<n>" for numbers outside the format.
std::string record_name(std::uint32_t type);

// A record whose contents do not fit its size (counts, offsets, lengths):
// damaged input.
class RecordError : public DamagedInput {
 public:
  using DamagedInput::DamagedInput;
};

// Decodes one record from its bytes (type and size included, size = bytes.size()).
// Throws RecordError when a field, count or offset leaves the record.
Record decode_record(std::span<const std::uint8_t> bytes);

// Serializes a record: 8-byte header, fields, variable parts, padded to 4 bytes.
std::vector<std::uint8_t> encode_record(const Record& r);
void append_record(std::vector<std::uint8_t>& out, const Record& r);

// The main fields of a record as "key=value" pairs separated by spaces.
std::string describe_record(const Record& r);

}  // namespace qp::platform::emf

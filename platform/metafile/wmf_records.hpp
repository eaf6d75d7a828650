#pragma once
// The typed records of a Windows metafile. Records of the same shape share
// one struct that carries its function (a PointRecord is a META_MOVETO, a
// META_LINETO or one of the window/viewport origin and extent records …).
// Every other record stays a GenericRecord: its function and parameter bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/metafile/wmf_types.hpp"

namespace qp::platform::wmf {

struct PointS {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const PointS&, const PointS&) = default;
};

struct RectS {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  friend bool operator==(const RectS&, const RectS&) = default;
};

struct ColorRef {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t reserved = 0;
  friend bool operator==(const ColorRef&, const ColorRef&) = default;
};

// SETWINDOWORG/EXT, SETVIEWPORTORG/EXT, MOVETO, LINETO.
struct PointRecord {
  Function function = Function::MoveTo;
  PointS point;
  friend bool operator==(const PointRecord&, const PointRecord&) = default;
};

// SETMAPMODE, SETBKMODE, SETTEXTALIGN, SETPOLYFILLMODE, SETROP2, SETSTRETCHBLTMODE.
struct ModeRecord {
  Function function = Function::SetMapMode;
  std::uint16_t mode = 0;
  friend bool operator==(const ModeRecord&, const ModeRecord&) = default;
};

// SETBKCOLOR, SETTEXTCOLOR.
struct ColorRecord {
  Function function = Function::SetTextColor;
  ColorRef color;
  friend bool operator==(const ColorRecord&, const ColorRecord&) = default;
};

// RECTANGLE, ELLIPSE, INTERSECTCLIPRECT, EXCLUDECLIPRECT.
struct RectRecord {
  Function function = Function::Rectangle;
  RectS rect;
  friend bool operator==(const RectRecord&, const RectRecord&) = default;
};

struct RoundRect {
  RectS rect;
  std::int16_t width = 0;   // of the corner ellipse
  std::int16_t height = 0;
  friend bool operator==(const RoundRect&, const RoundRect&) = default;
};

// ARC, PIE, CHORD.
struct ArcRecord {
  Function function = Function::Arc;
  RectS rect;
  PointS start;
  PointS end;
  friend bool operator==(const ArcRecord&, const ArcRecord&) = default;
};

// POLYGON, POLYLINE.
struct PolyRecord {
  Function function = Function::Polygon;
  std::vector<PointS> points;
  friend bool operator==(const PolyRecord&, const PolyRecord&) = default;
};

struct PolyPolygon {
  std::vector<std::vector<PointS>> polygons;
  friend bool operator==(const PolyPolygon&, const PolyPolygon&) = default;
};

// The text of TEXTOUT and EXTTEXTOUT is kept as the file's ANSI bytes.
struct TextOut {
  PointS start;
  std::string text;
  friend bool operator==(const TextOut&, const TextOut&) = default;
};

struct ExtTextOut {
  PointS start;
  std::uint16_t options = 0;
  std::optional<RectS> rect;      // present with ETO_OPAQUE or ETO_CLIPPED
  std::string text;
  std::vector<std::int16_t> dx;   // empty, or one distance per character
  friend bool operator==(const ExtTextOut&, const ExtTextOut&) = default;
};

struct CreatePen {
  std::uint16_t style = 0;
  PointS width;                   // only x is used
  ColorRef color;
  friend bool operator==(const CreatePen&, const CreatePen&) = default;
};

struct CreateBrush {
  std::uint16_t style = 0;
  ColorRef color;
  std::uint16_t hatch = 0;
  friend bool operator==(const CreateBrush&, const CreateBrush&) = default;
};

struct LogFont {
  std::int16_t height = 0;
  std::int16_t width = 0;
  std::int16_t escapement = 0;
  std::int16_t orientation = 0;
  std::int16_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strike_out = 0;
  std::uint8_t charset = 0;
  std::uint8_t out_precision = 0;
  std::uint8_t clip_precision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitch_and_family = 0;
  std::string face_name;          // ANSI bytes up to the terminating zero, at most 31
  friend bool operator==(const LogFont&, const LogFont&) = default;
};

struct CreateFont {
  LogFont font;
  friend bool operator==(const CreateFont&, const CreateFont&) = default;
};

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

struct CreatePalette {
  std::uint16_t start = 0x0300;
  std::vector<PaletteEntry> entries;
  friend bool operator==(const CreatePalette&, const CreatePalette&) = default;
};

// SELECTOBJECT, DELETEOBJECT, SELECTPALETTE, SELECTCLIPREGION.
struct ObjectRecord {
  Function function = Function::SelectObject;
  std::uint16_t index = 0;
  friend bool operator==(const ObjectRecord&, const ObjectRecord&) = default;
};

struct SaveDC {
  friend bool operator==(const SaveDC&, const SaveDC&) = default;
};

struct RestoreDC {
  std::int16_t saved = -1;        // negative: relative to the current state
  friend bool operator==(const RestoreDC&, const RestoreDC&) = default;
};

// A DIB is kept as its bytes (BITMAPINFOHEADER, colour table and pixels).
// An empty dib is the record's form without a bitmap.
struct DibStretchBlt {
  std::uint32_t rop = 0;
  std::int16_t src_height = 0, src_width = 0, y_src = 0, x_src = 0;
  std::int16_t dest_height = 0, dest_width = 0, y_dest = 0, x_dest = 0;
  std::vector<std::uint8_t> dib;
  friend bool operator==(const DibStretchBlt&, const DibStretchBlt&) = default;
};

struct DibBitBlt {
  std::uint32_t rop = 0;
  std::int16_t y_src = 0, x_src = 0, height = 0, width = 0, y_dest = 0, x_dest = 0;
  std::vector<std::uint8_t> dib;
  friend bool operator==(const DibBitBlt&, const DibBitBlt&) = default;
};

struct StretchDib {
  std::uint32_t rop = 0;
  std::uint16_t color_usage = 0;
  std::int16_t src_height = 0, src_width = 0, y_src = 0, x_src = 0;
  std::int16_t dest_height = 0, dest_width = 0, y_dest = 0, x_dest = 0;
  std::vector<std::uint8_t> dib;
  friend bool operator==(const StretchDib&, const StretchDib&) = default;
};

struct DibCreatePatternBrush {
  std::uint16_t style = 0;
  std::uint16_t color_usage = 0;
  std::vector<std::uint8_t> bitmap;
  friend bool operator==(const DibCreatePatternBrush&, const DibCreatePatternBrush&) = default;
};

struct Escape {
  std::uint16_t escape = 0;       // the escape function number
  std::vector<std::uint8_t> data;
  friend bool operator==(const Escape&, const Escape&) = default;
};

struct SetPixel {
  PointS point;
  ColorRef color;
  friend bool operator==(const SetPixel&, const SetPixel&) = default;
};

// Any other record, and META_EOF: the function and the parameter bytes.
struct GenericRecord {
  std::uint16_t function = 0;
  std::vector<std::uint8_t> params;
  friend bool operator==(const GenericRecord&, const GenericRecord&) = default;
};

using Body = std::variant<GenericRecord, PointRecord, ModeRecord, ColorRecord, RectRecord,
                          RoundRect, ArcRecord, PolyRecord, PolyPolygon, TextOut, ExtTextOut,
                          CreatePen, CreateBrush, CreateFont, CreatePalette, ObjectRecord,
                          SaveDC, RestoreDC, DibStretchBlt, DibBitBlt, StretchDib,
                          DibCreatePatternBrush, Escape, SetPixel>;

// The function number a typed record is written with.
std::uint16_t function_of(const Body& body);

}  // namespace qp::platform::wmf

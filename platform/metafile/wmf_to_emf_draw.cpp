// WMF device-context state and shape records → their EMF counterparts.
#include <algorithm>
#include <cstdint>

#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_to_emf_convert.hpp"

namespace qp::platform::wmf::detail {

namespace {

// The coordinates come from 16-bit WMF points, so widening them loses nothing and the values still
// fit the 16-bit poly record types that draw() emits.
std::vector<emf::PointL> points(const std::vector<PointS>& in) {
  std::vector<emf::PointL> out;
  out.reserve(in.size());
  for (auto p : in) out.push_back(point(p));
  return out;
}

// Sums and products of record values can leave 32 bits after many records.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Gives the EMF type for the body kinds that several functions share, such as points, modes and
// rectangles. A function without a case gives 0, so a new one that reaches a shared branch of
// draw() needs its entry here.
std::uint32_t emf_type(Function f) {
  switch (f) {
    case Function::SetWindowOrg: return emf::EMR_SETWINDOWORGEX;
    case Function::SetWindowExt: return emf::EMR_SETWINDOWEXTEX;
    case Function::SetViewportOrg: return emf::EMR_SETVIEWPORTORGEX;
    case Function::SetViewportExt: return emf::EMR_SETVIEWPORTEXTEX;
    case Function::MoveTo: return emf::EMR_MOVETOEX;
    case Function::LineTo: return emf::EMR_LINETO;
    case Function::SetMapMode: return emf::EMR_SETMAPMODE;
    case Function::SetBkMode: return emf::EMR_SETBKMODE;
    case Function::SetTextAlign: return emf::EMR_SETTEXTALIGN;
    case Function::SetPolyFillMode: return emf::EMR_SETPOLYFILLMODE;
    case Function::SetRop2: return emf::EMR_SETROP2;
    case Function::SetStretchBltMode: return emf::EMR_SETSTRETCHBLTMODE;
    case Function::SetBkColor: return emf::EMR_SETBKCOLOR;
    case Function::SetTextColor: return emf::EMR_SETTEXTCOLOR;
    case Function::Rectangle: return emf::EMR_RECTANGLE;
    case Function::Ellipse: return emf::EMR_ELLIPSE;
    case Function::IntersectClipRect: return emf::EMR_INTERSECTCLIPRECT;
    case Function::ExcludeClipRect: return emf::EMR_EXCLUDECLIPRECT;
    case Function::Arc: return emf::EMR_ARC;
    case Function::Chord: return emf::EMR_CHORD;
    case Function::Pie: return emf::EMR_PIE;
    case Function::Polygon: return emf::EMR_POLYGON16;
    case Function::Polyline: return emf::EMR_POLYLINE16;
    default: return 0;
  }
}

}  // namespace

// Dispatches on the type of the record body and emits the EMF counterpart. Where a record changes
// the mapping, dc_.map is updated too, because the bounds of later shapes are computed from it.
// Empty shapes count as converted although nothing is emitted.
bool Converter::draw(const Record& rec) {
  Mapping& map = dc_.map;
  // The last else takes the body types that have no branch here, so a new alternative in the
  // variant compiles without a warning and is reported as not converted.
  return std::visit(
      [&](const auto& b) -> bool {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, PointRecord>) {
          const emf::PointL p = point(b.point);
          switch (b.function) {
            case Function::SetWindowOrg: map.window_org = p; break;
            case Function::SetWindowExt: map.window_ext = p; break;
            case Function::SetViewportOrg: map.viewport_org = p; break;
            case Function::SetViewportExt: map.viewport_ext = p; break;
            default: break;
          }
          emit(emf::PointRecord{emf_type(b.function), p});
          return true;
        } else if constexpr (std::is_same_v<T, ModeRecord>) {
          // The mapping mode is the only mode that later conversions read back; the others just
          // pass through to the EMF.
          if (b.function == Function::SetMapMode) map.mode = b.mode;
          emit(emf::ValueRecord{emf_type(b.function), b.mode});
          return true;
        } else if constexpr (std::is_same_v<T, ColorRecord>) {
          emit(emf::ValueRecord{emf_type(b.function), color(b.color)});
          return true;
        } else if constexpr (std::is_same_v<T, RectRecord>) {
          emit(emf::RectRecord{emf_type(b.function), rect(b.rect)});
          return true;
        } else if constexpr (std::is_same_v<T, RoundRect>) {
          emit(emf::RoundRectRecord{rect(b.rect), {b.width, b.height}});
          return true;
        } else if constexpr (std::is_same_v<T, ArcRecord>) {
          emit(emf::ArcRecord{emf_type(b.function), rect(b.rect), point(b.start), point(b.end)});
          return true;
        } else if constexpr (std::is_same_v<T, PolyRecord>) {
          // Without points there is no bounding box to compute, so the record is dropped.
          if (b.points.empty()) return true;
          std::vector<emf::PointL> pts = points(b.points);
          emit(emf::PolyRecord{emf_type(b.function), bounds(pts), pts});
          return true;
        } else if constexpr (std::is_same_v<T, PolyPolygon>) {
          // EMF keeps one flat point list plus a count for each polygon. Polygons of 4, 0 and 3
          // points become counts {4, 3} and 7 points; the empty one is left out of both lists, so
          // counts and points stay in step.
          emf::PolyPolyRecord out{emf::EMR_POLYPOLYGON16, {}, {}, {}};
          for (const auto& poly : b.polygons) {
            if (poly.empty()) continue;
            out.counts.push_back(static_cast<std::uint32_t>(poly.size()));
            for (auto p : poly) out.points.push_back(point(p));
          }
          if (out.counts.empty()) return true;
          out.bounds = bounds(out.points);
          emit(out);
          return true;
        } else if constexpr (std::is_same_v<T, SaveDC>) {
          emit(emf::NoArgRecord{emf::EMR_SAVEDC});
          // A copy of the tracked state goes on the stack for each SAVEDC emitted, so that
          // RESTOREDC can bring back the mapping, charset, brush and character spacing.
          saved_.push_back(dc_);
          return true;
        } else if constexpr (std::is_same_v<T, RestoreDC>) {
          emit(emf::ValueRecord{emf::EMR_RESTOREDC, static_cast<std::uint32_t>(std::int32_t{b.saved})});
          const auto n = static_cast<std::int64_t>(b.saved), count = static_cast<std::int64_t>(saved_.size());
          // A negative number counts back from the latest save, a positive one names a save
          // counted from 1. With three states saved, -1 gives index 2, -3 gives index 0 and 1 also
          // gives index 0.
          const std::int64_t index = n < 0 ? count + n : n - 1;  // of the state restored
          // Zero or a number outside the stack leaves the tracked state as it is.
          if (n != 0 && index >= 0 && index < count) {
            dc_ = saved_[static_cast<std::size_t>(index)];
            // The restored state leaves the stack together with those saved after it. With three
            // saved and -2, index 1 is restored and one state remains.
            saved_.resize(static_cast<std::size_t>(index));
          }
          return true;
        } else if constexpr (std::is_same_v<T, SetPixel>) {
          emit(emf::SetPixelRecord{point(b.point), color(b.color)});
          return true;
        } else if constexpr (std::is_same_v<T, GenericRecord>) {
          // These functions arrive as raw parameter bytes, stored with the last GDI argument
          // first, so y is read before x. Values count only once r.ok() confirms that the bytes
          // sufficed.
          ByteReader r(b.params);
          switch (static_cast<Function>(b.function)) {
            case Function::SetTextCharExtra:
              dc_.char_extra = r.i16();  // EMF has no record for it: text advances carry it
              return r.ok();
            case Function::SetMapperFlags: {
              const std::uint32_t flags = r.u32();
              if (!r.ok()) return false;
              emit(emf::ValueRecord{emf::EMR_SETMAPPERFLAGS, flags});
              return true;
            }
            case Function::SetLayout: {
              const std::uint32_t layout = r.u16();
              if (!r.ok()) return false;
              // The 16-bit layout is widened to the 32-bit little-endian value of the EMF record:
              // 0x0001 becomes the bytes 1, 0, 0, 0.
              emit(emf::GenericRecord{emf::EMR_SETLAYOUT, {static_cast<std::uint8_t>(layout),
                                                             static_cast<std::uint8_t>(layout >> 8), 0, 0}});
              return true;
            }
            case Function::OffsetWindowOrg:
            case Function::OffsetViewportOrg: {
              // Declarators are initialised from left to right, which fixes the read order. The
              // same calls as function arguments would have no guaranteed order.
              const std::int16_t y = r.i16(), x = r.i16();
              if (!r.ok()) return false;
              const bool window = static_cast<Function>(b.function) == Function::OffsetWindowOrg;
              emf::PointL& org = window ? map.window_org : map.viewport_org;
              // EMF has no record that offsets an origin, so the new absolute origin is computed
              // and emitted. An origin of (100, 50) moved by x = -20, y = 10 becomes (80, 60).
              org = {saturate(std::int64_t{org.x} + x), saturate(std::int64_t{org.y} + y)};
              emit(emf::PointRecord{window ? emf::EMR_SETWINDOWORGEX : emf::EMR_SETVIEWPORTORGEX, org});
              return true;
            }
            case Function::ScaleWindowExt:
            case Function::ScaleViewportExt: {
              const std::int16_t y_den = r.i16(), y_num = r.i16(), x_den = r.i16(), x_num = r.i16();
              // Both denominators are divisors below, so a zero is refused before the tracked
              // extent changes or anything is emitted.
              if (!r.ok() || x_den == 0 || y_den == 0) return false;
              const bool window = static_cast<Function>(b.function) == Function::ScaleWindowExt;
              emf::SizeL& ext = window ? map.window_ext : map.viewport_ext;
              // Multiplying in 64 bits before dividing keeps precision and cannot overflow; the
              // quotient is cut towards zero. An extent of 100 scaled by 1/3 becomes 33.
              ext = {saturate(std::int64_t{ext.x} * x_num / x_den), saturate(std::int64_t{ext.y} * y_num / y_den)};
              // Unlike the offsets, the factors themselves are emitted and playback does the
              // scaling; the extent computed above only serves the tracked mapping. The record
              // wants numerator before denominator and x before y, the reverse of the order read.
              emit(emf::ScaleExtRecord{window ? emf::EMR_SCALEWINDOWEXTEX : emf::EMR_SCALEVIEWPORTEXTEX,
                                       x_num, x_den, y_num, y_den});
              return true;
            }
            case Function::OffsetClipRgn: {
              const std::int16_t y = r.i16(), x = r.i16();
              if (!r.ok()) return false;
              emit(emf::PointRecord{emf::EMR_OFFSETCLIPRGN, {x, y}});
              return true;
            }
            case Function::FloodFill:
            case Function::ExtFloodFill: {
              const bool ext = static_cast<Function>(b.function) == Function::ExtFloodFill;
              // Only the extended form starts with a mode word. It has to be consumed before the
              // colour, or every later field would be read two bytes too early.
              const std::uint32_t mode = ext ? r.u16() : 0;  // FLOODFILLBORDER
              const std::uint8_t red = r.u8(), green = r.u8(), blue = r.u8();
              r.skip(1);
              const std::int16_t y = r.i16(), x = r.i16();
              if (!r.ok()) return false;
              emit(emf::FloodFillRecord{{x, y}, color({red, green, blue, 0}), mode});
              return true;
            }
            default:
              return false;
          }
        } else {
          return false;
        }
      },
      rec.body);
}

}  // namespace qp::platform::wmf::detail

// WMF objects → EMF objects. A WMF object in table slot i becomes the EMF
// object with handle i + 1 (EMF handle 0 is the metafile itself). Regions
// have no EMF object: selecting one sets the clip region.
#include <algorithm>

#include "platform/codepage/charsets.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_region.hpp"
#include "platform/metafile/wmf_to_emf_convert.hpp"

namespace qp::platform::wmf::detail {

namespace {

// Decodes the face name with the code page of the font's charset. If that conversion throws a
// PlatformError, the bytes are decoded as Windows-1252 instead, so that an unusual charset does
// not stop the conversion.
std::u16string face_name(const std::string& ansi, std::uint8_t charset) {
  try {
    return codepage::to_utf16(ansi, codepage::charset_to_code_page(charset));
  } catch (const PlatformError&) {
    return codepage::to_utf16(ansi, 1252);
  }
}

// A WMF region object in logical units; the bounding box alone when the
// scans do not parse.
WmfObject parse_region(std::span<const std::uint8_t> params) {
  WmfObject obj;
  // The kind is set before decoding, so the slot counts as a region even when decode_region
  // returns nothing.
  obj.kind = ObjectKind::Region;
  const auto region = decode_region(params);
  if (!region) return obj;
  obj.region_bounds = rect(region->bounds);
  for (const auto& r : region->rects) obj.region_rects.push_back(rect(r));
  return obj;
}

// A stand-in for a pattern brush whose bitmap cannot be carried over.
emf::LogBrush pattern_stand_in() { return {emf::BS_SOLID, 0x808080, 0}; }

// True only when the header parses and says 1 bit per pixel; a header that does not parse counts
// as not monochrome.
bool is_monochrome(const emf::Dib& dib) {
  emf::DibHeader h;
  return emf::parse_dib_header(dib, h) && h.bit_count == 1;
}

}  // namespace

// Stores the object in the slot given by the record, which must have an object_index. The table
// grows as needed, with new slots Free, and whatever the slot held before is replaced. max_handle_
// follows the highest slot used, also for regions and unusable objects, which have no EMF object:
// slot 4 raises it to at least 5.
void Converter::take_slot(const Record& rec, WmfObject obj) {
  const std::uint16_t slot = *rec.object_index;
  if (slot >= objects_.size()) objects_.resize(std::size_t{slot} + 1);
  objects_[slot] = std::move(obj);
  max_handle_ = std::max<std::uint32_t>(max_handle_, std::uint32_t{slot} + 1);
}

// The region in the slot becomes the clip region; anything else resets the clip.
void Converter::select_clip(std::optional<std::uint16_t> slot) {
  // A missing slot, an index past the table and an object of another kind all take the path that
  // resets the clip.
  if (slot && *slot < objects_.size() && objects_[*slot].kind == ObjectKind::Region) {
    const WmfObject& obj = objects_[*slot];
    emf::Region region;
    // The table keeps region rectangles in logical units. They are converted here, at selection,
    // so the mapping in force at this moment decides the clip and later mapping changes do not
    // move it.
    region.bounds = bounds(obj.region_bounds);
    for (const auto& r : obj.region_rects) region.rects.push_back(bounds(r));
    emit(emf::ExtSelectClipRgnRecord{emf::RGN_COPY, std::move(region)});
  } else {
    emit(emf::ExtSelectClipRgnRecord{emf::RGN_COPY, std::nullopt});
  }
}

// Gives a handle only when the slot holds an object of the wanted kind, so a record that names a
// wrong or freed slot cannot refer to an unrelated EMF object.
std::optional<std::uint32_t> Converter::handle_of(std::uint16_t slot, ObjectKind kind) const {
  if (slot >= objects_.size() || objects_[slot].kind != kind) return std::nullopt;
  return std::uint32_t{slot} + 1;
}

// Handles creation first, for it shares the slot bookkeeping, then selection, deletion and region
// painting. Selections and deletions that name no usable object are dropped and still return true;
// region painting returns false when its region or brush cannot be found.
bool Converter::objects(const Record& rec) {
  const auto f = static_cast<Function>(rec.function);
  if (creates_object(rec.function)) {
    // A create record without a slot has nowhere to go in the table, so nothing is emitted for it.
    if (!rec.object_index) return true;
    const std::uint32_t handle = std::uint32_t{*rec.object_index} + 1;
    WmfObject obj;
    // The starting kind stays when no branch below can translate the record. The slot is taken all
    // the same, which keeps the numbering of later objects in line with the WMF table.
    obj.kind = ObjectKind::Unusable;
    if (const auto* p = std::get_if<CreatePen>(&rec.body)) {
      // Only the x part of the pen width is carried over; GDI ignores the y part.
      emit(emf::CreatePenRecord{handle, {p->style, p->width.x, color(p->color)}});
      obj.kind = ObjectKind::Pen;
    } else if (const auto* b = std::get_if<CreateBrush>(&rec.body)) {
      emit(emf::CreateBrushRecord{handle, {b->style, color(b->color), b->hatch}});
      obj.kind = ObjectKind::Brush;
    } else if (const auto* cf = std::get_if<CreateFont>(&rec.body)) {
      const LogFont& lf = cf->font;
      emf::LogFontW w;
      w.height = lf.height, w.width = lf.width, w.escapement = lf.escapement;
      w.orientation = lf.orientation, w.weight = lf.weight;
      w.italic = lf.italic, w.underline = lf.underline, w.strike_out = lf.strike_out;
      w.char_set = lf.charset, w.out_precision = lf.out_precision;
      w.clip_precision = lf.clip_precision, w.quality = lf.quality;
      w.pitch_and_family = lf.pitch_and_family;
      w.face_name = face_name(lf.face_name, lf.charset);
      // The face name field of a LOGFONTW holds 32 UTF-16 units including the terminating null,
      // which leaves 31 for the name.
      if (w.face_name.size() > 31) w.face_name.resize(31);
      emit(emf::CreateFontRecord{handle, w, {}});
      obj.kind = ObjectKind::Font;
      // Kept because text records hold ANSI bytes: selecting the font copies its charset to the DC
      // state, and text() picks the code page from it.
      obj.charset = lf.charset;
    } else if (const auto* cp = std::get_if<CreatePalette>(&rec.body)) {
      emf::CreatePaletteRecord pal{handle, cp->start, {}};
      for (const auto& e : cp->entries) pal.entries.push_back({e.red, e.green, e.blue, e.flags});
      emit(pal);
      obj.kind = ObjectKind::Palette;
    } else if (const auto* db = std::get_if<DibCreatePatternBrush>(&rec.body)) {
      // BS_PATTERN carries a device-dependent Bitmap16, the others a DIB.
      emf::Dib dib = db->style == emf::BS_PATTERN ? bitmap16_to_dib(db->bitmap)
                                                  : split_dib(db->bitmap, db->color_usage);
      // A converted Bitmap16 has its colours as RGB values, so the usage stored in the record
      // applies only to the DIB styles.
      const std::uint32_t usage = db->style == emf::BS_PATTERN ? emf::DIB_RGB_COLORS : db->color_usage;
      if (dib.empty())
        emit(emf::CreateBrushRecord{handle, pattern_stand_in()});
      else
        // A monochrome device bitmap paints with the text and background colours.
        emit(emf::CreateDibBrushRecord{db->style == emf::BS_PATTERN && is_monochrome(dib)
                                           ? emf::EMR_CREATEMONOBRUSH
                                           : emf::EMR_CREATEDIBPATTERNBRUSHPT,
                                       handle, usage, std::move(dib)});
      obj.kind = ObjectKind::Brush;
    } else if (f == Function::CreatePatternBrush && rec.problem.empty()) {
      // Bitmap16 header (10 bytes and a 4-byte bits pointer), 18 reserved bytes, the bits.
      const auto& params = std::get<GenericRecord>(rec.body).params;
      emf::Dib dib;
      if (params.size() > 32) {
        std::vector<std::uint8_t> bitmap(params.begin(), params.begin() + 10);
        // Joining the 10 header bytes to the bits drops the 22 bytes between them and yields the
        // contiguous layout that bitmap16_to_dib expects.
        bitmap.insert(bitmap.end(), params.begin() + 32, params.end());
        dib = bitmap16_to_dib(bitmap);
      }
      if (dib.empty())
        emit(emf::CreateBrushRecord{handle, pattern_stand_in()});
      else
        emit(emf::CreateDibBrushRecord{is_monochrome(dib) ? emf::EMR_CREATEMONOBRUSH
                                                          : emf::EMR_CREATEDIBPATTERNBRUSHPT,
                                       handle, emf::DIB_RGB_COLORS, std::move(dib)});
      obj.kind = ObjectKind::Brush;
    } else if (f == Function::CreateRegion && rec.problem.empty()) {
      obj = parse_region(std::get<GenericRecord>(rec.body).params);
    }
    // Reached from each branch, also when nothing was emitted, so regions and unusable objects
    // occupy their slots too.
    take_slot(rec, std::move(obj));
    return true;
  }

  // Null when the body is of another type; the cases below check it before using the index.
  const auto* o = std::get_if<ObjectRecord>(&rec.body);
  switch (f) {
    case Function::SelectObject: {
      if (!o || o->index >= objects_.size()) return true;
      const WmfObject& obj = objects_[o->index];
      const std::uint32_t handle = std::uint32_t{o->index} + 1;
      switch (obj.kind) {
        case ObjectKind::Region:
          select_clip(o->index);
          return true;
        case ObjectKind::Pen:
        case ObjectKind::Brush:
        case ObjectKind::Font:
          emit(emf::ValueRecord{emf::EMR_SELECTOBJECT, handle});
          // The DC state keeps what later records need from the selection: the charset for
          // decoding text and the brush handle for PaintRegion.
          if (obj.kind == ObjectKind::Font) dc_.charset = obj.charset;
          if (obj.kind == ObjectKind::Brush) dc_.brush = handle;
          return true;
        case ObjectKind::Palette:
          emit(emf::ValueRecord{emf::EMR_SELECTPALETTE, handle});
          return true;
        // Free and unusable slots have no EMF object to select, so the earlier selection stays in
        // force.
        default:
          return true;
      }
    }
    case Function::SelectPalette:
      if (o)
        if (auto h = handle_of(o->index, ObjectKind::Palette)) emit(emf::ValueRecord{emf::EMR_SELECTPALETTE, *h});
      return true;
    case Function::RealizePalette:
      emit(emf::NoArgRecord{emf::EMR_REALIZEPALETTE});
      return true;
    case Function::DeleteObject: {
      if (!o || o->index >= objects_.size()) return true;
      WmfObject& obj = objects_[o->index];
      const std::uint32_t handle = std::uint32_t{o->index} + 1;
      // Regions and unusable objects were never created in the EMF, so for them only the table
      // slot is freed.
      if (obj.kind == ObjectKind::Pen || obj.kind == ObjectKind::Brush ||
          obj.kind == ObjectKind::Font || obj.kind == ObjectKind::Palette)
        emit(emf::ValueRecord{emf::EMR_DELETEOBJECT, handle});
      // Forgets the brush so that a later PaintRegion does not name a deleted handle; it then
      // falls back to the stock white brush.
      if (dc_.brush == handle) dc_.brush.reset();
      obj = WmfObject{};
      return true;
    }
    case Function::SelectClipRegion:
      select_clip(o ? std::optional<std::uint16_t>(o->index) : std::nullopt);
      return true;
    case Function::FillRegion:
    case Function::FrameRegion:
    case Function::PaintRegion:
    case Function::InvertRegion: {
      if (!rec.problem.empty()) return false;
      ByteReader r(std::get<GenericRecord>(rec.body).params);
      const std::uint16_t region_slot = r.u16();
      if (!r.ok() || region_slot >= objects_.size() || objects_[region_slot].kind != ObjectKind::Region)
        return false;
      const WmfObject& obj = objects_[region_slot];
      emf::RegionRecord out;
      // PaintRegion shares the fill record with FillRegion; the two differ only in where the brush
      // comes from.
      out.type = f == Function::FrameRegion ? emf::EMR_FRAMERGN
                 : f == Function::InvertRegion ? emf::EMR_INVERTRGN
                                               : emf::EMR_FILLRGN;
      out.bounds = bounds(obj.region_bounds);
      out.region.bounds = out.bounds;
      for (const auto& rc : obj.region_rects) out.region.rects.push_back(bounds(rc));
      if (f == Function::FillRegion || f == Function::FrameRegion) {
        const std::uint16_t brush_slot = r.u16();
        // Fill and frame name their brush by table slot. Without a brush in that slot there is no
        // handle to write, so the record is reported as not converted before anything is emitted.
        auto h = handle_of(brush_slot, ObjectKind::Brush);
        if (!r.ok() || !h) return false;
        out.brush = *h;
        if (f == Function::FrameRegion) {
          const std::int16_t height = r.i16(), width = r.i16();
          out.frame_size = {width, height};
        }
      } else if (f == Function::PaintRegion) {
        // A new device context starts with the stock white brush, so that one stands in while no
        // brush is tracked.
        out.brush = dc_.brush.value_or(emf::WHITE_BRUSH);  // the DC's brush
      }
      emit(out);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp::platform::wmf::detail

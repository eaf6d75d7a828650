// Metafile processor: objects, device-context state and saved states.
#include <algorithm>
#include <cmath>
#include <variant>

#include "engine/twMetafileProcessor.hpp"

namespace qp {
namespace emf = platform::emf;

namespace {

// One component that is not finite or reaches 1e9 in size discards the whole matrix for a
// default-constructed one, so no partly valid transform reaches dc_.transform.
mfp::MfpXForm xform(const emf::XForm& x) {
  mfp::MfpXForm r{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) < 1e9; };
  if (!ok(r.m11) || !ok(r.m12) || !ok(r.m21) || !ok(r.m22) || !ok(r.dx) || !ok(r.dy)) return {};
  return r;
}

}  // namespace

// Looks the handle up among the stock objects or in objects_ and assigns the object to the dc_
// member of its type. An unknown handle leaves dc_ as it was.
void TtwMetafileProcessor::SelectObject(std::uint32_t index) {
  const mfp::MfpObject* obj = nullptr;
  // Declared outside the branch because obj points into it until the end of the method.
  std::optional<mfp::MfpObject> stock;
  if (index & emf::kStockFlag) {
    stock = mfp::stock_object(index);
    if (stock) obj = &*stock;
  } else {
    obj = objects_.get(index);
  }
  if (!obj) return Skip(emf::EMR_SELECTOBJECT);
  // dc_ receives a copy, so the selection does not depend on the table entry staying there.
  if (auto* p = std::get_if<mfp::MfpPen>(obj)) dc_.pen = *p;
  else if (auto* b = std::get_if<mfp::MfpBrush>(obj)) dc_.brush = *b;
  else if (auto* f = std::get_if<mfp::MfpFont>(obj)) dc_.font = *f;
  else if (auto* pal = std::get_if<mfp::MfpPalette>(obj)) dc_.palette = *pal;
}

// Restores a saved state and makes the page follow if the clip differs. When restore fails, the
// method returns before text_advance_ or the clip is touched.
void TtwMetafileProcessor::RestoreDC(std::int32_t n) {
  auto before = dc_.clip;
  if (!saved_.restore(n, dc_)) return Skip(emf::EMR_RESTOREDC);
  // The advance belongs to the position that was just replaced; keeping it would shift the next
  // text drawn at the current position.
  text_advance_ = 0;
  if (before != dc_.clip) {
    auto restored = dc_.clip;
    // SetClip does nothing when the new clip equals dc_.clip, so the old one is put back first.
    // Without this the restored clip would never be sent to the page.
    dc_.clip = before;
    SetClip(restored);
  }
}

// Applies state and object records to dc_, saved_ and objects_. True means the type belongs here,
// even if the values were refused and passed to Skip; false means it is not handled here.
bool TtwMetafileProcessor::HandleState(const Record& r, std::uint32_t type) {
  // A reference into dc_, so the mapping set below is saved and restored along with the rest of
  // the state.
  auto& t = dc_.transform;
  switch (type) {
    case emf::EMR_SETWINDOWEXTEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      if (!t.set_window_ext(p.x, p.y)) Skip(type);
      return true;
    }
    case emf::EMR_SETVIEWPORTEXTEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      if (!t.set_viewport_ext(p.x, p.y)) Skip(type);
      return true;
    }
    case emf::EMR_SETWINDOWORGEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      t.set_window_org(p.x, p.y);
      return true;
    }
    case emf::EMR_SETVIEWPORTORGEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      t.set_viewport_org(p.x, p.y);
      return true;
    }
    case emf::EMR_SCALEVIEWPORTEXTEX:
    case emf::EMR_SCALEWINDOWEXTEX: {
      const auto& s = std::get<emf::ScaleExtRecord>(r);
      bool ok = type == emf::EMR_SCALEWINDOWEXTEX
                    ? t.scale_window_ext(s.x_num, s.x_denom, s.y_num, s.y_denom)
                    : t.scale_viewport_ext(s.x_num, s.x_denom, s.y_num, s.y_denom);
      if (!ok) Skip(type);
      return true;
    }
    case emf::EMR_SETMAPMODE: t.set_map_mode(std::get<emf::ValueRecord>(r).value); return true;
    case emf::EMR_SETWORLDTRANSFORM: t.set_world(xform(std::get<emf::TransformRecord>(r).xform)); return true;
    case emf::EMR_MODIFYWORLDTRANSFORM: {
      const auto& m = std::get<emf::TransformRecord>(r);
      // Unlike EMR_SETWORLDTRANSFORM, this combines with the present matrix in the way the
      // recorded mode asks.
      t.modify_world(xform(m.xform), m.mode);
      return true;
    }
    case emf::EMR_SETBKMODE: dc_.bk_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETPOLYFILLMODE: dc_.fill_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETROP2: dc_.rop2 = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETSTRETCHBLTMODE: dc_.stretch_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETICMMODE: dc_.icm_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETARCDIRECTION: dc_.arc_direction = std::get<emf::ValueRecord>(r).value; return true;
    // Kept as raw flags; TextRun takes the alignment and TA_UPDATECP out of them.
    case emf::EMR_SETTEXTALIGN: dc_.text_align = std::get<emf::ValueRecord>(r).value; return true;
    // Only the three colour bytes are kept: 0x02AABBCC becomes 0xAABBCC. The background colour
    // below is treated the same way.
    case emf::EMR_SETTEXTCOLOR: dc_.text_color = std::get<emf::ValueRecord>(r).value & 0xFFFFFF; return true;
    case emf::EMR_SETBKCOLOR: dc_.bk_color = std::get<emf::ValueRecord>(r).value & 0xFFFFFF; return true;
    case emf::EMR_SETMITERLIMIT: {
      // Recorded as a 32-bit float by some writers and an integer by others.
      std::uint32_t v = std::get<emf::ValueRecord>(r).value;
      // Small values are taken as integers, so 8 gives 8.0. Bit patterns of ordinary floats lie
      // far above 0x10000 (1.0f is 0x3F800000), and those get the fixed 10.0.
      dc_.miter_limit = v < 0x10000 ? double(v) : 10.0;
      return true;
    }
    case emf::EMR_MOVETOEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      // Stored in logical units and mapped only when text is drawn, so a later change of transform
      // still affects it. The advance of earlier text no longer applies after a move.
      dc_.position = {double(p.x), double(p.y)};
      text_advance_ = 0;
      return true;
    }
    case emf::EMR_SAVEDC:
      // text_advance_ is not part of dc_ and so is not saved, which is why RestoreDC clears it.
      if (!saved_.save(dc_)) Skip(type);
      return true;
    // Read as signed, since a negative count means a state relative to the latest one: -1 is the
    // last saved.
    case emf::EMR_RESTOREDC: RestoreDC(std::get<emf::ValueRecord>(r).as_int()); return true;
    case emf::EMR_SELECTOBJECT: SelectObject(std::get<emf::ValueRecord>(r).value); return true;
    case emf::EMR_DELETEOBJECT:
      // Only the table entry goes; a pen, brush or font already selected stays in dc_ as a copy.
      if (!objects_.remove(std::get<emf::ValueRecord>(r).value)) Skip(type);
      return true;
    case emf::EMR_SELECTPALETTE: SelectObject(std::get<emf::ValueRecord>(r).value); return true;
    case emf::EMR_CREATEPEN: {
      const auto& p = std::get<emf::CreatePenRecord>(r);
      // Creating only files the object under its handle; drawing changes when SelectObject picks
      // it. A handle the table refuses is skipped, here and in the cases below.
      if (!objects_.put(p.handle, mfp::make_pen(p.pen))) Skip(type);
      return true;
    }
    case emf::EMR_EXTCREATEPEN: {
      const auto& p = std::get<emf::ExtCreatePenRecord>(r);
      if (!objects_.put(p.handle, mfp::make_ext_pen(p.style, p.width, p.brush_style, p.color))) Skip(type);
      return true;
    }
    case emf::EMR_CREATEBRUSHINDIRECT: {
      const auto& b = std::get<emf::CreateBrushRecord>(r);
      if (!objects_.put(b.handle, mfp::make_brush(b.brush))) Skip(type);
      return true;
    }
    case emf::EMR_CREATEMONOBRUSH:
    case emf::EMR_CREATEDIBPATTERNBRUSHPT: {
      const auto& b = std::get<emf::CreateDibBrushRecord>(r);
      // Both record types end up as an ordinary MfpBrush, so selecting them needs no special case.
      if (!objects_.put(b.handle, mfp::MfpBrush{BrushFromDib(b.dib)})) Skip(type);
      return true;
    }
    case emf::EMR_EXTCREATEFONTINDIRECTW: {
      const auto& f = std::get<emf::CreateFontRecord>(r);
      if (!objects_.put(f.handle, mfp::MfpFont{f.font})) Skip(type);
      return true;
    }
    case emf::EMR_CREATEPALETTE: {
      const auto& p = std::get<emf::CreatePaletteRecord>(r);
      // Only the version and the number of entries are kept, not the colours themselves.
      if (!objects_.put(p.handle, mfp::MfpPalette{p.version, static_cast<int>(p.entries.size())})) Skip(type);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp

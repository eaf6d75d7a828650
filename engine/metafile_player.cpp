// The playback core: enumeration, the state records, objects, clipping and
// the current position. The figures of drawing records are in
// metafile_player_shapes.cpp.
#include "engine/metafile_player.hpp"

#include <algorithm>
#include <cmath>

#include "engine/metafile_dib.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp::mfp {

namespace emf = platform::emf;

namespace {

// One bad number discards the whole matrix, not just that entry: a NaN, an infinity or a magnitude
// of 1e9 or more in any of the six fields yields a default MfpXForm. The magnitudes that get
// through stay small enough for later products to remain finite doubles.
MfpXForm xform(const emf::XForm& x) {
  MfpXForm r{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) < 1e9; };
  if (!ok(r.m11) || !ok(r.m12) || !ok(r.m21) || !ok(r.m22) || !ok(r.dx) || !ok(r.dy)) return {};
  return r;
}

// Upper bound on the rectangles of one clip region. keep_clip tests it before it reserves or
// converts anything, so a larger region fails its record while the clip is still unchanged.
constexpr std::size_t kMaxClipRects = 4096;

}  // namespace

// Adds records, not types. play() puts a record in one of the two maps at most, so nothing is
// counted twice; a failing sink.finish() adds one more under EMR_EOF.
std::size_t PlaybackResult::skipped() const {
  std::size_t n = 0;
  for (const auto& [type, count] : unsupported) n += count;
  for (const auto& [type, count] : failed) n += count;
  return n;
}

// Picks the finer physical size when the header is long enough to hold it and both values are
// positive: 320000 micrometres become 320.0 mm. Otherwise the whole millimetres stand. If a pixel
// count or size is still not positive, a default MfpDevice is returned, so no zero size from the
// file reaches the transform.
MfpDevice MetafilePlayer::device_of(const emf::HeaderRecord& header) {
  double mm_x = header.millimeters.x, mm_y = header.millimeters.y;
  if (header.size_of_fixed >= 108 && header.micrometers.x > 0 && header.micrometers.y > 0) {
    mm_x = header.micrometers.x / 1000.0;
    mm_y = header.micrometers.y / 1000.0;
  }
  if (header.device.x > 0 && header.device.y > 0 && mm_x > 0 && mm_y > 0)
    return {static_cast<double>(header.device.x), static_cast<double>(header.device.y), mm_x, mm_y};
  return MfpDevice{};
}

// The page scale is not applied here because play() built it into dc_.transform; multiplying by it
// again would scale twice. Only the offset is left to add.
MfpPoint MetafilePlayer::to_page(double x, double y) const {
  const MfpPoint p = dc_.transform.to_page(x, y);
  return {p.x + options_.offset_x, p.y + options_.offset_y};
}

// Goes round the window, viewport and world transforms, since the input is already in device
// pixels. With scale_x 2 and offset_x 10, x = 5 gives 20.
MfpPoint MetafilePlayer::device_to_page(double x, double y) const {
  return {x * options_.scale_x + options_.offset_x, y * options_.scale_y + options_.offset_y};
}

// The stock flag is tested first, so a stock handle never reaches the table. The result is a copy
// and stays valid if the table entry is later replaced or deleted.
std::optional<MfpObject> MetafilePlayer::object(std::uint32_t handle) const {
  if (handle & emf::kStockFlag) return stock_object(handle);
  if (const MfpObject* o = objects_.get(handle)) return *o;
  return std::nullopt;
}

// Storing and logging have separate limits, and reaching either does not stop the counts in
// result.failed. logged_ runs one past max_logged so that the closing note appears once: with 20,
// problems 1 to 20 are warnings, the 21st writes the note, and later ones match neither branch.
void MetafilePlayer::problem(PlaybackResult& result, ErrorKind kind, std::uint64_t offset,
                             std::uint32_t type, const std::string& message) {
  if (result.problems.size() < kMaxProblems) result.problems.push_back({kind, offset, type, message});
  if (logged_ < options_.max_logged) {
    ++logged_;
    log::warning("metafile record skipped (" + std::string(error_kind_name(kind)) + "): " + message, kind);
  } else if (logged_ == options_.max_logged) {
    ++logged_;
    log::note("further skipped metafile records are not reported");
  }
}

PlaybackResult MetafilePlayer::play(std::span<const std::uint8_t> bytes, PlaybackSink& sink,
                                    const Options& options) {
  PlaybackResult result;
  options_ = options;
  // A scale has to be finite and positive; anything else becomes 1. keep_clip relies on the sign,
  // because device_to_page then keeps left before right and top before bottom.
  if (!std::isfinite(options_.scale_x) || options_.scale_x <= 0) options_.scale_x = 1;
  if (!std::isfinite(options_.scale_y) || options_.scale_y <= 0) options_.scale_y = 1;
  // A player can be used for several plays, so what the last one left behind is dropped here: the
  // log count, the path, the saved states and the objects. dc_ follows once the header has been
  // read, as its transform needs the device.
  logged_ = 0;
  in_path_ = false;
  path_.clear();
  saved_ = {};
  objects_ = {};

  emf::Enumerator records(bytes, /*skip_damaged=*/true);
  auto first = records.next();
  // Without a first record there is no device to play for, so the result holds just the fatal
  // problem and sink.finish() is not called.
  if (!first) {
    const auto& e = records.error();
    result.fatal = PlaybackProblem{ErrorKind::damaged, e ? e->offset : 0, e ? e->type : 0,
                                   e ? e->message : std::string("not an enhanced metafile")};
    return result;
  }
  ++result.records;
  header_ = std::get<emf::HeaderRecord>(first->record);
  device_ = device_of(header_);
  dc_ = MfpDcState{};
  dc_.transform = MfpTransform(device_, options_.scale_x, options_.scale_y);

  while (auto entry = records.next()) {
    ++result.records;
    const std::uint32_t type = emf::record_type(entry->record);
    // The enumerator reports a damaged record as an entry and can still step over it. It counts as
    // read and as failed, but is not dispatched, so it changes no state.
    if (entry->damage) {
      ++result.failed[type];
      problem(result, ErrorKind::damaged, entry->offset, type, *entry->damage);
      continue;
    }
    // Playback stops at this record, so bytes after it are not read. The record itself is counted
    // in records but does not reach the sink.
    if (type == emf::EMR_EOF) {
      result.complete = true;
      break;
    }
    // The helpers below dispatch() report a record without effect through this flag, so it must be
    // cleared for each record or one refusal would mark those that follow. The catch branches
    // continue past the test at the end, which keeps a failed record out of the unsupported count.
    unsupported_ = false;
    try {
      dispatch(entry->record, type, sink);
    } catch (const Error& e) {
      ++result.failed[type];
      problem(result, e.kind(), entry->offset, type,
              "offset " + std::to_string(entry->offset) + ": " + emf::record_name(type) + ": " + e.what());
      continue;
    } catch (const std::bad_alloc&) {
      // A picture or table sized by the file that does not fit in memory.
      ++result.failed[type];
      problem(result, ErrorKind::limit, entry->offset, type,
              "offset " + std::to_string(entry->offset) + ": " + emf::record_name(type) +
                  ": not enough memory for what the record asks for");
      continue;
    }
    if (unsupported_) ++result.unsupported[type];
  }
  // An error here is damage that the enumerator could not step over. The counts and problems
  // gathered so far stay in the result, and the sink is still finished below, with complete false.
  if (records.error()) {
    const auto& e = *records.error();
    result.fatal = PlaybackProblem{ErrorKind::damaged, e.offset, e.type, e.message};
  }
  try {
    sink.finish(*this, result.complete);
  } catch (const Error& e) {
    // What the sink still held back (a picture being joined) could not be made.
    ++result.failed[emf::EMR_EOF];
    problem(result, e.kind(), bytes.size(), emf::EMR_EOF, std::string("end of the metafile: ") + e.what());
  }
  return result;
}

// The keep_ methods are asked in turn, and the first to return true has consumed the record. What
// none of them claims goes to the sink.
void MetafilePlayer::dispatch(const emf::Record& r, std::uint32_t type, PlaybackSink& sink) {
  if (keep_state(r, type, sink) || keep_clip(r, type, sink)) return;
  if (keep_path(type, sink)) return;
  const std::optional<MfpPoint> next = position_after(r, type);
  if (in_path_) {
    if (auto shape = shape_of(r, type)) add_to_path(*shape);
  }
  if (!sink.draw(*this, r, type)) unsupported_ = true;
  // The position moves only after shape_of() and the sink have run, as both may need the old one
  // as the start. For a LINETO to (50, 0) from (10, 0) they see (10, 0); the next record starts
  // from (50, 0).
  if (next) dc_.position = *next;
}

// The DC gets its own copy of the object, so deleting or replacing the handle later does not alter
// what is selected. An unknown handle leaves the current selection in place and marks the record
// unsupported.
void MetafilePlayer::select(std::uint32_t handle) {
  const std::optional<MfpObject> obj = object(handle);
  if (!obj) {
    unsupported_ = true;
    return;
  }
  if (auto* p = std::get_if<MfpPen>(&*obj)) dc_.pen = *p;
  else if (auto* b = std::get_if<MfpBrush>(&*obj)) dc_.brush = *b;
  else if (auto* f = std::get_if<MfpFont>(&*obj)) dc_.font = *f;
  else if (auto* pal = std::get_if<MfpPalette>(&*obj)) dc_.palette = *pal;
}

// The return value says whether the record belongs here, not whether it worked. A refused value
// sets unsupported_ and still returns true; otherwise the record would travel on to the sink as a
// drawing record.
bool MetafilePlayer::keep_state(const emf::Record& r, std::uint32_t type, PlaybackSink& sink) {
  auto& t = dc_.transform;
  auto refuse_unless = [&](bool ok) {
    if (!ok) unsupported_ = true;
    return true;
  };
  auto put = [&](std::uint32_t handle, MfpObject o) { return refuse_unless(objects_.put(handle, std::move(o))); };
  switch (type) {
    case emf::EMR_HEADER: return true;
    case emf::EMR_SETWINDOWEXTEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      return refuse_unless(t.set_window_ext(p.x, p.y));
    }
    case emf::EMR_SETVIEWPORTEXTEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      return refuse_unless(t.set_viewport_ext(p.x, p.y));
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
      return refuse_unless(type == emf::EMR_SCALEWINDOWEXTEX
                               ? t.scale_window_ext(s.x_num, s.x_denom, s.y_num, s.y_denom)
                               : t.scale_viewport_ext(s.x_num, s.x_denom, s.y_num, s.y_denom));
    }
    case emf::EMR_SETMAPMODE: t.set_map_mode(std::get<emf::ValueRecord>(r).value); return true;
    case emf::EMR_SETWORLDTRANSFORM: t.set_world(xform(std::get<emf::TransformRecord>(r).xform)); return true;
    case emf::EMR_MODIFYWORLDTRANSFORM: {
      const auto& m = std::get<emf::TransformRecord>(r);
      t.modify_world(xform(m.xform), m.mode);
      return true;
    }
    case emf::EMR_SETBKMODE: dc_.bk_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETPOLYFILLMODE: dc_.fill_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETROP2: dc_.rop2 = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETSTRETCHBLTMODE: dc_.stretch_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETICMMODE: dc_.icm_mode = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETARCDIRECTION: dc_.arc_direction = std::get<emf::ValueRecord>(r).value; return true;
    case emf::EMR_SETTEXTALIGN: dc_.text_align = std::get<emf::ValueRecord>(r).value; return true;
    // The top byte is masked off, leaving a plain 24-bit colour: 0x02FF0000 is kept as 0xFF0000.
    case emf::EMR_SETTEXTCOLOR: dc_.text_color = std::get<emf::ValueRecord>(r).value & 0xFFFFFF; return true;
    case emf::EMR_SETBKCOLOR: dc_.bk_color = std::get<emf::ValueRecord>(r).value & 0xFFFFFF; return true;
    // Accepted without effect, so it is neither passed to the sink nor counted as unsupported.
    case emf::EMR_SETMAPPERFLAGS: return true;
    case emf::EMR_SETMITERLIMIT: {
      // Recorded as a 32-bit float by some writers and an integer by others.
      const std::uint32_t v = std::get<emf::ValueRecord>(r).value;
      dc_.miter_limit = v < 0x10000 ? double(v) : 10.0;
      return true;
    }
    case emf::EMR_MOVETOEX: {
      const auto& p = std::get<emf::PointRecord>(r).point;
      dc_.position = {double(p.x), double(p.y)};
      // Starts a new open figure of one point, which a following LINETO extends through
      // add_to_path. The point is converted now, so a later change of transform does not move it.
      if (in_path_) path_.push_back({{to_page(p.x, p.y)}, false});
      sink.moved(*this);
      return true;
    }
    case emf::EMR_SAVEDC: return refuse_unless(saved_.save(dc_) != 0);
    case emf::EMR_RESTOREDC: {
      // Restoring overwrites dc_, so the old clip has to be copied first to tell whether it
      // changed. The position is part of the same state, hence moved() on each successful restore.
      // Objects and the path under construction live outside dc_ and are not rolled back.
      const MfpClip before = dc_.clip;
      if (!saved_.restore(std::get<emf::ValueRecord>(r).as_int(), dc_)) return refuse_unless(false);
      sink.moved(*this);
      if (!(before == dc_.clip)) sink.clip_changed(*this);
      return true;
    }
    case emf::EMR_SELECTOBJECT:
    case emf::EMR_SELECTPALETTE: select(std::get<emf::ValueRecord>(r).value); return true;
    case emf::EMR_DELETEOBJECT: return refuse_unless(objects_.remove(std::get<emf::ValueRecord>(r).value));
    case emf::EMR_CREATEPEN: {
      const auto& p = std::get<emf::CreatePenRecord>(r);
      return put(p.handle, make_pen(p.pen));
    }
    case emf::EMR_EXTCREATEPEN: {
      const auto& p = std::get<emf::ExtCreatePenRecord>(r);
      return put(p.handle, make_ext_pen(p.style, p.width, p.brush_style, p.color, p.style_entries));
    }
    case emf::EMR_CREATEBRUSHINDIRECT: {
      const auto& b = std::get<emf::CreateBrushRecord>(r);
      return put(b.handle, make_brush(b.brush));
    }
    case emf::EMR_CREATEMONOBRUSH:
    case emf::EMR_CREATEDIBPATTERNBRUSHPT: {
      const auto& b = std::get<emf::CreateDibBrushRecord>(r);
      MfpBrush brush = make_dib_brush(b.dib);
      brush.monochrome = type == emf::EMR_CREATEMONOBRUSH;
      return put(b.handle, std::move(brush));
    }
    case emf::EMR_EXTCREATEFONTINDIRECTW: {
      const auto& f = std::get<emf::CreateFontRecord>(r);
      return put(f.handle, MfpFont{f.font});
    }
    case emf::EMR_CREATEPALETTE: {
      const auto& p = std::get<emf::CreatePaletteRecord>(r);
      // Only the version and the number of entries are kept, not the colours.
      return put(p.handle, MfpPalette{p.version, static_cast<int>(p.entries.size())});
    }
    default:
      return false;
  }
}

// Each corner is converted by itself, in order round the outline, so a rotated rectangle keeps its
// shape. Converting two opposite corners would give only an upright box.
MfpClipPath MetafilePlayer::logical_rect_path(const emf::RectL& r) const {
  MfpFigure f{{to_page(r.left, r.top), to_page(r.right, r.top), to_page(r.right, r.bottom),
               to_page(r.left, r.bottom)},
              true};
  return MfpClipPath{{std::move(f)}, false};
}

bool MetafilePlayer::keep_clip(const emf::Record& r, std::uint32_t type, PlaybackSink& sink) {
  // This first switch lets other records leave before the clip is copied; the copy is needed only
  // to detect a change afterwards.
  switch (type) {
    case emf::EMR_INTERSECTCLIPRECT: case emf::EMR_EXCLUDECLIPRECT: case emf::EMR_EXTSELECTCLIPRGN:
    case emf::EMR_OFFSETCLIPRGN: case emf::EMR_SELECTCLIPPATH:
      break;
    default:
      return false;  // not a clip record: nothing to compare
  }
  const MfpClip before = dc_.clip;
  switch (type) {
    case emf::EMR_INTERSECTCLIPRECT:
    case emf::EMR_EXCLUDECLIPRECT: {
      const auto& rect = std::get<emf::RectRecord>(r).rect;
      const std::uint32_t mode = type == emf::EMR_INTERSECTCLIPRECT ? emf::RGN_AND : emf::RGN_DIFF;
      if (dc_.transform.rotates()) {
        // A turned rectangle clips with its outline.
        dc_.clip.combine(logical_rect_path(rect), mode);
      } else {
        // A mapping can flip an axis, so the corners are sorted after conversion. If y is negated,
        // the rectangle (0, 0)-(100, 50) maps to (0, 0) and (100, -50), and the region must run
        // from y -50 to 0.
        const MfpPoint a = to_page(rect.left, rect.top), b = to_page(rect.right, rect.bottom);
        dc_.clip.combine(MfpRegion({{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                     std::max(a.y, b.y)}}),
                         mode);
      }
      break;
    }
    case emf::EMR_EXTSELECTCLIPRGN: {
      const auto& c = std::get<emf::ExtSelectClipRgnRecord>(r);
      // A record without a region removes the clip in copy mode. Other modes have nothing to
      // combine with, so they leave the clip as it is and count as unsupported.
      if (!c.region) {
        if (c.mode != emf::RGN_COPY) {
          unsupported_ = true;
          return true;
        }
        dc_.clip.reset();
        break;
      }
      if (c.region->rects.size() > kMaxClipRects)
        throw OverLimit("a clip region of " + std::to_string(c.region->rects.size()) +
                        " rectangles is more than the " + std::to_string(kMaxClipRects) + " allowed");
      // Region rectangles are device units.
      std::vector<MfpRect> rects;
      rects.reserve(c.region->rects.size());
      for (const auto& rc : c.region->rects) {
        const MfpPoint a = device_to_page(rc.left, rc.top), b = device_to_page(rc.right, rc.bottom);
        rects.push_back({a.x, a.y, b.x, b.y});
      }
      if (!dc_.clip.combine(MfpRegion(rects), c.mode)) {
        unsupported_ = true;
        return true;
      }
      break;
    }
    case emf::EMR_OFFSETCLIPRGN: {
      // An offset is a distance, so the mapped origin is subtracted to cancel the origins and the
      // page offset. If one unit maps to 2 pixels and offset_x is 10, an x offset of 5 maps to 20,
      // the origin to 10, and the clip moves by 10.
      const auto& p = std::get<emf::PointRecord>(r).point;
      // The offset is in logical units.
      const MfpPoint o = to_page(p.x, p.y), z = to_page(0, 0);
      dc_.clip.offset(o.x - z.x, o.y - z.y);
      break;
    }
    case emf::EMR_SELECTCLIPPATH: {
      const std::uint32_t mode = std::get<emf::ValueRecord>(r).value;
      // The sink is told while path_ still has its figures. Its return value is not used here: the
      // player does the clipping itself, so the record is unsupported only when combine() refuses
      // the mode.
      sink.path(*this, type);
      MfpClipPath clip{{}, dc_.fill_mode == emf::WINDING};
      for (const auto& f : path_)
        if (f.points.size() >= 3) clip.figures.push_back({f.points, true});
      path_.clear();
      in_path_ = false;
      if (!dc_.clip.combine(clip, mode)) unsupported_ = true;
      break;
    }
    default:
      return false;
  }
  if (!(before == dc_.clip)) sink.clip_changed(*this);
  return true;
}

// The sink is called before path_ is changed, and its answer affects only the unsupported count;
// the player's path state advances either way. ENDPATH stops recording but keeps the figures,
// because a later fill, stroke or clip record still uses them.
bool MetafilePlayer::keep_path(std::uint32_t type, PlaybackSink& sink) {
  switch (type) {
    case emf::EMR_BEGINPATH:
      if (!sink.path(*this, type)) unsupported_ = true;
      in_path_ = true;
      path_.clear();
      return true;
    case emf::EMR_ENDPATH:
      if (!sink.path(*this, type)) unsupported_ = true;
      in_path_ = false;
      return true;
    case emf::EMR_ABORTPATH:
      if (!sink.path(*this, type)) unsupported_ = true;
      in_path_ = false;
      path_.clear();
      return true;
    case emf::EMR_CLOSEFIGURE:
      if (!sink.path(*this, type)) unsupported_ = true;
      // The closed mark also stops add_to_path from joining the next figure to this one.
      if (!path_.empty()) path_.back().closed = true;
      return true;
    case emf::EMR_FLATTENPATH:
    case emf::EMR_WIDENPATH:
      // The path is kept flattened already; widening is left to the pen.
      if (!sink.path(*this, type)) unsupported_ = true;
      return true;
    case emf::EMR_FILLPATH:
    case emf::EMR_STROKEPATH:
    case emf::EMR_STROKEANDFILLPATH:
      if (!sink.path(*this, type)) unsupported_ = true;
      in_path_ = false;
      path_.clear();
      return true;
    default:
      return false;
  }
}

// Joins a continuing shape to the open figure at the end of the path, then appends its remaining
// figures as separate ones. The first point is dropped on joining because it repeats the current
// position: (0, 0), (10, 0) plus the LINETO figure (10, 0), (10, 5) gives (0, 0), (10, 0), (10,
// 5). A closed or empty last figure is not extended.
void MetafilePlayer::add_to_path(const MfpShape& shape) {
  auto figures = shape.figures;
  if (figures.empty()) return;
  if (shape.continues && !path_.empty() && !path_.back().closed && !path_.back().points.empty()) {
    // The figure goes on from where the last one stopped.
    auto& last = path_.back().points;
    auto& first = figures.front();
    last.insert(last.end(), first.points.begin() + (first.points.empty() ? 0 : 1), first.points.end());
    path_.back().closed = first.closed;
    figures.erase(figures.begin());
  }
  for (auto& f : figures) path_.push_back(std::move(f));
}

}  // namespace qp::mfp

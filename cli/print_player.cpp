// The GDI state of a played page: transforms, objects, saved states, clip,
// and the dispatch of records to the drawing and text parts.
#include "cli/print_player.hpp"

#include <algorithm>
#include <cmath>

#include "platform/metafile/emf_reader.hpp"

namespace qp::cli::print {

namespace {

// Bounds how far a create record can grow the object table, which is resized to handle + 1. A
// handle of 65536 or more is skipped.
constexpr std::size_t kMaxHandles = 65536;

template <class T>
const T* as(const emf::Record& r) {
  return std::get_if<T>(&r);
}

mfp::MfpXForm to_mfp(const emf::XForm& x) {
  return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
}

emf::LogFontW default_font() {
  emf::LogFontW f;
  f.height = -16;
  f.face_name = u"Arial";
  return f;
}

// Expects the handle with its stock flag still set. An unlisted handle gives nullopt, which makes
// select leave the current object in place.
std::optional<GdiObject> stock_object(std::uint32_t handle) {
  switch (handle) {
    case emf::WHITE_BRUSH: return BrushObject{false, 0xFFFFFF};
    case emf::LTGRAY_BRUSH: return BrushObject{false, 0xC0C0C0};
    case emf::GRAY_BRUSH: return BrushObject{false, 0x808080};
    case emf::DKGRAY_BRUSH: return BrushObject{false, 0x404040};
    case emf::BLACK_BRUSH: return BrushObject{false, 0};
    case emf::NULL_BRUSH: return BrushObject{true, 0};
    case emf::DC_BRUSH: return BrushObject{false, 0xFFFFFF};
    case emf::WHITE_PEN: return PenObject{false, 0xFFFFFF, 0};
    case emf::BLACK_PEN: return PenObject{false, 0, 0};
    case emf::DC_PEN: return PenObject{false, 0, 0};
    case emf::NULL_PEN: return PenObject{true, 0, 0};
    case emf::OEM_FIXED_FONT: case emf::ANSI_FIXED_FONT: case emf::ANSI_VAR_FONT:
    case emf::SYSTEM_FONT: case emf::DEVICE_DEFAULT_FONT: case emf::SYSTEM_FIXED_FONT:
    case emf::DEFAULT_GUI_FONT: return default_font();
    default: return std::nullopt;
  }
}

}  // namespace

Player::Player(const emf::HeaderRecord& header, const PageSetup& page, DrawingSink& sink)
    : sink_(sink), page_(page) {
  double mm_x = header.millimeters.x, mm_y = header.millimeters.y;
  // The micrometre size is used only when the header is long enough to hold it and both values are
  // positive; otherwise the coarser millimetre size stays.
  if (header.size_of_fixed >= 108 && header.micrometers.x > 0 && header.micrometers.y > 0) {
    mm_x = header.micrometers.x / 1000.0;
    mm_y = header.micrometers.y / 1000.0;
  }
  // If a size is zero or negative, device_ keeps its default values, so the divisions below do not
  // use the header's zeros.
  if (header.device.x > 0 && header.device.y > 0 && mm_x > 0 && mm_y > 0) {
    device_ = {static_cast<double>(header.device.x), static_cast<double>(header.device.y), mm_x, mm_y};
  }
  // Page pixels per recording-device pixel. With 1920 pixels over 508 mm the device has 1920 / 20
  // = 96 pixels per inch, so a 600 dpi page gives a scale of 6.25.
  scale_x_ = page_.dpi / (device_.width_px / (device_.width_mm / 25.4));
  scale_y_ = page_.dpi / (device_.height_px / (device_.height_mm / 25.4));
  // Needs both scales, so it has to come after they are computed.
  dc_.xf = mfp::MfpTransform(device_, scale_x_, scale_y_);
  dc_.font = default_font();
  // A driver starts every page with the page as its clip.
  sink_.set_clip_rect(0, 0, page_.width, page_.height);
  // With sent_clip_ still empty this matches a state without a clip, so sync_clip sends nothing
  // until a record sets one.
  clip_sent_ = true;
}

PointD Player::to_page(double x, double y) const {
  const auto p = dc_.xf.to_page(x, y);
  return {p.x, p.y};
}

// Applies only the device scale, not the window, viewport or world transform. Right and bottom are
// taken as inclusive: left 0 and right 99 at scale 2 become 0 and 200. A caller with exclusive
// edges must take one off first, as region_fill does.
RectD Player::device_rect_to_page(const emf::RectL& r) const {
  return {r.left * scale_x_, r.top * scale_y_, (r.right + 1.0) * scale_x_, (r.bottom + 1.0) * scale_y_};
}

// Copies the object into the drawing state, so deleting or replacing its table slot later does not
// change what is selected. An unknown handle or an emptied slot changes nothing.
void Player::select(std::uint32_t handle) {
  std::optional<GdiObject> obj;
  if (handle & emf::kStockFlag) {
    obj = stock_object(handle);
  } else if (handle < objects_.size()) {
    obj = objects_[handle];
  }
  if (!obj) return;
  if (auto* p = std::get_if<PenObject>(&*obj)) dc_.pen = *p;
  if (auto* b = std::get_if<BrushObject>(&*obj)) dc_.brush = *b;
  if (auto* f = std::get_if<emf::LogFontW>(&*obj)) dc_.font = *f;
}

// Accepts corners in either order, since a mirroring transform can swap them. With no clip in
// force the box itself becomes the clip.
void Player::intersect_clip(const RectD& r) {
  RectD n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
  if (dc_.clip) {
    n.left = std::max(n.left, dc_.clip->left);
    n.top = std::max(n.top, dc_.clip->top);
    // Holding right at or beyond left turns a miss into a zero-width box, not an inverted one. A
    // clip of 0 to 100 met by 200 to 300 gives left 200 and right max(200, 100) = 200.
    n.right = std::max(n.left, std::min(n.right, dc_.clip->right));
    n.bottom = std::max(n.top, std::min(n.bottom, dc_.clip->bottom));
  }
  dc_.clip = n;
}

// Sends the clip only when it differs from the last one sent. Drawing code must call it before a
// primitive, because records change dc_.clip without telling the sink.
void Player::sync_clip() {
  const bool same = clip_sent_ && sent_clip_.has_value() == dc_.clip.has_value() &&
                    (!dc_.clip || (sent_clip_->left == dc_.clip->left && sent_clip_->top == dc_.clip->top &&
                                   sent_clip_->right == dc_.clip->right &&
                                   sent_clip_->bottom == dc_.clip->bottom));
  if (same) return;
  if (dc_.clip) {
    const auto& c = *dc_.clip;
    // Edges are rounded outwards so that partly covered pixels stay inside: 10.4 to 20.2 becomes
    // 10 to 21.
    sink_.set_clip_rect(static_cast<std::int32_t>(std::floor(c.left)),
                        static_cast<std::int32_t>(std::floor(c.top)),
                        static_cast<std::int32_t>(std::ceil(c.right)),
                        static_cast<std::int32_t>(std::ceil(c.bottom)));
  } else {
    sink_.set_clip_rect(0, 0, page_.width, page_.height);
  }
  // The unrounded box is remembered, because that is what the next comparison uses.
  sent_clip_ = dc_.clip;
  clip_sent_ = true;
}

// Tries the record types in turn and returns from the first that matches. Records that only change
// state also return true, although nothing reaches the sink for them.
bool Player::play(const emf::Record& r) {
  using namespace emf;
  if (auto* v = as<ValueRecord>(r)) {
    switch (v->type) {
      case EMR_SETMAPMODE: dc_.xf.set_map_mode(v->value); return true;
      case EMR_SETTEXTALIGN: dc_.text_align = v->value; return true;
      // The mask keeps the three colour bytes and drops the top byte of the stored value.
      case EMR_SETTEXTCOLOR: dc_.text_color = v->value & 0xFFFFFF; return true;
      case EMR_SETBKCOLOR: dc_.bk_color = v->value & 0xFFFFFF; return true;
      case EMR_SETPOLYFILLMODE: dc_.fill_mode = v->value; return true;
      case EMR_SETARCDIRECTION: dc_.arc_clockwise = v->value == 2; return true;
      case EMR_SELECTOBJECT: select(v->value); return true;
      case EMR_DELETEOBJECT:
        // The slot is emptied and not erased, so the other handles keep their index.
        if (v->value < objects_.size()) objects_[v->value] = std::monostate{};
        return true;
      // A negative number counts back from the newest saved state, a positive one counts from the
      // oldest, starting at 1. With three states saved, -1 restores saved_[2] and keeps two, while
      // 1 restores saved_[0] and keeps none. Zero or a number beyond the stack is skipped.
      case EMR_RESTOREDC: {
        const std::int32_t n = v->as_int();
        std::size_t keep = saved_.size();
        // Widened to 64 bits before negating, because the smallest 32-bit value has no positive
        // counterpart.
        if (n < 0 && static_cast<std::size_t>(-static_cast<std::int64_t>(n)) <= saved_.size())
          keep = saved_.size() - static_cast<std::size_t>(-static_cast<std::int64_t>(n));
        else if (n > 0 && static_cast<std::size_t>(n) <= saved_.size())
          keep = static_cast<std::size_t>(n) - 1;
        else
          return false;
        // The state must be copied out before the resize destroys it.
        dc_ = saved_[keep];
        saved_.resize(keep);
        return true;
      }
      case EMR_SELECTCLIPPATH: {
        // Starts inside out, so a path without points leaves left greater than right and is
        // rejected below. The points are page pixels already and need no transform.
        RectD box{1e300, 1e300, -1e300, -1e300};
        for (const auto& f : path_)
          for (const auto& p : f.points) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
          }
        // The path is used up even when it turns out to hold no points.
        path_.clear();
        in_path_ = false;
        if (box.left > box.right) return false;
        // Dropping the old clip first makes the intersection below yield the box itself.
        if (v->value == RGN_COPY) dc_.clip.reset();
        intersect_clip(box);
        return true;
      }
      default: return v->type == EMR_SETBKMODE || v->type == EMR_SETROP2 ||
                      v->type == EMR_SETSTRETCHBLTMODE || v->type == EMR_SETMAPPERFLAGS;
    }
  }
  if (auto* p = as<PointRecord>(r)) {
    switch (p->type) {
      case EMR_SETWINDOWORGEX: dc_.xf.set_window_org(p->point.x, p->point.y); return true;
      case EMR_SETVIEWPORTORGEX: dc_.xf.set_viewport_org(p->point.x, p->point.y); return true;
      case EMR_SETWINDOWEXTEX: dc_.xf.set_window_ext(p->point.x, p->point.y); return true;
      case EMR_SETVIEWPORTEXTEX: dc_.xf.set_viewport_ext(p->point.x, p->point.y); return true;
      case EMR_MOVETOEX:
        // The position stays in logical units, so a transform set before the next line still
        // applies to its starting point.
        dc_.position = {static_cast<double>(p->point.x), static_cast<double>(p->point.y)};
        // Path points are converted at once; a later transform change does not move them.
        if (in_path_) path_.push_back({{to_page(p->point)}, false});
        return true;
      case EMR_LINETO: {
        const PointD from = to_page(dc_.position.x, dc_.position.y), to = to_page(p->point);
        // Updated before the path and null-pen exits, so the next line starts in the right place
        // even if this one is not drawn.
        dc_.position = {static_cast<double>(p->point.x), static_cast<double>(p->point.y)};
        if (in_path_) {
          // After a closed figure, or with no figure yet, the line begins a new one at the old
          // position.
          if (path_.empty() || path_.back().closed) path_.push_back({{from}, false});
          path_.back().points.push_back(to);
          return true;
        }
        if (dc_.pen.null) return false;
        sync_clip();
        sink_.draw_line(from.x, from.y, to.x, to.y, dc_.pen.color, clipped());
        return true;
      }
      case EMR_OFFSETCLIPRGN:
        if (dc_.clip) {
          const double dx = p->point.x * scale_x_, dy = p->point.y * scale_y_;
          dc_.clip->left += dx;
          dc_.clip->right += dx;
          dc_.clip->top += dy;
          dc_.clip->bottom += dy;
        }
        return true;
      default: return false;
    }
  }
  if (auto* s = as<ScaleExtRecord>(r)) {
    if (s->type == EMR_SCALEWINDOWEXTEX)
      dc_.xf.scale_window_ext(s->x_num, s->x_denom, s->y_num, s->y_denom);
    else
      dc_.xf.scale_viewport_ext(s->x_num, s->x_denom, s->y_num, s->y_denom);
    return true;
  }
  if (auto* t = as<TransformRecord>(r)) {
    if (t->type == EMR_SETWORLDTRANSFORM)
      dc_.xf.set_world(to_mfp(t->xform));
    else
      dc_.xf.modify_world(to_mfp(t->xform), t->mode);
    return true;
  }
  if (auto* n = as<NoArgRecord>(r)) {
    switch (n->type) {
      case EMR_SAVEDC:
        // At most 4096 states are held, which bounds the memory a long run of saves can take.
        if (saved_.size() < 4096) saved_.push_back(dc_);
        return true;
      case EMR_BEGINPATH: in_path_ = true; path_.clear(); return true;
      // The figures stay in path_ for a later fill, stroke or clip record.
      case EMR_ENDPATH: in_path_ = false; return true;
      case EMR_ABORTPATH: in_path_ = false; path_.clear(); return true;
      case EMR_CLOSEFIGURE:
        // Only marks the figure; the next line sees the mark and starts another.
        if (!path_.empty()) path_.back().closed = true;
        return true;
      case EMR_FLATTENPATH: case EMR_WIDENPATH: return true;
      default: return false;
    }
  }
  if (auto* c = as<CreatePenRecord>(r)) {
    if (c->handle >= kMaxHandles) return false;
    // The table grows on demand and the new slots in between are empty. A handle that is already
    // in use gets its object replaced.
    if (objects_.size() <= c->handle) objects_.resize(c->handle + 1);
    objects_[c->handle] = PenObject{(c->pen.style & PS_STYLE_MASK) == PS_NULL, c->pen.color & 0xFFFFFF,
                                    static_cast<double>(c->pen.width)};
    return true;
  }
  if (auto* c = as<ExtCreatePenRecord>(r)) {
    if (c->handle >= kMaxHandles) return false;
    if (objects_.size() <= c->handle) objects_.resize(c->handle + 1);
    // An extended pen draws with a brush, so a null brush makes it as invisible as the null style.
    objects_[c->handle] = PenObject{(c->style & PS_STYLE_MASK) == PS_NULL || c->brush_style == BS_NULL,
                                    c->color & 0xFFFFFF, static_cast<double>(c->width)};
    return true;
  }
  if (auto* c = as<CreateBrushRecord>(r)) {
    if (c->handle >= kMaxHandles) return false;
    if (objects_.size() <= c->handle) objects_.resize(c->handle + 1);
    objects_[c->handle] = BrushObject{c->brush.style == BS_NULL, c->brush.color & 0xFFFFFF};
    return true;
  }
  if (auto* c = as<CreateDibBrushRecord>(r)) {
    // A pattern brush is sent as a mid-grey fill: the driver's primitives
    // carry solid colours only.
    if (c->handle >= kMaxHandles) return false;
    if (objects_.size() <= c->handle) objects_.resize(c->handle + 1);
    objects_[c->handle] = BrushObject{false, 0x808080};
    return true;
  }
  if (auto* c = as<CreateFontRecord>(r)) {
    if (c->handle >= kMaxHandles) return false;
    if (objects_.size() <= c->handle) objects_.resize(c->handle + 1);
    objects_[c->handle] = c->font;
    return true;
  }
  if (auto* c = as<ExtSelectClipRgnRecord>(r)) {
    // A missing region means "no clip" and is accepted only with RGN_COPY.
    if (!c->region) {
      if (c->mode != RGN_COPY) return false;
      dc_.clip.reset();
      return true;
    }
    // The clip is a single rectangle, so a region counts only by its bounds. These are device
    // units and bypass the logical transforms.
    const RectD box = device_rect_to_page(c->region->bounds);
    if (c->mode == RGN_COPY) {
      dc_.clip.reset();
      intersect_clip(box);
    } else if (c->mode == RGN_AND) {
      intersect_clip(box);
    } else if (c->mode == RGN_OR && dc_.clip) {
      // The union is the smallest box round both: 0 to 50 with 80 to 100 gives 0 to 100. Without a
      // clip this branch is not taken, as the whole page is open already.
      dc_.clip = RectD{std::min(dc_.clip->left, box.left), std::min(dc_.clip->top, box.top),
                       std::max(dc_.clip->right, box.right), std::max(dc_.clip->bottom, box.bottom)};
    }
    return true;
  }
  if (auto* rr = as<RectRecord>(r)) {
    if (rr->type == EMR_INTERSECTCLIPRECT) {
      const PointD a = to_page(rr->rect.left, rr->rect.top), b = to_page(rr->rect.right, rr->rect.bottom);
      intersect_clip({a.x, a.y, b.x, b.y});
      return true;
    }
    if (rr->type == EMR_EXCLUDECLIPRECT) return false;  // a rectangle cannot carry a hole
    if (rr->type == EMR_FILLPATH || rr->type == EMR_STROKEPATH || rr->type == EMR_STROKEANDFILLPATH)
      return path_op(rr->type);
    return shape(r);
  }
  if (auto* t = as<TextOutRecord>(r)) return text(t->run, t->type == EMR_EXTTEXTOUTW, t->graphics_mode);
  if (auto* t = as<PolyTextOutRecord>(r)) {
    bool any = false;
    // The call stands left of the || so that every run is drawn, even after an earlier one has
    // succeeded.
    for (const auto& run : t->runs) any = text(run, t->type == EMR_POLYTEXTOUTW, t->graphics_mode) || any;
    return any;
  }
  if (auto* t = as<SmallTextOutRecord>(r)) {
    TextRun run;
    run.reference = t->reference;
    // The text goes on as wide characters, so the flag for byte-sized storage must not travel with
    // it.
    run.options = t->options & ~ETO_SMALL_CHARS;
    run.text = t->text;
    return text(run, true, t->graphics_mode);
  }
  if (auto* p = as<PolyRecord>(r)) return poly(*p);
  if (auto* p = as<PolyPolyRecord>(r)) return poly_poly(*p);
  if (auto* p = as<PolyDrawRecord>(r)) return poly_draw(*p);
  if (auto* b = as<BltRecord>(r)) return blt(*b);
  if (auto* b = as<StretchDibitsRecord>(r)) return stretch_dibits(*b);
  if (auto* b = as<SetDibitsRecord>(r)) return set_dibits(*b);
  if (auto* g = as<RegionRecord>(r)) return region_fill(*g);
  if (auto* g = as<GradientFillRecord>(r)) return gradient(*g);
  if (as<RoundRectRecord>(r) || as<ArcRecord>(r) || as<AngleArcRecord>(r) || as<SetPixelRecord>(r))
    return shape(r);
  // The header and end records count as played though they draw nothing; what is left counts as
  // skipped.
  return as<HeaderRecord>(r) || as<EofRecord>(r);
}

// Without a readable header nothing is sent to the sink. Skipped records are also included in the
// record count.
PlayResult play_emf_page(std::span<const std::uint8_t> bytes, const PageSetup& page,
                         DrawingSink& sink) {
  PlayResult result;
  const auto header = emf::read_header(bytes);
  if (!header) {
    result.error = "no EMF header";
    return result;
  }
  Player player(*header, page, sink);
  emf::Enumerator records(bytes);
  while (auto entry = records.next()) {
    ++result.records;
    if (!player.play(entry->record)) ++result.skipped;
  }
  // The loop ends on an error as well as at the end, so the two are told apart here. What was sent
  // before the error stays sent.
  if (records.error()) result.error = records.error()->message;
  return result;
}

std::optional<FrameInches> emf_frame_inches(std::span<const std::uint8_t> bytes) {
  const auto header = emf::read_header(bytes);
  if (!header) return std::nullopt;
  const auto& f = header->frame;
  // The frame is in hundredths of a millimetre, 2540 to the inch: a width of 21000 gives about
  // 8.27 inches.
  return FrameInches{(f.right - f.left) / 2540.0, (f.bottom - f.top) / 2540.0};
}

}  // namespace qp::cli::print

// Taking over another metafile's records on a canvas: handles renumbered,
// the device context saved around them and restored after, their leftover
// objects deleted.
#include <map>

#include "platform/metafile/canvas.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp::platform::emf {

namespace {

constexpr std::uint32_t kFree = 0;   // as the canvas marks a free handle
constexpr std::uint32_t kOther = 4;  // palettes and colour spaces

// Reads without a bounds check, so the caller must know that four bytes exist at the offset. The
// copy loop tests the size of each record before it reads past the first eight bytes.
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The object kind a record creates, or 0 when it creates none.
std::uint32_t created_kind(std::uint32_t type) {
  // A result of 0 is also the false branch in append_metafile, so a new kind must be nonzero and
  // must agree with the numbers the canvas keeps in handles_.
  switch (type) {
    case EMR_CREATEPEN:
    case EMR_EXTCREATEPEN: return 1;
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: return 2;
    case EMR_EXTCREATEFONTINDIRECTW: return 3;
    case EMR_CREATEPALETTE:
    case EMR_CREATECOLORSPACE:
    case EMR_CREATECOLORSPACEW: return kOther;
    default: return 0;
  }
}

// Records that name an existing object: the byte offset of the handle.
std::size_t handle_offset(std::uint32_t type) {
  // Offset 0 holds the record type, so 0 can stand for "names no object". In the two region
  // records the handle follows the bounds at 8 and the region byte count at 24, hence 28.
  switch (type) {
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE:
    case EMR_SETPALETTEENTRIES:
    case EMR_RESIZEPALETTE:
    case EMR_SETCOLORSPACE:
    case EMR_DELETECOLORSPACE: return 8;
    case EMR_FILLRGN:
    case EMR_FRAMERGN: return 28;
    default: return 0;
  }
}

}  // namespace

CanvasSetup adopt_setup(const HeaderRecord& header) {
  CanvasSetup setup;
  // A header with a zero or negative dimension leaves the default device in place.
  if (header.device.x > 0 && header.device.y > 0 && header.millimeters.x > 0 && header.millimeters.y > 0) {
    setup.device = ReferenceDevice{header.device.x, header.device.y, header.millimeters.x, header.millimeters.y};
  }
  setup.frame = header.frame;
  return setup;
}

// Bypasses the drawing methods, so state_ and the picture's bounds do not follow what the bytes
// do. Only the output and the record count change.
void MetafileCanvas::add_raw(std::span<const std::uint8_t> record) {
  check_open();
  out_.insert(out_.end(), record.begin(), record.end());
  ++records_;
}

// Call only after save_dc(), since it overwrites the current state. No extents are set because
// MM_TEXT fixes the scale at one unit per pixel.
void MetafileCanvas::reset_dc_defaults() {
  modify_world_transform(XForm{}, MWT_IDENTITY);
  set_map_mode(MM_TEXT);
  set_window_org({0, 0});
  set_viewport_org({0, 0});
  select_clip_region({}, RGN_COPY);
  select_object(WHITE_BRUSH);
  select_object(BLACK_PEN);
  select_object(SYSTEM_FONT);
  set_text_color(0);
  set_bk_color(0xFFFFFF);
  set_bk_mode(OPAQUE);
  set_text_align(TA_LEFT | TA_TOP);
  set_poly_fill_mode(ALTERNATE);
  move_to({0, 0});
}

std::size_t MetafileCanvas::append_metafile(std::span<const std::uint8_t> emf) {
  check_open();
  const auto header = read_header(emf);
  if (!header) throw DamagedInput("the picture to append is not an enhanced metafile");

  save_dc();
  // Kept as an absolute number so that the final restore also discards saves the metafile left
  // open.
  const auto base = static_cast<std::int32_t>(saved_.size());  // our save, 1-based
  reset_dc_defaults();

  std::map<std::uint32_t, std::uint32_t> handles;  // the metafile's → ours
  auto drop = [&](std::uint32_t theirs) {
    auto it = handles.find(theirs);
    if (it == handles.end()) return;
    add(ValueRecord{EMR_DELETEOBJECT, it->second});
    handles_[it->second] = kFree;
    handles.erase(it);
  };

  std::int32_t depth = 0;  // the metafile's own saves still open
  bool path_open = false;
  std::size_t copied = 0;
  std::size_t pos = get32(emf, 4);  // past the header record
  std::vector<std::uint8_t> rec;
  while (pos + 8 <= emf.size()) {
    const std::uint32_t type = get32(emf, pos), size = get32(emf, pos + 4);
    // Comparing with the bytes that remain, instead of adding size to pos, cannot overflow.
    if (size < 8 || size % 4 != 0 || size > emf.size() - pos) break;  // damage ends the copy
    const auto bytes = emf.subspan(pos, size);
    pos += size;
    if (type == EMR_EOF) break;
    if (type == EMR_HEADER) continue;
    rec.assign(bytes.begin(), bytes.end());

    if (const std::uint32_t kind = created_kind(type)) {
      if (size < 12) continue;
      const std::uint32_t theirs = get32(rec, 8);
      // Dropping first also frees the old index, so allocate() can hand it out again.
      drop(theirs);  // re-creating a slot replaces its object
      const std::uint32_t ours = allocate(kind);
      if (type == EMR_EXTCREATEFONTINDIRECTW && size >= 16)
        font_heights_[ours] = static_cast<std::int32_t>(get32(rec, 12));
      handles[theirs] = ours;
      put32(rec, 8, ours);
    } else if (const std::size_t at = handle_offset(type)) {
      if (size < at + 4) continue;
      const std::uint32_t theirs = get32(rec, at);
      if ((theirs & kStockFlag) && (type == EMR_SELECTOBJECT || type == EMR_SELECTPALETTE)) {
        // stock objects pass unchanged
      } else {
        const auto it = handles.find(theirs);
        // Copied as it stands, the number could hit an unrelated object of this canvas.
        if (it == handles.end()) continue;  // an object it never made
        put32(rec, at, it->second);
        if (type == EMR_DELETEOBJECT || type == EMR_DELETECOLORSPACE) {
          handles_[it->second] = kFree;
          handles.erase(it);
        }
      }
    } else if (type == EMR_SAVEDC) {
      ++depth;
      // Keeps saved_.size() equal to base + depth, which the restore branch relies on.
      saved_.push_back(state_);
    } else if (type == EMR_RESTOREDC) {
      if (size < 12) continue;
      const auto which = static_cast<std::int32_t>(get32(rec, 8));
      // With depth 3, -1 gives 3 (the newest) and -3 gives 1, while -4 gives 0 and is skipped.
      std::int32_t target = which < 0 ? depth + which + 1 : which;  // in its own numbering
      if (which == 0 || target < 1 || target > depth) continue;     // would reach outside
      put32(rec, 8, static_cast<std::uint32_t>(target + base));
      // Restoring a state discards it and the later ones. With base 2 and target 3, the record
      // says 5 and four states stay saved.
      depth = target - 1;
      saved_.resize(static_cast<std::size_t>(base + depth));
    } else if (type == EMR_BEGINPATH) {
      path_open = true;
    } else if (type == EMR_ENDPATH || type == EMR_ABORTPATH) {
      path_open = false;
    } else if (type == EMR_SETMETARGN) {
      continue;  // would fix the clip for whatever follows
    }
    add_raw(rec);
    ++copied;
  }

  // Otherwise later drawing on the canvas would become part of the unfinished path.
  if (path_open) abort_path();
  restore_dc(base);
  // Runs after the restore, because until then a leftover object may still be selected. The map's
  // key order keeps the output deterministic.
  for (const auto& [theirs, ours] : handles) {
    (void)theirs;
    add(ValueRecord{EMR_DELETEOBJECT, ours});
    handles_[ours] = kFree;
  }
  const RectL b = header->bounds;
  // Empty bounds have right below left, as in (0,0,-1,-1), and must not add a point at the origin.
  if (b.right >= b.left && b.bottom >= b.top) {
    Bounds added;
    added.add(b.left, b.top);
    added.add(b.right, b.bottom);
    picture_.add(added);
  }
  return copied;
}

}  // namespace qp::platform::emf

/*
 * Builds an enhanced metafile from a parsed Windows metafile. The constructor settles the
 * picture's frame, device size and starting mapping; run() then emits that mapping and offers each
 * record in turn to the object, drawing, text and bitmap handlers. Whatever they emit collects in
 * one body buffer with a record count. The header is made last, since it states the final size,
 * count and highest handle.
 */
#include "platform/metafile/wmf_to_emf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include "platform/metafile/wmf_to_emf_convert.hpp"

namespace qp::platform::wmf {

namespace detail {

namespace {

// The reference device of the converted metafile: a 96-dpi screen.
constexpr double kDpi = 96.0;
constexpr emf::SizeL kDevicePixels{1920, 1080};
// The size of the pixels above at 96 dpi: 1920 / 96 * 25.4 = 508, and 1080 / 96 * 25.4 = 285.75,
// rounded up.
constexpr emf::SizeL kDeviceMillimeters{508, 286};

// NaN and infinities become 0. The clamp comes before lround because long has only 32 bits on some
// platforms, where a larger value would have no defined result.
std::int32_t round32(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -2147483647.0, 2147483647.0)));
}

std::int32_t floor32(double v) { return round32(std::floor(v)); }
std::int32_t ceil32(double v) { return round32(std::ceil(v)); }

// Logical units per millimetre of the fixed mapping modes, and whether y grows upwards.
double fixed_scale(std::uint32_t mode, bool& y_up) {
  y_up = mode != emf::MM_TEXT;
  switch (mode) {
    // Each factor is device pixels per logical unit: 254 units of 0.1 mm make an inch, hence 96
    // pixels.
    case emf::MM_LOMETRIC: return kDpi / 254.0;
    case emf::MM_HIMETRIC: return kDpi / 2540.0;
    case emf::MM_LOENGLISH: return kDpi / 100.0;
    case emf::MM_HIENGLISH: return kDpi / 1000.0;
    case emf::MM_TWIPS: return kDpi / 1440.0;
    default: y_up = false; return 1.0;
  }
}

// The extent of the coordinates a plain metafile draws with, for a metafile
// that sets no window extent.
emf::SizeL drawing_extent(const Metafile& m) {
  // Starting from 0 and taking maxima measures the extent from the origin, so negative coordinates
  // add nothing. The result is at least 1 by 1, which keeps the window extent from being zero.
  std::int32_t w = 0, h = 0;
  auto add = [&](PointS p) { w = std::max<std::int32_t>(w, p.x), h = std::max<std::int32_t>(h, p.y); };
  for (const auto& rec : m.records) {
    std::visit(
        [&](const auto& b) {
          using T = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<T, PointRecord>) {
            if (b.function == Function::MoveTo || b.function == Function::LineTo) add(b.point);
          } else if constexpr (std::is_same_v<T, RectRecord> || std::is_same_v<T, RoundRect> ||
                               std::is_same_v<T, ArcRecord>) {
            add({b.rect.left, b.rect.top}), add({b.rect.right, b.rect.bottom});
          } else if constexpr (std::is_same_v<T, PolyRecord>) {
            for (auto p : b.points) add(p);
          } else if constexpr (std::is_same_v<T, PolyPolygon>) {
            for (const auto& poly : b.polygons)
              for (auto p : poly) add(p);
          } else if constexpr (std::is_same_v<T, TextOut> || std::is_same_v<T, ExtTextOut>) {
            add(b.start);
          }
        },
        rec.body);
  }
  return {std::max(w, 1), std::max(h, 1)};
}

}  // namespace

void Mapping::to_device(double x, double y, double& dx, double& dy) const {
  if (mode == emf::MM_ISOTROPIC || mode == emf::MM_ANISOTROPIC) {
    // A zero window extent counts as 1 to avoid a division by zero. Opposite signs of window and
    // viewport extent mirror the axis.
    double wx = window_ext.x == 0 ? 1 : window_ext.x, wy = window_ext.y == 0 ? 1 : window_ext.y;
    dx = (x - window_org.x) * viewport_ext.x / wx + viewport_org.x;
    dy = (y - window_org.y) * viewport_ext.y / wy + viewport_org.y;
    return;
  }
  bool y_up = false;
  double s = fixed_scale(mode, y_up);
  dx = (x - window_org.x) * s + viewport_org.x;
  dy = (y - window_org.y) * (y_up ? -s : s) + viewport_org.y;
}

Converter::Converter(const Metafile& wmf) : wmf_(wmf) {
  emf::PointL org;
  emf::SizeL ext;
  if (wmf.placeable) {
    const RectS& b = wmf.placeable->bounds;
    // An inch of 0 would divide by zero below, so 1440 units per inch stand in for it.
    const double inch = wmf.placeable->inch == 0 ? 1440.0 : wmf.placeable->inch;
    org = {b.left, b.top};
    ext = {b.right - b.left, b.bottom - b.top};
    if (ext.x == 0) ext.x = 1;
    if (ext.y == 0) ext.y = 1;
    // The frame is in 0.01 mm and the device size in pixels: bounds 2880 units wide at 1440 per
    // inch give 5080 and 192. Both use absolute values, while ext keeps its sign so that a
    // mirrored picture stays mirrored.
    frame_ = {0, 0, round32(std::abs(ext.x) * 2540.0 / inch), round32(std::abs(ext.y) * 2540.0 / inch)};
    device_size_ = {std::max(1, round32(std::abs(ext.x) * kDpi / inch)),
                    std::max(1, round32(std::abs(ext.y) * kDpi / inch))};
  } else {
    std::optional<emf::PointL> first_org;
    std::optional<emf::SizeL> first_ext;
    for (const auto& rec : wmf.records) {
      if (const auto* p = std::get_if<PointRecord>(&rec.body)) {
        if (p->function == Function::SetWindowOrg && !first_org) first_org = point(p->point);
        // The first extent with both sides nonzero counts; an earlier one with a zero side is
        // passed over.
        if (p->function == Function::SetWindowExt && !first_ext && p->point.x != 0 && p->point.y != 0)
          first_ext = point(p->point);
      }
    }
    org = first_org.value_or(emf::PointL{});
    ext = first_ext ? *first_ext : drawing_extent(wmf);
    // One logical unit becomes one pixel here, so an extent of 960 gives a frame of 960 * 2540 /
    // 96 = 25400, or 254 mm.
    device_size_ = {std::abs(ext.x), std::abs(ext.y)};
    frame_ = {0, 0, round32(device_size_.x * 2540.0 / kDpi), round32(device_size_.y * 2540.0 / kDpi)};
  }
  // bounds() and prelude() both read this state, so it has to be complete before run() begins.
  dc_.map.mode = emf::MM_ANISOTROPIC;
  dc_.map.window_org = org;
  dc_.map.window_ext = ext;
  dc_.map.viewport_ext = device_size_;
}

// The body and the count change together. A record that fails to encode leaves both as they were,
// so run() can catch the error and carry on.
void Converter::emit(const emf::Record& r) {
  std::vector<std::uint8_t> bytes = emf::encode_record(r);  // throws before anything is appended
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  ++records_;
}

emf::RectL Converter::bounds(std::span<const emf::PointL> logical) const {
  // Right and bottom below left and top mark an empty rectangle.
  if (logical.empty()) return {0, 0, -1, -1};
  double l = std::numeric_limits<double>::max(), t = l, r = -l, b = -l;
  for (const auto& p : logical) {
    double x = 0, y = 0;
    dc_.map.to_device(p.x, p.y, x, y);
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
  }
  // Rounding outwards keeps partly covered pixels inside the bounds.
  return {floor32(l), floor32(t), ceil32(r), ceil32(b)};
}

emf::RectL Converter::bounds(const emf::RectL& logical) const {
  // Two opposite corners are enough, as the mapping scales and shifts x and y independently; the
  // minima and maxima in the other overload put mirrored corners in order.
  const emf::PointL corners[] = {{logical.left, logical.top}, {logical.right, logical.bottom}};
  return bounds(corners);
}

void Converter::prelude() {
  emit(emf::ValueRecord{emf::EMR_SETMAPMODE, dc_.map.mode});
  emit(emf::PointRecord{emf::EMR_SETWINDOWORGEX, dc_.map.window_org});
  emit(emf::PointRecord{emf::EMR_SETWINDOWEXTEX, dc_.map.window_ext});
  emit(emf::PointRecord{emf::EMR_SETVIEWPORTORGEX, dc_.map.viewport_org});
  emit(emf::PointRecord{emf::EMR_SETVIEWPORTEXTEX, dc_.map.viewport_ext});
}

std::vector<std::uint8_t> Converter::run() {
  prelude();
  for (const auto& rec : wmf_.records) {
    // Anything after the end record is ignored; the EMF gets an end record of its own below.
    if (rec.function == static_cast<std::uint16_t>(Function::Eof)) break;
    try {
      // Records that take an object slot are handled even when damaged, so
      // that the slots of later objects stay where the metafile put them.
      if (objects(rec)) continue;
      if (!rec.problem.empty()) continue;
      if (draw(rec) || text(rec) || bitmaps(rec)) continue;
    } catch (const Error&) {
      // A record whose values the EMF form cannot hold is left out.
    }
  }

  emf::HeaderRecord h;
  // These bounds include their last pixel, so a width of 192 gives 0 to 191.
  h.bounds = {0, 0, std::max(0, device_size_.x - 1), std::max(0, device_size_.y - 1)};
  h.frame = frame_;
  h.device = kDevicePixels;
  h.millimeters = kDeviceMillimeters;
  h.micrometers = {kDeviceMillimeters.x * 1000, kDeviceMillimeters.y * 1000};
  // Handle 0 is reserved in an EMF, so the table has one entry more than the highest handle used.
  h.handles = static_cast<std::uint16_t>(std::min<std::uint32_t>(max_handle_ + 1, 0xFFFF));
  // The two extra records are the header itself and the end record, which never pass through
  // emit().
  h.records = records_ + 2;
  const std::vector<std::uint8_t> eof = emf::encode_record(emf::EofRecord{});
  // The header is encoded twice, first to learn its length and then with the total filled in. This
  // works as long as the value of h.bytes does not change the encoded length.
  const std::size_t header_size = emf::encode_record(h).size();
  h.bytes = static_cast<std::uint32_t>(header_size + body_.size() + eof.size());
  std::vector<std::uint8_t> out = emf::encode_record(h);
  out.reserve(h.bytes);
  out.insert(out.end(), body_.begin(), body_.end());
  out.insert(out.end(), eof.begin(), eof.end());
  return out;
}

}  // namespace detail

std::vector<std::uint8_t> wmf_to_emf(std::span<const std::uint8_t> bytes) {
  const Metafile m = read_wmf(bytes);
  if (!m.ok()) throw WmfError(*m.error);
  // The header's byte count has 32 bits and the output can be larger than the input, so the input
  // may take up at most a quarter of that range.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max() / 4)
    throw WmfError("WMF file of " + std::to_string(bytes.size()) + " bytes is too large to convert",
                   ErrorKind::limit);
  return detail::Converter(m).run();
}

}  // namespace qp::platform::wmf

#pragma once
// The state of one WMF → EMF conversion: the mapping (for record bounds in
// device units), the WMF object table and the EMF records written so far.
// Each group of WMF records is translated in its own file:
//   wmf_to_emf_objects.cpp  create, select, delete, regions, palettes
//   wmf_to_emf_draw.cpp     device-context state and shapes
//   wmf_to_emf_text.cpp     TEXTOUT and EXTTEXTOUT
//   wmf_to_emf_bitmaps.cpp  blits and device-independent bitmaps
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/metafile/emf_records.hpp"
#include "platform/metafile/wmf_reader.hpp"

namespace qp::platform::wmf::detail {

// Window/viewport mapping from logical to device units, as GDI keeps it.
struct Mapping {
  std::uint32_t mode = emf::MM_TEXT;
  emf::PointL window_org, viewport_org;
  emf::SizeL window_ext{1, 1}, viewport_ext{1, 1};
  void to_device(double x, double y, double& dx, double& dy) const;
};

// Unusable: a slot taken by an object the EMF cannot carry (damaged record).
enum class ObjectKind { Free, Pen, Brush, Font, Palette, Region, Unusable };

struct WmfObject {
  ObjectKind kind = ObjectKind::Free;
  std::uint8_t charset = 0;           // fonts
  emf::RectL region_bounds;           // regions, logical units
  std::vector<emf::RectL> region_rects;
};

// The DC state that SAVEDC/RESTOREDC keep and that the conversion needs.
struct DcState {
  Mapping map;
  std::uint8_t charset = 0;           // of the selected font
  std::optional<std::uint32_t> brush; // EMF handle of the selected brush
  std::int16_t char_extra = 0;
};

class Converter {
 public:
  explicit Converter(const Metafile& wmf);
  std::vector<std::uint8_t> run();

  // Records of each group; false when the record was not converted.
  bool objects(const Record& rec);
  bool draw(const Record& rec);
  bool text(const Record& rec);
  bool bitmaps(const Record& rec);

  // Shared helpers.
  void emit(const emf::Record& r);
  emf::RectL bounds(std::span<const emf::PointL> logical) const;
  emf::RectL bounds(const emf::RectL& logical) const;
  DcState& dc() { return dc_; }
  const std::vector<WmfObject>& table() const { return objects_; }

 private:
  void prelude();
  void take_slot(const Record& rec, WmfObject obj);
  void select_clip(std::optional<std::uint16_t> slot);
  std::optional<std::uint32_t> handle_of(std::uint16_t slot, ObjectKind kind) const;

  const Metafile& wmf_;
  emf::RectL frame_;                  // .01 mm
  emf::SizeL device_size_;            // the frame in reference-device pixels
  std::vector<std::uint8_t> body_;
  std::uint32_t records_ = 0;
  std::uint32_t max_handle_ = 0;
  std::vector<WmfObject> objects_;
  DcState dc_;
  std::vector<DcState> saved_;
};

// Conversions of WMF values.
inline emf::PointL point(PointS p) { return {p.x, p.y}; }
inline emf::RectL rect(const RectS& r) { return {r.left, r.top, r.right, r.bottom}; }
inline emf::ColorRef color(ColorRef c) {
  return static_cast<emf::ColorRef>(c.red) | (static_cast<emf::ColorRef>(c.green) << 8) |
         (static_cast<emf::ColorRef>(c.blue) << 16);
}

// A packed DIB (header, colour table, bits) split into the EMF form; empty
// when the header or the colour table does not fit the bytes.
emf::Dib split_dib(std::span<const std::uint8_t> packed, std::uint32_t usage);

// A WMF Bitmap16 (device-dependent bitmap: type, width, height, width bytes,
// planes, bits per pixel, bits) as a bottom-up DIB: 1 bit black and white,
// 4 bits with the default palette's colours, 16 bits 5-5-5, 24 and 32 bits; empty for other
// depths (8 bits has no colours to go by) or when the bits do not fit.
emf::Dib bitmap16_to_dib(std::span<const std::uint8_t> bitmap16);

}  // namespace qp::platform::wmf::detail

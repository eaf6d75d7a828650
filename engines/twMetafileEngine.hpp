#pragma once
// TtwMetafileEngine: one metafile per page, the base of the EMF and WMF
// engines. The page metafile of the graphics base is the picture:
//   - enhanced: its bytes as recorded; with ScaleX or ScaleY other than 1
//     the header says the picture is that much larger (the frame scaled,
//     the reference device's millimetres grown to match; the records and
//     their bounds stay in the device's pixels), so that every player
//     stretches the records to the new size;
//   - Windows: the page metafile converted by the playback core's EMF → WMF
//     conversion (placeable header, 1440 units per inch, scaled by
//     ScaleX and ScaleY).
// File naming, the user's stream and the output-file list are the graphics
// base's; a page that cannot be converted raises the error and the
// document's files are discarded by the base.
#include <cstdint>
#include <span>
#include <vector>

#include "engines/twCustomGraphicsEngine.hpp"

namespace qp {

class TtwMetafileEngine : public TtwCustomGraphicsEngine {
 public:
  // True for enhanced metafiles (EMF), false for Windows metafiles (WMF).
  bool Enhanced() const { return enhanced_; }

  // Logical units per inch of Windows metafiles (lowered by the conversion
  // when a page would not fit 16-bit coordinates).
  static constexpr std::uint32_t kWmfUnitsPerInch = 1440;

  // The bytes of one page's file made of a page metafile.
  std::vector<std::uint8_t> PageFile(std::span<const std::uint8_t> page_metafile) const;

 protected:
  explicit TtwMetafileEngine(bool enhanced) : enhanced_(enhanced) {}
  void DoEndPage() override;

 private:
  bool enhanced_;
};

// An enhanced metafile whose header makes it sx by sy times as large: the
// frame and the reference device's physical size scaled, the
// records and the bounds (device pixels) unchanged. Throws DamagedInput when there is no header.
std::vector<std::uint8_t> ScaleEnhancedMetafile(std::span<const std::uint8_t> emf, double sx, double sy);

}  // namespace qp

#pragma once
// Enhanced metafile → Windows metafile, on the playback core. A Windows
// metafile has no world transform, no Bézier curve, no path and 16-bit
// coordinates only, so the player resolves all of those and the converter
// writes what GDI would draw, in the units of the picture:
//   - mapping: MM_ANISOTROPIC with the window set to the picture's frame in
//     units of `units_per_inch` (by default the recording device's pixels);
//   - shapes: upright rectangles, ellipses, rounded rectangles, arcs, chords
//     and pies stay what they are; everything else (turned shapes, curves,
//     filled and stroked paths) becomes polygons and polylines of the
//     player's flattened figures;
//   - objects: the player's pen, brush and font at each drawing record are
//     written as WMF objects when they change (hatched and picture brushes
//     included), the font with the escapement that turns its text;
//   - text: META_EXTTEXTOUT in the code page of a character set that holds
//     the string (the font's own when it can), with the advances;
//   - pictures: META_STRETCHDIB with the raster operation; compressed and
//     turned pictures as plain 24-bit DIBs, transparent pixels kept with a
//     mask drawn first (SRCAND, then the picture with SRCPAINT);
//   - clipping: a rectangle as META_INTERSECTCLIPRECT, any other clip as a
//     region of rectangles (paths scan-converted at unit resolution), each
//     clip inside a SaveDC/RestoreDC pair so that the next one starts afresh.
// Records WMF cannot carry at all are counted in `dropped` and reported in
// one warning per conversion.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "engine/metafile_player.hpp"
#include "platform/metafile/wmf_records.hpp"

namespace qp::mfp {

struct EmfToWmfOptions {
  bool placeable = true;  // write the 22-byte placeable (Aldus) header
  // Logical units per inch of the picture; 0 takes the recording device's
  // horizontal resolution. Lowered when the picture would not fit in 16-bit
  // coordinates.
  std::uint32_t units_per_inch = 0;
  // The picture enlarged (or reduced) along each axis.
  double scale_x = 1, scale_y = 1;
};

struct EmfToWmfResult {
  std::vector<std::uint8_t> wmf;
  std::uint16_t units_per_inch = 0;  // as written
  platform::wmf::RectS bounds;       // the picture, in those units
  PlaybackResult playback;
  // EMF records left out, by type, and records drawn only as near as WMF allows.
  std::map<std::uint32_t, std::size_t> dropped, approximated;
};

// Converts the bytes of an enhanced metafile. Damaged records are skipped as
// the player skips them. Throws DamagedInput when the bytes are no enhanced
// metafile at all, and platform::wmf::WmfError (over a limit) when the result
// is too large for the format.
EmfToWmfResult convert_emf_to_wmf(std::span<const std::uint8_t> emf, const EmfToWmfOptions& options = {});

// The WMF bytes alone.
std::vector<std::uint8_t> emf_to_wmf(std::span<const std::uint8_t> emf, const EmfToWmfOptions& options = {});

}  // namespace qp::mfp

#pragma once
// The pixel renderer: plays an enhanced metafile onto pixels as GDI's
// PlayEnhMetaFile does onto a bitmap, the metafile's picture frame stretched
// onto the whole target. The one rasteriser of the project: picture formats,
// exported-as-image pages, previews.
//
// A page larger than the memory budget is rendered in horizontal bands,
// each band a fresh play of the metafile clipped to its rows, so memory stays
// bounded whatever the page size.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/metafile_player.hpp"
#include "engine/twBitmap.hpp"
#include "engine/twTypes.hpp"

namespace qp::mfp {

struct RenderOptions {
  int width = 0;   // target pixels; the metafile's frame fills them
  int height = 0;
  bool antialias = true;          // off for monochrome output
  TColor background = clWhite;    // the target is filled with it first
  // Most bytes of pixels held at once; larger targets are rendered in bands.
  // A band costs 12 bytes a pixel: the drawing surface, a layer for raster
  // operations over it, and the band's bitmap.
  std::size_t memory_budget = std::size_t{256} << 20;
};

struct RenderResult {
  TBitmap picture;
  PlaybackResult playback;
};

// The whole target as one bitmap. Throws OverLimit when the target is
// beyond the bitmap limits or the memory budget (use render_metafile_rows),
// DamagedInput when the bytes are not an enhanced metafile.
RenderResult render_metafile(std::span<const std::uint8_t> emf, const RenderOptions& options);

// The target in horizontal bands from the top: `band` receives each band's
// first row and its pixels (full width). The playback result is the first
// band's. Same errors as render_metafile, except that any height is
// accepted when a single row fits the budget; widths stop at 32767 pixels
// (the drawing surface's limit) and 0 or negative sizes are refused.
using RenderBand = std::function<void(int first_row, const TBitmap& band)>;
PlaybackResult render_metafile_rows(std::span<const std::uint8_t> emf, const RenderOptions& options,
                                    const RenderBand& band);

}  // namespace qp::mfp

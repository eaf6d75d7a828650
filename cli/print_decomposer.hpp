#pragma once
// Plays the records of one EMF page the way a printer driver's graphics
// engine does and hands the result to a DrawingSink as the library's
// primitives: text runs with positions (glyph-index runs kept as such),
// lines, filled rectangles, filled polygons with their pen colours,
// polylines and outlined or filled polygons (curves flattened), bitmaps at
// their own resolution, the clip rectangle, and font and style changes.
//
// A small GDI state machine follows the records: mapping mode, window and
// viewport, world transform, saved states, the object table (pens, brushes,
// fonts), colours, text alignment, fill mode, the current position, paths
// and the clip. The recording device's pixels are mapped onto the page by
// their physical size, origin on origin.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/print_sink.hpp"

namespace qp::cli::print {

struct PageSetup {
  std::int32_t dpi = 300;      // device pixels per inch of the job
  std::int32_t width = 2550;   // page size in device pixels
  std::int32_t height = 3300;
};

struct PlayResult {
  std::size_t records = 0;
  std::size_t skipped = 0;           // records with nothing the driver could send
  std::optional<std::string> error;  // damage that ended the page early
};

// Plays one page into the sink; the caller has started the page. Never
// throws for damaged input: the records before the damage are played.
PlayResult play_emf_page(std::span<const std::uint8_t> emf, const PageSetup& page,
                         DrawingSink& sink);

// The size of the EMF's picture frame in inches, or nothing when the bytes
// start with no EMF header.
struct FrameInches {
  double width = 0, height = 0;
};
std::optional<FrameInches> emf_frame_inches(std::span<const std::uint8_t> emf);

}  // namespace qp::cli::print

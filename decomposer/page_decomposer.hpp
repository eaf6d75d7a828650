#pragma once
// Plays the records of one EMF page the way a printer driver's graphics
// engine does and hands the result to a DrawingSink as the library's
// primitives: text runs with positions (glyph-index runs kept as such),
// lines, filled rectangles, filled polygons with their pen colours,
// polylines and outlined or filled polygons (curves flattened), bitmaps at
// their own resolution, the clip rectangle, and font and style changes.
//
// The GDI state (transforms, saved states, objects, paths, the clip) is the
// metafile playback core's; the decomposer is one of its sinks. The
// recording device's pixels are mapped onto the page by their physical
// size, origin on origin.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decomposer/drawing_sink.hpp"

namespace qp::decomposer {

struct PageSetup {
  std::int32_t dpi = 300;      // device pixels per inch of the job
  std::int32_t width = 2550;   // page size in device pixels
  std::int32_t height = 3300;
};

struct PlayResult {
  std::size_t records = 0;
  std::size_t skipped = 0;           // records with nothing the driver could send, or damaged
  std::optional<std::string> error;  // damage that ended the page early
};

// Plays one page into the sink; the caller has started the page. Never
// throws for damaged input: a damaged record is skipped, and damage to the
// file's framing ends the page with the records before it played.
PlayResult play_emf_page(std::span<const std::uint8_t> emf, const PageSetup& page,
                         DrawingSink& sink);

// The size of the EMF's picture frame in inches, or nothing when the bytes
// start with no EMF header.
struct FrameInches {
  double width = 0, height = 0;
};
std::optional<FrameInches> emf_frame_inches(std::span<const std::uint8_t> emf);

// Where content of the given size goes on the job's page: scaled up or
// down to fill the page as far as its shape allows, and centred. The job's
// paper is one of the driver's forms, the nearest to the first page, so
// other pages and sizes no form has keep their look on it.
struct PageFit {
  double scale = 1;             // content inches to page inches
  double left = 0, top = 0;     // the content's top-left corner, device pixels
};
inline PageFit fit_on_page(const FrameInches& content, const PageSetup& page) {
  const double page_w = page.width / static_cast<double>(page.dpi),
               page_h = page.height / static_cast<double>(page.dpi);
  PageFit fit;
  if (!(content.width > 0) || !(content.height > 0) || !std::isfinite(content.width) ||
      !std::isfinite(content.height))
    return fit;
  fit.scale = std::min(page_w / content.width, page_h / content.height);
  fit.left = std::floor((page_w - content.width * fit.scale) * page.dpi / 2);
  fit.top = std::floor((page_h - content.height * fit.scale) * page.dpi / 2);
  return fit;
}

}  // namespace qp::decomposer

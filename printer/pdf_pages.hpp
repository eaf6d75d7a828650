#pragma once
// PDF pages played into the driver's drawing calls, as a printer driver's
// graphics engine turns an application's drawing into them: poppler reads
// and interprets each page, and its output device hands text runs (font,
// size, position, angle and Unicode text), paths, fills, strokes, the clip
// and images (at their own resolution) to a DrawingSink. What the calls
// cannot carry (shadings, transparency, soft masks, stencil masks, Type 3
// glyphs, rotated pictures) is drawn as a picture of that area at the job's
// resolution.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "decomposer/drawing_sink.hpp"
#include "decomposer/page_decomposer.hpp"

namespace qp::printer {

using decomposer::DrawingSink;
using decomposer::FrameInches;
using decomposer::PageSetup;
using decomposer::PlayResult;

// True when the bytes start like a PDF file ("%PDF" within the first 1024 bytes).
bool looks_like_pdf(std::span<const std::uint8_t> prefix);

// The most pages one job takes.
inline constexpr std::size_t kMaxPdfPages = 100000;

class PdfJobInput {
 public:
  // Opens the file. Throws DamagedInput (not a readable PDF, no page),
  // UnsupportedInput (encrypted with a password) or OverLimit (too many
  // pages), each naming the file.
  explicit PdfJobInput(const std::filesystem::path& file);
  ~PdfJobInput();
  PdfJobInput(const PdfJobInput&) = delete;
  PdfJobInput& operator=(const PdfJobInput&) = delete;

  std::size_t page_count() const;
  // The page as shown (crop box, page rotation applied), in inches.
  FrameInches page_inches(std::size_t index) const;
  // Plays page `index` (from 0) onto the job's page: at the job's
  // resolution, scaled to fill it as far as the page's shape allows and
  // centred on it.
  // The caller has started the page. Never throws for damaged content.
  PlayResult play_page(std::size_t index, const PageSetup& page, DrawingSink& sink);

 private:
  struct Doc;
  std::unique_ptr<Doc> doc_;
};

}  // namespace qp::printer
